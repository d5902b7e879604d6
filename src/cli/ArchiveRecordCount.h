// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "instrument/CurrentData.h"

#include <cstdint>

// How many records the current data says the archive of `kind` holds.
std::int32_t ArchiveRecordCount(const CurrentData& data, ArchiveKind kind);
