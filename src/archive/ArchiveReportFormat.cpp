// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReportFormat.h"

#include "archive/ArchiveNumberText.h"
#include "text/Cp1251.h"

namespace {

const char* FileNamePrefix(ArchiveKind kind)
{
    // Each kind has its own prefix, so the three reports of one instrument do not overwrite each
    // other.
    switch (kind) {
    case ArchiveKind::Hourly:
        return "ZIMRAarchH";
    case ArchiveKind::Daily:
        return "ZIMRAarchD";
    case ArchiveKind::Monthly:
        return "ZIMRAarchM";
    }
    // Covers a value outside the enumerators.
    return "ZIMRAarchH";
}

// The "U" of "Uару" is Latin.
const char* TitleAndHeader(ArchiveKind kind)
{
    // The header columns match TrailingColumns: eight for hourly, six for daily, five for monthly.
    switch (kind) {
    case ArchiveKind::Hourly:
        return "Часовой архив\r\n"
               "Время\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\tUару\tЧисло сбоев\tДавление\r\n";
    case ArchiveKind::Daily:
        return "Суточный архив\r\n"
               "Время\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\tUару\r\n";
    case ArchiveKind::Monthly:
        return "Месячный архив\r\n"
               "Время\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\r\n";
    }
    return "";
}

std::string FaultCodeText(std::uint8_t code)
{
    static const char digits[] = "0123456789ABCDEF";
    // Always two uppercase hex digits: 10 gives "0x0A".
    return std::string("0x") + digits[code >> 4] + digits[code & 0x0F];
}

std::string TrailingColumns(ArchiveKind kind, const ArchiveRecord& later)
{
    // Every column after the operating time comes from the later record. Monthly stops at the
    // fault code, daily adds the AGC voltage, and hourly adds the failure count and pressure.
    std::string text = FaultCodeText(later.FaultCode);
    if (kind == ArchiveKind::Monthly) return text + "\r\n";
    text += "\t" + HundredthsText(later.AgcVoltage);
    if (kind == ArchiveKind::Daily) return text + "\r\n";
    return text + "\t" + RightAlignedNumber(later.FailureCount, 5) + "\t" + PressureText(later.Pressure) + "\r\n";
}

} // namespace

// The hourly line is dated by the later record of its pair, the others by the earlier.
std::string ArchiveReportTimeText(ArchiveKind kind, const ArchiveRecord& earlier, const ArchiveRecord& later)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        // Earlier hour 13 with later hour 14, day 5, month 3 and year 9 gives "13-14ч 05.03.2009";
        // the ".20" turns the two-digit year into 2009.
        return RecordByteText(earlier.Hour) + "-" + RecordByteText(later.Hour) + "ч " + RecordByteText(later.Day) + "."
            + RecordByteText(later.Month) + ".20" + RecordByteText(later.Year);
    case ArchiveKind::Daily:
        return RecordByteText(earlier.Day) + "." + RecordByteText(earlier.Month) + ".20" + RecordByteText(earlier.Year);
    case ArchiveKind::Monthly:
        return RecordByteText(earlier.Month) + ".20" + RecordByteText(earlier.Year);
    }
    return {};
}

QString ArchiveReportFileName(ArchiveKind kind, std::uint16_t serialNumber)
{
    // The number carries no padding: serial 1234 gives "ZIMRAarchH1234.txt".
    return QString::fromLatin1(FileNamePrefix(kind)) + QString::number(serialNumber) + QStringLiteral(".txt");
}

std::string ArchiveReportLine(
    ArchiveKind kind, const ArchiveReportSettings& settings, const ArchiveRecord& earlier, const ArchiveRecord& later)
{
    std::string line = ArchiveReportTimeText(kind, earlier, later) + "\t";
    // Forward and reverse totals each use their own decimals selector.
    line += TotalDifferenceText(
                TotalDifference(later.ForwardTotal, earlier.ForwardTotal), TotalDecimals(settings.forwardDecimals))
        + "\t";
    line += TotalDifferenceText(
                TotalDifference(later.ReverseTotal, earlier.ReverseTotal), TotalDecimals(settings.reverseDecimals))
        + "\t";
    line += WorkHoursText(WorkTimeDifference(later.WorkTime, earlier.WorkTime)) + "ч\t";
    line += TrailingColumns(kind, later);
    return line;
}

QByteArray FormatArchiveReport(
    ArchiveKind kind, const ArchiveReportSettings& settings, std::span<const ArchiveRecord> run)
{
    std::string text = "ЗИМРА Заводской номер :\t";
    text += RightAlignedNumber(settings.serialNumber, 5) + "\r\n";
    text += TitleAndHeader(kind);
    // Each record is paired with the next one, so n records give n - 1 lines; a run of zero or one
    // record gives the header alone.
    for (std::size_t i = 0; i + 1 < run.size(); ++i)
        text += ArchiveReportLine(kind, settings, run[i], run[i + 1]);
    // The UTF-8 literals are read into a QString and then encoded as Windows-1251 bytes.
    return ToCp1251(QString::fromStdString(text));
}
