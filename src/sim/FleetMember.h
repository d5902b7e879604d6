// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/InstrumentState.h"

namespace sim {

// Instrument `index` of a fleet (or of a gateway's bus), made from the first one: serial
// number `index` above the first's (wrapping past 65535), and its forward totals, current
// and archived, 1000 m3 (100000 counts) per index above. Index 0 is the first itself. The
// same index gives the same instrument every time, and no two of a fleet share a serial number.
InstrumentState FleetMember(const InstrumentState& first, int index);

} // namespace sim
