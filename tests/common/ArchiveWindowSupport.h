// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the archive tests of the main window share: the report a reading must
// give, built with printf straight from the simulator's own records; an
// instrument whose archives stand still; the current data read through the
// window's own link; and the record a reading has come to.

#include "common/AwaitTask.h"
#include "common/SimArchiveReport.h"
#include "common/StillInstrument.h"
#include "instrument/CurrentData.h"
#include "link/ModbusFunctions.h"
#include "link/ReplyCheck.h"
#include "link/RtuFrame.h"
#include "sim/BuiltInInstrument.h"
#include "sim/Scenario.h"
#include "text/Cp1251.h"
#include "ui/Mirat_Modbus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace archivewindow {

using simreport::ExpectedReport;
using simreport::PrintsPlainly;

// The built-in instrument with its clock and data stopped, so no record is
// added on the hour while a test reads.
inline sim::Scenario FrozenScenario(int hourlyRecords = sim::kBuiltInHourlyRecords)
{
    sim::Scenario scenario = StillBuiltInScenario(QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC));
    auto& hourly = scenario.instrument.archive(sim::ArchiveKind::Hourly);
    // A longer history continues the steady meter hour by hour past the built-in one.
    while (static_cast<int>(hourly.size()) < hourlyRecords) {
        sim::ArchiveEntry next = sim::ArchiveEntry::decode(hourly.back());
        const int index = static_cast<int>(hourly.size());
        next.hour = static_cast<std::uint8_t>((next.hour + 1) % 24);
        if (next.hour == 0) next.day = static_cast<std::uint8_t>(next.day % 28 + 1);
        next.forwardTotal += 1200 + index % 97;
        next.reverseTotal += index % 3;
        next.workTimeSeconds += 3600 - 36 * (index % 4);
        next.failureCount = static_cast<std::uint16_t>(index % 5);
        next.faultCode = static_cast<std::uint8_t>(index % 11 == 0 ? 0x21 : 0);
        next.pressure = 3.0f + static_cast<float>(index % 40) * 0.1f;
        hourly.push_back(next.encode());
    }
    hourly.resize(static_cast<std::size_t>(hourlyRecords));
    return scenario;
}

// Reads the current data through the window's link, as the data button does,
// and hands it to the window. False when the read failed.
inline bool ReadCurrentDataInto(TForm1& window)
{
    std::array<std::uint8_t, 5> pdu {};
    BuildReadRegisters(pdu, Modbus::ReadInputRegisters, 0x1000, 45);
    const ExchangeResult result = Await(window.exchange().exchange(pdu, 2 + 90));
    if (!result.ok()) return false;
    std::array<std::uint8_t, 90> bytes {};
    if (CheckReply(result.pdu, bytes).refused()) return false;
    window.SetCurrentData(DecodeCurrentData(bytes));
    return true;
}

// The index panel 1 shows as under way ("Идет чтение архива: 5:499" gives 5), -1 otherwise.
inline int IndexUnderWay(const TForm1& window)
{
    const QString prefix = QStringLiteral("Идет чтение архива: ");
    const QString text = window.panelText(1);
    if (!text.startsWith(prefix)) return -1;
    bool ok = false;
    const int index = text.mid(prefix.size()).section(QLatin1Char(':'), 0, 0).toInt(&ok);
    return ok ? index : -1;
}

} // namespace archivewindow
