// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ConnectionSettings.h"

#include <QString>

// The serial line as status panel 0 shows it, e.g. "COM1:9600:8:None:1".
// A parity or stop-bit index outside its list shows the setting the port
// actually got for it (no parity, one stop bit).
QString SerialLineSummary(const QString& portName, const ConnectionSettingsData& settings);
