// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveExport.h"
#include "StoreTestSupport.h"
#include "archive/ArchiveNumberText.h"
#include "common/SimArchiveReport.h"
#include "store/StoreTimes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

using namespace storetest;

namespace {

// Zone in which record starts are expressed; the expected texts below show it as +03:00 in January
// and March 2024.
const QTimeZone kZone(kMeterZone);

// Builds the meter description the export writers take directly, so they are tested without a
// store.
MeterInfo Meter(const char* name, std::uint16_t serial)
{
    MeterInfo meter;
    meter.name = QString::fromUtf8(name);
    meter.serialNumber = serial;
    meter.zone = kZone;
    return meter;
}

sim::ArchiveKind SimKind(ArchiveKind kind)
{
    // Relies on both enums giving each kind the same numeric value.
    return static_cast<sim::ArchiveKind>(static_cast<int>(kind));
}

// Builds a record as the store returns it: bytes, their decoding, and the archive time. The entry
// must have a valid time, since the optional is dereferenced. It also sets the interval start in
// kZone and the forward and reverse decimal selectors.
StoredArchiveRecord Stored(const sim::ArchiveEntry& entry, ArchiveKind kind, int forwardDecimals, int reverseDecimals)
{
    StoredArchiveRecord stored;
    stored.bytes = BytesOf(entry);
    stored.record = DecodeArchiveRecord(stored.bytes);
    stored.time = *ArchiveTimeOf(kind, stored.record);
    stored.start = StoreTimes::RecordStart(stored.time, kZone);
    stored.forwardDecimals = forwardDecimals;
    stored.reverseDecimals = reverseDecimals;
    return stored;
}

class ArchiveExportTest : public ArchiveStoreTest { };

// Stored, read back and exported: the window's writer and an independent
// printf of the simulator's records give the same bytes.
TEST_P(ArchiveExportTest, TheReportOfStoredRecordsIsTheWindowsReport)
{
    for (ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly }) {
        SCOPED_TRACE(ArchiveKindName(kind).toStdString());
        // Each kind gets 30 records. They are stored, then read back in full through the empty
        // filter.
        const auto records = RecordRun(kind, 0, 30);
        ASSERT_TRUE(store(kind, records).ok());
        const auto stored = store_->records(meter_, kind, {});
        ASSERT_TRUE(stored.ok());
        ASSERT_EQ(stored.value->size(), records.size());

        std::vector<ArchiveRecord> decoded;
        std::vector<sim::RecordBytes> simRecords;
        for (const ArchiveRecordBytes& bytes : records) {
            decoded.push_back(DecodeArchiveRecord(bytes));
            sim::RecordBytes copy {};
            // The simulator's report takes its own byte array type, so each record is copied byte
            // by byte.
            std::copy(bytes.begin(), bytes.end(), copy.begin());
            simRecords.push_back(copy);
        }
        const QByteArray exported = ArchiveExportReport(kind, 1234, *stored.value);
        // The expected stored selectors are 2 for forward totals and 1 for reverse totals.
        EXPECT_EQ(exported, FormatArchiveReport(kind, ArchiveReportSettings { 1234, 2, 1 }, decoded));
        EXPECT_EQ(exported, simreport::ExpectedReport(SimKind(kind), simRecords, 0, 30, 1234, 2, 1));
    }
}

TEST(ArchiveExportCsvTest, GivesExactlyTheseBytesForASmallHourlyRun)
{
    // Each CSV row is the interval between two neighbouring records, so three records give two
    // rows.
    sim::ArchiveEntry first;
    first.hour = 13;
    first.day = 5;
    first.month = 3;
    first.yearOfCentury = 24;
    first.forwardTotal = 456;
    sim::ArchiveEntry second = first;
    second.hour = 14;
    second.forwardTotal = 789;
    second.reverseTotal = 10;
    second.workTimeSeconds = 3600;
    second.faultCode = 0xA5;
    second.agcVoltageHundredths = 1234;
    second.failureCount = 2;
    second.pressure = 3.5f;
    sim::ArchiveEntry third = second;
    third.hour = 15;
    third.forwardTotal = 796;
    third.reverseTotal = 5; // the counter went back: a signed difference
    third.workTimeSeconds = 4500;
    third.faultCode = 0;
    third.agcVoltageHundredths = 5;
    third.failureCount = 40000;
    third.pressure = -1.25f;
    const std::vector<StoredArchiveRecord> records { Stored(first, ArchiveKind::Hourly, 2, 1),
        Stored(second, ArchiveKind::Hourly, 2, 1), Stored(third, ArchiveKind::Hourly, 2, 1) };

    // Forward 789 − 456 = 333 at two decimals is 3.33; reverse 10 − 0 at one decimal is 1.0. Then
    // 796 − 789 gives 0.07 and 5 − 10 gives −0.5; work time 4500 − 3600 gives 900. Fault code,
    // Uaru (1234 hundredths = 12.34), failure count and pressure come from the record closing the
    // interval. Headers and the name holding commas are quoted; lines end in CRLF.
    const QByteArray expected = QStringLiteral(
        "Прибор,Заводской номер,Начало,Конец,\"Объем+,м3\",\"Объем-,м3\",\"Время работы,с\",Код "
        "НС,Uару,Число сбоев,Давление\r\n"
        "\"котельная, корпус 2\",1234,2024-03-05T13:00:00+03:00,2024-03-05T14:00:00+03:00,3.33,1.0,3600,0xA5,12.34,2,"
        "3.50\r\n"
        "\"котельная, корпус 2\",1234,2024-03-05T14:00:00+03:00,2024-03-05T15:00:00+03:00,0.07,-0.5,900,0x00,0.05,"
        "40000,-1.25\r\n")
                                    .toUtf8();
    EXPECT_EQ(ArchiveExportCsv(ArchiveKind::Hourly, Meter("котельная, корпус 2", 1234), records), expected);

    // The same intervals for programs: a line each, "type" first, numbers as JSON numbers.
    const QByteArray json = ArchiveExportJsonLines(ArchiveKind::Hourly, Meter("котельная", 1234), records);
    const QList<QByteArray> lines = json.split('\n');
    // The text ends in a newline, so splitting gives two lines and an empty piece.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QByteArray());
    // After "type" the keys follow in alphabetical order; reverse 1.0 prints as 1 and fault code
    // 0xA5 as 165.
    EXPECT_EQ(lines[0],
        QStringLiteral("{\"type\":\"interval\",\"agc_voltage_v\":12.34,\"archive\":\"hourly\","
                       "\"end\":\"2024-03-05T14:00:00+03:00\",\"failure_count\":2,\"fault_code\":165,"
                       "\"forward_m3\":3.33,\"meter\":\"котельная\",\"pressure_kgf_cm2\":3.5,\"reverse_m3\":1,"
                       "\"serial_number\":1234,\"start\":\"2024-03-05T13:00:00+03:00\",\"work_time_s\":3600}")
            .toUtf8());
    const QJsonObject secondLine = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(secondLine.value(QStringLiteral("reverse_m3")).toDouble(), -0.5);
    EXPECT_EQ(secondLine.value(QStringLiteral("pressure_kgf_cm2")).toDouble(), -1.25);
}

TEST(ArchiveExportCsvTest, EachKindHasTheReportsColumns)
{
    struct Case {
        ArchiveKind kind;
        const char* header;
        const char* row;
    };
    // Daily rows drop failure count and pressure; monthly rows also drop Uaru. Reverse selector 0
    // prints the reverse volume without decimals.
    const Case cases[] = {
        { ArchiveKind::Daily,
            "Прибор,Заводской номер,Начало,Конец,\"Объем+,м3\",\"Объем-,м3\",\"Время работы,с\",Код НС,Uару\r\n",
            "well,7,2024-01-01T00:00:00+03:00,2024-01-02T00:00:00+03:00,1.38,3,86400,0x11,1.01\r\n" },
        { ArchiveKind::Monthly,
            "Прибор,Заводской номер,Начало,Конец,\"Объем+,м3\",\"Объем-,м3\",\"Время работы,с\",Код НС\r\n",
            "well,7,2024-01-01T00:00:00+03:00,2024-02-01T00:00:00+03:00,1.38,3,3564,0x11\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArchiveKindName(c.kind).toStdString());
        sim::ArchiveEntry earlier = EntryAt(c.kind, 0);
        sim::ArchiveEntry later = EntryAt(c.kind, 1);
        // Gives the expected daily row its 86400 seconds of work time.
        if (c.kind == ArchiveKind::Daily) later.workTimeSeconds = 86400;
        const std::vector<StoredArchiveRecord> records { Stored(earlier, c.kind, 2, 0), Stored(later, c.kind, 2, 0) };
        EXPECT_EQ(ArchiveExportCsv(c.kind, Meter("well", 7), records),
            (QString::fromUtf8(c.header) + QString::fromUtf8(c.row)).toUtf8());
        // One record closes no interval, so only the header is written.
        EXPECT_EQ(ArchiveExportCsv(c.kind, Meter("well", 7), std::span(records).first(1)),
            QString::fromUtf8(c.header).toUtf8());
    }
}

// The decimals of the newest record speak for the export: it was read with the meter's present settings.
TEST_P(ArchiveExportTest, TheNewestRecordsDecimalsGovernTheExport)
{
    // Three records are stored with selectors 0 and 0, then two newer records with 1 and 9.
    ArchiveBatch older;
    older.meter = meter_;
    older.kind = ArchiveKind::Monthly;
    older.forwardDecimals = 0;
    older.reverseDecimals = 0;
    const auto oldRecords = RecordRun(ArchiveKind::Monthly, 0, 3);
    older.records = oldRecords;
    ASSERT_TRUE(store_->storeArchiveRecords(older).ok());
    ArchiveBatch newer = older;
    newer.forwardDecimals = 1;
    newer.reverseDecimals = 9; // any selector but 0 and 1 means two decimals
    const auto newRecords = RecordRun(ArchiveKind::Monthly, 3, 2);
    newer.records = newRecords;
    ASSERT_TRUE(store_->storeArchiveRecords(newer).ok());

    const auto stored = store_->records(meter_, ArchiveKind::Monthly, {});
    ASSERT_TRUE(stored.ok());
    // ExportReportSettings takes the newest record's selectors: forward 1 gives one decimal,
    // reverse 9 gives two.
    const ArchiveReportSettings settings = ExportReportSettings(1234, *stored.value);
    EXPECT_EQ(settings.serialNumber, 1234);
    EXPECT_EQ(TotalDecimals(settings.forwardDecimals), 1);
    EXPECT_EQ(TotalDecimals(settings.reverseDecimals), 2);
    // Older records keep their own selectors; the newer batch does not rewrite them.
    EXPECT_EQ(stored.value->front().forwardDecimals, 0);
}

TEST_P(ArchiveExportTest, ExportsAMeterFoundByNameOrSerialNumberAndNamesOneNotThere)
{
    const auto records = RecordRun(ArchiveKind::Daily, 0, 40);
    ASSERT_TRUE(store(ArchiveKind::Daily, records).ok());
    ExportRequest request;
    // The meter is found by name here and by the serial number text "1234" below.
    request.meters = { QStringLiteral("котельная-1") };
    request.kind = ArchiveKind::Daily;
    // Date-only bounds cover whole days from the 10th through the 12th.
    request.from = PeriodBound { QDate(2024, 1, 10), std::nullopt, std::nullopt };
    request.to = PeriodBound { QDate(2024, 1, 12), std::nullopt, std::nullopt };
    request.format = ExportFormat::Csv;
    const auto csv = ExportArchive(*store_, request);
    ASSERT_TRUE(csv.ok()) << StoreErrorText(csv.error).toStdString();
    EXPECT_EQ(csv.value->count("\r\n"), 4); // the header and the three days, the 12th closed by the 13th's record
    EXPECT_TRUE(csv.value->contains("котельная-1,1234,2024-01-10T00:00:00+03:00,2024-01-11T00:00:00+03:00,"));
    EXPECT_TRUE(csv.value->contains("котельная-1,1234,2024-01-12T00:00:00+03:00,2024-01-13T00:00:00+03:00,"));

    request.meters = { QStringLiteral("1234") };
    request.format = ExportFormat::Report;
    // With no bounds the whole archive is exported, matching the report of every decoded record.
    request.from.reset();
    request.to.reset();
    const auto report = ExportArchive(*store_, request);
    ASSERT_TRUE(report.ok());
    std::vector<ArchiveRecord> decoded;
    for (const ArchiveRecordBytes& bytes : records)
        decoded.push_back(DecodeArchiveRecord(bytes));
    EXPECT_EQ(*report.value, FormatArchiveReport(ArchiveKind::Daily, ArchiveReportSettings { 1234, 2, 1 }, decoded));

    // One unknown meter fails the whole request; the message names the store's location and the
    // missing meter.
    request.meters = { QStringLiteral("1234"), QStringLiteral("насосная") };
    const auto unknown = ExportArchive(*store_, request);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(StoreErrorText(unknown.error),
        QStringLiteral("В хранилище «%1» нет прибора «насосная»").arg(location().displayName()));
}

// The volumes of an export's CSV rows in hundredths of m3, by the interval's start.
std::map<QString, qint64> ForwardByStart(const QByteArray& csv)
{
    std::map<QString, qint64> volumes;
    const QStringList rows = QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Starts at 1 to skip the header row.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // Name, serial, start, end, then the quoted header's volume column is a plain number here.
        const QStringList fields = rows[i].split(u',');
        EXPECT_GE(fields.size(), 5) << rows[i].toStdString();
        if (fields.size() < 5) continue;
        EXPECT_FALSE(volumes.contains(fields[2])) << "an interval twice: " << fields[2].toStdString();
        // Rounding turns the parsed volume into whole hundredths, so 3.33 becomes 333 even if the
        // product falls just below.
        volumes[fields[2]] = std::llround(fields[4].toDouble() * 100);
    }
    return volumes;
}

// Any bound a user could give: a date, a local time on or off the archive's
// grid, or an instant with an offset other than the meter's.
PeriodBound RandomBound(QRandomGenerator& random, const QDateTime& local, bool dateOnly)
{
    // Each form names the same moment: a date alone, the meter's wall-clock time, UTC with offset
    // 0, or +05:30 (19800 s).
    if (dateOnly) return PeriodBound { local.date(), std::nullopt, std::nullopt };
    switch (random.bounded(3)) {
    case 0:
        return PeriodBound { local.date(), local.time(), std::nullopt };
    case 1: {
        // Only local's date and time fields are used, read as wall-clock time in kZone.
        const QDateTime utc = QDateTime(local.date(), local.time(), kZone).toUTC();
        return PeriodBound { utc.date(), utc.time(), 0 };
    }
    default: {
        const QDateTime east = QDateTime(local.date(), local.time(), kZone).toOffsetFromUtc(5 * 3600 + 1800);
        return PeriodBound { east.date(), east.time(), 5 * 3600 + 1800 };
    }
    }
}

// Exports of consecutive periods hold every interval of the export of the
// whole, each once, so their volumes add up to the whole's: for random
// periods, with the bounds given as dates, local times or instants, on the
// archive's grid or between its records, and with records missing.
TEST_P(ArchiveExportTest, ExportsOfConsecutivePeriodsAddUpToTheExportOfTheWhole)
{
    // A fixed seed makes every run draw the same periods.
    QRandomGenerator random(20240614);
    for (ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly }) {
        SCOPED_TRACE(ArchiveKindName(kind).toStdString());
        std::vector<ArchiveRecordBytes> records = RecordRun(kind, 0, 200);
        // Removes records 90 to 94, so one interval runs from record 89 to record 95.
        records.erase(records.begin() + 90, records.begin() + 95); // a gap: one interval spans it
        ASSERT_TRUE(store(kind, records).ok());
        const QDateTime first(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
        // Steps count in the kind's unit from 2024-01-01. The UTC value only counts wall-clock
        // fields, which RandomBound reads as the meter's.
        const auto localAt = [&](int step, int minutes) {
            QDateTime at = kind == ArchiveKind::Hourly ? first.addSecs(3600LL * step)
                : kind == ArchiveKind::Daily           ? first.addDays(step)
                                                       : first.addMonths(step);
            return at.addSecs(60LL * minutes);
        };
        for (int trial = 0; trial < 12; ++trial) {
            // Every third trial, 4 of 12, uses dates only.
            const bool dates = trial % 3 == 0;
            // The first bound may fall up to three steps before the first record. Each later bound
            // is 0 to 59 steps further, so periods can be empty or run past the last record.
            std::vector<int> steps { int(random.bounded(-3, 20)) };
            while (steps.size() < 5)
                steps.push_back(steps.back() + int(random.bounded(0, 60)));
            ExportRequest request;
            request.meters = { QStringLiteral("1234") };
            request.kind = kind;
            request.format = ExportFormat::Csv;
            std::map<QString, qint64> parts;
            qint64 partsTotal = 0;
            std::vector<PeriodBound> bounds;
            for (int step : steps)
                bounds.push_back(RandomBound(random, localAt(step, dates ? 0 : int(random.bounded(0, 3)) * 20), dates));
            for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
                request.from = bounds[i];
                // A date ends a period with the whole of that day: the next period's first day is the day after.
                request.to = bounds[i + 1];
                if (dates) request.to->date = request.to->date.addDays(-1);
                // Equal dates leave an empty period after the shift. Skipping it loses nothing,
                // since the next period starts on that same day.
                if (dates && request.to->date < request.from->date) continue;
                const auto part = ExportArchive(*store_, request);
                ASSERT_TRUE(part.ok()) << StoreErrorText(part.error).toStdString();
                // Each interval start may appear in only one part.
                for (const auto& [start, volume] : ForwardByStart(*part.value)) {
                    EXPECT_FALSE(parts.contains(start)) << "in two periods: " << start.toStdString();
                    parts[start] = volume;
                    partsTotal += volume;
                }
            }
            request.from = bounds.front();
            request.to = bounds.back();
            if (dates) request.to->date = request.to->date.addDays(-1);
            // If the first and last bounds share a day the whole is empty and the trial is
            // skipped.
            if (dates && request.to->date < request.from->date) continue;
            const auto whole = ExportArchive(*store_, request);
            ASSERT_TRUE(whole.ok());
            const auto wholeVolumes = ForwardByStart(*whole.value);
            // Equal maps mean the interval across the gap landed in exactly one part, with the
            // same volume.
            EXPECT_EQ(parts, wholeVolumes) << "trial " << trial;
            qint64 wholeTotal = 0;
            for (const auto& [start, volume] : wholeVolumes)
                wholeTotal += volume;
            EXPECT_EQ(partsTotal, wholeTotal);
        }
    }
}

// The report's own example: the 23-00 hour of the 14th is the 14th's, so day
// 14 and day 15 exported apart hold every hour that the two days together do.
TEST_P(ArchiveExportTest, TheLastHourOfADayBelongsToThatDay)
{
    // 72 hourly records starting at step 13·24, the 14th through the 16th.
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 13 * 24, 3 * 24)).ok());
    ExportRequest request;
    request.kind = ArchiveKind::Hourly;
    request.format = ExportFormat::Csv;
    // No meters are named, so every meter is exported. A failed export yields an empty map after
    // the failed expectation.
    const auto exportDays = [&](int from, int to) {
        request.from = PeriodBound { QDate(2024, 1, from), std::nullopt, std::nullopt };
        request.to = PeriodBound { QDate(2024, 1, to), std::nullopt, std::nullopt };
        const auto csv = ExportArchive(*store_, request);
        EXPECT_TRUE(csv.ok());
        return ForwardByStart(csv.value.value_or(QByteArray()));
    };
    const auto day14 = exportDays(14, 14);
    const auto day15 = exportDays(15, 15);
    const auto both = exportDays(14, 15);
    EXPECT_EQ(day14.size(), 24u);
    EXPECT_EQ(day15.size(), 24u);
    EXPECT_EQ(both.size(), 48u);
    // The 23:00 hour, closed by the 15th's 00:00 record, belongs to the 14th.
    EXPECT_TRUE(day14.contains(QStringLiteral("2024-01-14T23:00:00+03:00")));
    auto joined = day14;
    joined.insert(day15.begin(), day15.end());
    // Joining the two single days gives exactly the two-day export, with no hour lost or doubled
    // at midnight.
    EXPECT_EQ(joined, both);
}

// Without --meter every meter of the store, each row naming its meter.
TEST_P(ArchiveExportTest, ExportsEveryMeterWithItsNameAndSerialNumberOnEachRow)
{
    ASSERT_TRUE(store(ArchiveKind::Monthly, RecordRun(ArchiveKind::Monthly, 0, 3)).ok());
    // A second meter in another zone, so its rows show +05:00.
    const auto other = store_->registerMeter(
        77, QStringLiteral("насосная"), QDateTime::currentDateTimeUtc(), QTimeZone("Asia/Yekaterinburg"));
    ASSERT_TRUE(other.ok());
    ArchiveBatch batch;
    batch.meter = *other.value;
    batch.kind = ArchiveKind::Monthly;
    // Its run starts one step later, so its first interval begins on 1 February.
    const auto records = RecordRun(ArchiveKind::Monthly, 1, 3);
    batch.records = records;
    ASSERT_TRUE(store_->storeArchiveRecords(batch).ok());

    ExportRequest request;
    request.kind = ArchiveKind::Monthly;
    request.format = ExportFormat::Csv;
    const auto csv = ExportArchive(*store_, request);
    ASSERT_TRUE(csv.ok());
    const QStringList rows = QString::fromUtf8(*csv.value).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Header plus two rows for each meter, since three records make two intervals.
    ASSERT_EQ(rows.size(), 5);
    // Rows 1 and 2 are the second meter's; rows 3 and 4 are the first meter's.
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("насосная,77,2024-02-01T00:00:00+05:00,2024-03-01T00:00:00+05:00,")))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("котельная-1,1234,2024-01-01T00:00:00+03:00,")))
        << rows[3].toStdString();

    request.format = ExportFormat::Json;
    request.meters = { QStringLiteral("насосная"), QStringLiteral("77") }; // one meter named twice
    const auto json = ExportArchive(*store_, request);
    ASSERT_TRUE(json.ok());
    const QList<QByteArray> lines = json.value->split('\n');
    // Two interval lines plus the empty piece after the final newline: the meter named twice is
    // exported once.
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray& line : lines.first(2)) {
        EXPECT_TRUE(line.startsWith("{\"type\":\"interval\","));
        EXPECT_EQ(QJsonDocument::fromJson(line).object().value(QStringLiteral("serial_number")).toInt(), 77);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveExportTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
