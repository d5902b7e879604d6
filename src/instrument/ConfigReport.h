// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/ConfigData.h"
#include "instrument/DeviceTime.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// "ZIMRA_Conf<serial>.txt"
QString ConfigReportFileName(std::uint16_t serialNumber);

// The 17 lines of the configuration report in Windows-1251, each ending in
// CR LF: the configuration last read, the instrument's date and time of that
// read, and the diameter text the list shows now.
QByteArray ConfigReportBytes(const ConfigData& config, const DeviceTime& readAt, const QString& diameterText);
