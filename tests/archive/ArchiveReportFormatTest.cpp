// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReportFormat.h"
#include "text/Cp1251.h"

#include <QList>

#include <gtest/gtest.h>

#include <ostream>

#include <limits>
#include <vector>

namespace {

// Turns a UTF-8 literal into the Windows-1251 bytes a report holds, so whole reports compare byte
// for byte.
QByteArray Cp1251(const char* utf8)
{
    return ToCp1251(QString::fromUtf8(utf8));
}

// The pair of the worked example: record i, then record i + 1.
std::vector<ArchiveRecord> WorkedExamplePair()
{
    // Fields left unset keep ArchiveRecord's defaults; the forward totals 456 and 789 differ by
    // 333, which prints as 3.33 with two decimals.
    ArchiveRecord earlier;
    earlier.Hour = 13;
    earlier.ForwardTotal = 456;
    ArchiveRecord later;
    later.Hour = 14;
    later.Day = 5;
    later.Month = 3;
    later.Year = 9;
    later.ForwardTotal = 789;
    // A work time difference of 3600 seconds prints as 1.00 hours.
    later.WorkTime = 3600;
    // Printed in hundredths: 1234 becomes 12.34.
    later.AgcVoltage = 1234;
    later.FailureCount = 2;
    later.Pressure = 3.5f;
    return { earlier, later };
}

// Serial number 1234, with two decimals for both the forward and the reverse totals.
constexpr ArchiveReportSettings kTwoDecimals { 1234, 2, 2 };

TEST(ArchiveReportLine, WorkedExampleHourlyLineByteForByte)
{
    const auto pair = WorkedExamplePair();
    // The hours come from both records (13-14), the date from the later one, and year 9 prints as
    // 2009; fault code, voltage, failure count and pressure also come from the later record.
    const std::string line = ArchiveReportLine(ArchiveKind::Hourly, kTwoDecimals, pair[0], pair[1]);
    EXPECT_EQ(line, "13-14ч 05.03.2009\t        3.33\t        0.00\t    1.00ч\t0x00\t12.34\t    2\t 3.50\r\n");
}

// Daily lines print dd.mm.yyyy and monthly lines mm.yyyy, both from the earlier record; daily
// drops the failure count and pressure, monthly also drops the voltage.
TEST(ArchiveReportLine, DailyAndMonthlyLinesTakeTheirDateFromTheEarlierRecord)
{
    auto pair = WorkedExamplePair();
    pair[0].Day = 4;
    pair[0].Month = 2;
    pair[0].Year = 8;
    pair[1].FaultCode = 0xA5;
    pair[1].AgcVoltage = 5;
    EXPECT_EQ(ArchiveReportLine(ArchiveKind::Daily, kTwoDecimals, pair[0], pair[1]),
        "04.02.2008\t        3.33\t        0.00\t    1.00ч\t0xA5\t0.05\r\n");
    EXPECT_EQ(ArchiveReportLine(ArchiveKind::Monthly, kTwoDecimals, pair[0], pair[1]),
        "02.2008\t        3.33\t        0.00\t    1.00ч\t0xA5\r\n");
}

// Both totals rise by 7: selector 2 prints 0.07, 1 prints 0.7, 0 prints 7, and selector 5 prints
// like 2.
TEST(ArchiveReportLine, EachTotalFollowsItsOwnDecimalsSelector)
{
    auto pair = WorkedExamplePair();
    pair[0].ForwardTotal = 100;
    pair[1].ForwardTotal = 107;
    pair[0].ReverseTotal = 20;
    pair[1].ReverseTotal = 27;
    const auto line = [&](std::uint16_t forward, std::uint16_t reverse) {
        return ArchiveReportLine(ArchiveKind::Monthly, { 1, forward, reverse }, pair[0], pair[1]);
    };
    EXPECT_EQ(line(2, 2), "00.2000\t        0.07\t        0.07\t    1.00ч\t0x00\r\n");
    EXPECT_EQ(line(1, 0), "00.2000\t        0.7\t        7\t    1.00ч\t0x00\r\n");
    EXPECT_EQ(line(0, 5), "00.2000\t        7\t        0.07\t    1.00ч\t0x00\r\n");
}

// 3599 seconds is 0.9997 hours and prints as 0.99, cut rather than rounded to 1.00; 900 seconds is
// exactly 0.25.
TEST(ArchiveReportLine, WorkTimeDifferencesCutToHundredthsOfAnHour)
{
    auto pair = WorkedExamplePair();
    pair[0].WorkTime = 1000;
    pair[1].WorkTime = 1000 + 3599;
    EXPECT_EQ(ArchiveReportLine(ArchiveKind::Monthly, kTwoDecimals, pair[0], pair[1]),
        "00.2000\t        3.33\t        0.00\t    0.99ч\t0x00\r\n");
    pair[1].WorkTime = 1000 + 900;
    EXPECT_EQ(ArchiveReportLine(ArchiveKind::Monthly, kTwoDecimals, pair[0], pair[1]),
        "00.2000\t        3.33\t        0.00\t    0.25ч\t0x00\r\n");
}

TEST(ArchiveReportLine, DecreasingCountersPrintOneSignedNumber)
{
    auto pair = WorkedExamplePair();
    pair[0].ForwardTotal = 115;
    pair[1].ForwardTotal = 100;
    pair[0].WorkTime = 900;
    pair[1].WorkTime = 0;
    EXPECT_EQ(ArchiveReportLine(ArchiveKind::Monthly, { 1, 1, 2 }, pair[0], pair[1]),
        "00.2000\t       -1.5\t        0.00\t   -0.25ч\t0x00\r\n");
}

// Hour 200 and day 255 print as 200 and 255, not as negative signed bytes.
TEST(ArchiveReportLine, BytesAboveOneHundredAndTwentySevenPrintUnsigned)
{
    auto pair = WorkedExamplePair();
    pair[0].Hour = 200;
    pair[1].Day = 255;
    const std::string line = ArchiveReportLine(ArchiveKind::Hourly, kTwoDecimals, pair[0], pair[1]);
    EXPECT_EQ(line.substr(0, line.find('\t')), "200-14ч 255.03.2009");
}

// Non-finite pressure prints as NAN or -INF in the same five-character field as " 3.50".
TEST(ArchiveReportLine, PressureNotFinitePrintsItsName)
{
    auto pair = WorkedExamplePair();
    pair[1].Pressure = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ArchiveReportLine(ArchiveKind::Hourly, kTwoDecimals, pair[0], pair[1]),
        "13-14ч 05.03.2009\t        3.33\t        0.00\t    1.00ч\t0x00\t12.34\t    2\t  NAN\r\n");
    pair[1].Pressure = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(ArchiveReportLine(ArchiveKind::Hourly, kTwoDecimals, pair[0], pair[1]),
        "13-14ч 05.03.2009\t        3.33\t        0.00\t    1.00ч\t0x00\t12.34\t    2\t -INF\r\n");
}

// One parameter row: the case's display name, the archive kind, the serial number and the expected
// file name.
struct FileNameCase {
    const char* name;
    ArchiveKind kind;
    std::uint16_t serial;
    const char* fileName;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const FileNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class ArchiveReportFileNameTest : public ::testing::TestWithParam<FileNameCase> { };

TEST_P(ArchiveReportFileNameTest, IsThePrefixTheSerialNumberAndTxt)
{
    // Expected names are plain ASCII, so a Latin-1 conversion reproduces them.
    EXPECT_EQ(ArchiveReportFileName(GetParam().kind, GetParam().serial), QString::fromLatin1(GetParam().fileName));
}

// Serial zero gets no padding, and 65535, the largest 16-bit serial, is printed in full.
INSTANTIATE_TEST_SUITE_P(Names, ArchiveReportFileNameTest,
    ::testing::Values(FileNameCase { "Hourly1234", ArchiveKind::Hourly, 1234, "ZIMRAarchH1234.txt" },
        FileNameCase { "Daily1234", ArchiveKind::Daily, 1234, "ZIMRAarchD1234.txt" },
        FileNameCase { "Monthly1234", ArchiveKind::Monthly, 1234, "ZIMRAarchM1234.txt" },
        FileNameCase { "HourlySerialZero", ArchiveKind::Hourly, 0, "ZIMRAarchH0.txt" },
        FileNameCase { "DailySerialZero", ArchiveKind::Daily, 0, "ZIMRAarchD0.txt" },
        FileNameCase { "MonthlySerialZero", ArchiveKind::Monthly, 0, "ZIMRAarchM0.txt" },
        FileNameCase { "LargestSerial", ArchiveKind::Monthly, 65535, "ZIMRAarchM65535.txt" }),
    [](const ::testing::TestParamInfo<FileNameCase>& info) { return std::string(info.param.name); });

// Serial line, archive title, column header, then one data line for the single pair, all encoded
// as Windows-1251.
TEST(FormatArchiveReport, WorkedExampleFileByteForByte)
{
    const QByteArray expected
        = Cp1251("ЗИМРА Заводской номер :\t 1234\r\n"
                 "Часовой архив\r\n"
                 "Время\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\tUару\tЧисло сбоев\tДавление\r\n"
                 "13-14ч 05.03.2009\t        3.33\t        0.00\t    1.00ч\t0x00\t12.34\t    2\t 3.50\r\n");
    EXPECT_EQ(FormatArchiveReport(ArchiveKind::Hourly, kTwoDecimals, WorkedExamplePair()), expected);
}

TEST(FormatArchiveReport, IsWindows1251WithCrLfAndNoOtherBytes)
{
    const QByteArray report = FormatArchiveReport(ArchiveKind::Hourly, { 0, 2, 2 }, WorkedExamplePair());
    // "ЗИМРА" in Windows-1251, no byte-order mark before it.
    EXPECT_TRUE(report.startsWith(QByteArray::fromHex("C7C8CCD0C020")));
    // The serial 0 is right-aligned in five characters.
    EXPECT_TRUE(report.contains("\t    0\r\n"));
    // "Uару": Latin U, then Cyrillic а, р, у.
    EXPECT_TRUE(report.contains(QByteArray::fromHex("55E0F0F3")));
    // "ч" after the hours.
    EXPECT_TRUE(report.contains(QByteArray::fromHex("2D3134F7")));
    EXPECT_TRUE(report.endsWith(" 3.50\r\n"));
    // Four LFs and four CRs that only occur as CR LF: no lone CR or LF anywhere.
    EXPECT_EQ(report.count('\n'), 4);
    EXPECT_EQ(report.count('\r'), 4);
    EXPECT_EQ(report.count("\r\n"), 4);
}

TEST(FormatArchiveReport, DailyAndMonthlyHeaders)
{
    const auto pair = WorkedExamplePair();
    EXPECT_TRUE(FormatArchiveReport(ArchiveKind::Daily, kTwoDecimals, pair)
                    .startsWith(Cp1251("ЗИМРА Заводской номер :\t 1234\r\n"
                                       "Суточный архив\r\n"
                                       "Время\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\tUару\r\n")));
    EXPECT_TRUE(FormatArchiveReport(ArchiveKind::Monthly, kTwoDecimals, pair)
                    .startsWith(Cp1251("ЗИМРА Заводской номер :\t 1234\r\n"
                                       "Месячный архив\r\n"
                                       "Время\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\r\n")));
}

TEST(FormatArchiveReport, WritesOneLinePerPairOldestFirst)
{
    // Months 1 to 5 and forward totals 0, 1, 4, 9, 16, so the four pairs rise by 1, 3, 5 and 7.
    std::vector<ArchiveRecord> run(5);
    for (int i = 0; i < 5; ++i) {
        run[static_cast<std::size_t>(i)].Month = static_cast<std::uint8_t>(i + 1);
        run[static_cast<std::size_t>(i)].ForwardTotal = i * i;
    }
    const QByteArray report = FormatArchiveReport(ArchiveKind::Monthly, { 7, 0, 0 }, run);
    const QList<QByteArray> lines = report.split('\n');
    ASSERT_EQ(lines.size(), 3 + 4 + 1); // the last split is the empty rest after the final CR LF
    // The first pair dates from month 1 of the earlier record; the 0xF7 byte is the hour mark as
    // the file encodes it.
    EXPECT_EQ(lines[3], "01.2000\t        1\t        0\t    0.00\xF7\t0x00\r");
    EXPECT_EQ(lines[6], "04.2000\t        7\t        0\t    0.00\xF7\t0x00\r");
    EXPECT_TRUE(lines[7].isEmpty());
}

TEST(FormatArchiveReport, ARunOfOneOrNoneHasOnlyTheHeader)
{
    const auto pair = WorkedExamplePair();
    // A single record, or no records at all, forms no pair, leaving the same three header lines.
    const QByteArray header = FormatArchiveReport(ArchiveKind::Monthly, kTwoDecimals, std::span(pair).first(1));
    EXPECT_EQ(header.count("\r\n"), 3);
    EXPECT_EQ(FormatArchiveReport(ArchiveKind::Monthly, kTwoDecimals, {}), header);
}

} // namespace
