// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/CurrentDataTexts.h"

#include "instrument/NumberTexts.h"

namespace {

constexpr std::uint8_t kNoSignal = 0x40;

// The count register counts one more than the records there are.
QString recordsText(std::int32_t countRegister)
{
    // The register is widened to 64 bits before subtracting, so even the lowest int32 value cannot
    // overflow. A register of 0 shows "-1", and 5 shows "4".
    return QString::number(static_cast<qint64>(countRegister) - 1);
}

} // namespace

QString StateText(const CurrentData& data)
{
    // Only the first status byte is tested; the array always has four bytes, so index 0 exists
    // even after a short reply.
    return (data.StatusFlags[0] & kNoSignal) ? QStringLiteral("Состояние: нет сигнала")
                                             : QStringLiteral("Состояние: норм. работа");
}

CurrentDataTexts MakeCurrentDataTexts(const CurrentData& d, QChar decimalPoint)
{
    CurrentDataTexts t;
    // The flow text takes its precision from ForwardDecimals; ReverseDecimals affects only the
    // reverse total.
    t.flow = QStringLiteral("Расход: ") + FlowText(d.FlowRate, d.ForwardDecimals, decimalPoint)
        + QStringLiteral(" м3/час");
    t.forwardTotal
        = QStringLiteral("Счетчик '+': ") + TotalText(d.ForwardTotal, d.ForwardDecimals) + QStringLiteral(" м3");
    t.reverseTotal
        = QStringLiteral("Счетчик '-': ") + TotalText(d.ReverseTotal, d.ReverseDecimals) + QStringLiteral(" м3");
    t.workTime = QStringLiteral("Время работы: ") + HoursText(d.WorkTime) + QStringLiteral(" час");
    t.runTime = QStringLiteral("Наработка: ") + HoursText(d.RunTime) + QStringLiteral(" час");
    t.pressure = QStringLiteral("Давление: ") + PressureText(d.Pressure, decimalPoint) + QStringLiteral(" кг/см2");
    t.state = StateText(d);
    t.serialNumber = QStringLiteral("Зав. номер: ") + QString::number(d.SerialNumber);
    t.hourCount = recordsText(d.HourRecordCount);
    t.dayCount = recordsText(d.DayRecordCount);
    t.monthCount = recordsText(d.MonthRecordCount);
    // The count is appended straight after the colon with no space, e.g. "Всего записей:4".
    t.hourRecords = QStringLiteral("Всего записей:") + t.hourCount;
    t.dayRecords = QStringLiteral("Всего записей:") + t.dayCount;
    t.monthRecords = QStringLiteral("Всего записей:") + t.monthCount;
    t.time = QStringLiteral("Текущее время: ") + TimeText(d.CurTime);
    // A register of 2 shows "1" and enables reading; a register of 1 shows "0" and leaves the
    // button off.
    t.hourArchiveReadable = d.HourRecordCount > 1;
    t.dayArchiveReadable = d.DayRecordCount > 1;
    t.monthArchiveReadable = d.MonthRecordCount > 1;
    return t;
}
