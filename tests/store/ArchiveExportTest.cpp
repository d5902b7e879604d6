#include "store/ArchiveExport.h"
#include "StoreTestSupport.h"
#include "archive/ArchiveNumberText.h"
#include "common/SimArchiveReport.h"

using namespace storetest;

namespace {

sim::ArchiveKind SimKind(ArchiveKind kind)
{
    return static_cast<sim::ArchiveKind>(static_cast<int>(kind));
}

StoredArchiveRecord Stored(const sim::ArchiveEntry& entry, ArchiveKind kind, int forwardDecimals, int reverseDecimals)
{
    StoredArchiveRecord stored;
    stored.bytes = BytesOf(entry);
    stored.record = DecodeArchiveRecord(stored.bytes);
    stored.time = *ArchiveTimeOf(kind, stored.record);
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
            std::copy(bytes.begin(), bytes.end(), copy.begin());
            simRecords.push_back(copy);
        }
        const QByteArray exported = ArchiveExportReport(kind, 1234, *stored.value);
        EXPECT_EQ(exported, FormatArchiveReport(kind, ArchiveReportSettings { 1234, 2, 1 }, decoded));
        EXPECT_EQ(exported, simreport::ExpectedReport(SimKind(kind), simRecords, 0, 30, 1234, 2, 1));
    }
}

TEST(ArchiveExportCsvTest, GivesExactlyTheseBytesForASmallHourlyRun)
{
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

    const QByteArray expected
        = QStringLiteral("Заводской номер,Начало,Конец,\"Объем+,м3\",\"Объем-,м3\",\"Время работы,с\",Код "
                         "НС,Uару,Число сбоев,Давление\r\n"
                         "1234,2024-03-05T13:00,2024-03-05T14:00,3.33,1.0,3600,0xA5,12.34,2,3.50\r\n"
                         "1234,2024-03-05T14:00,2024-03-05T15:00,0.07,-0.5,900,0x00,0.05,40000,-1.25\r\n")
              .toUtf8();
    EXPECT_EQ(ArchiveExportCsv(ArchiveKind::Hourly, 1234, records), expected);
}

TEST(ArchiveExportCsvTest, EachKindHasTheReportsColumns)
{
    struct Case {
        ArchiveKind kind;
        const char* header;
        const char* row;
    };
    const Case cases[] = {
        { ArchiveKind::Daily,
            "Заводской номер,Начало,Конец,\"Объем+,м3\",\"Объем-,м3\",\"Время работы,с\",Код НС,Uару\r\n",
            "7,2024-01-01,2024-01-02,1.38,3,86400,0x11,1.01\r\n" },
        { ArchiveKind::Monthly,
            "Заводской номер,Начало,Конец,\"Объем+,м3\",\"Объем-,м3\",\"Время работы,с\",Код НС\r\n",
            "7,2024-01,2024-02,1.38,3,3564,0x11\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ArchiveKindName(c.kind).toStdString());
        sim::ArchiveEntry earlier = EntryAt(c.kind, 0);
        sim::ArchiveEntry later = EntryAt(c.kind, 1);
        if (c.kind == ArchiveKind::Daily) later.workTimeSeconds = 86400;
        const std::vector<StoredArchiveRecord> records { Stored(earlier, c.kind, 2, 0), Stored(later, c.kind, 2, 0) };
        EXPECT_EQ(
            ArchiveExportCsv(c.kind, 7, records), (QString::fromUtf8(c.header) + QString::fromUtf8(c.row)).toUtf8());
        EXPECT_EQ(ArchiveExportCsv(c.kind, 7, std::span(records).first(1)), QString::fromUtf8(c.header).toUtf8());
    }
}

// The decimals of the newest record speak for the export: it was read with the meter's present settings.
TEST_P(ArchiveExportTest, TheNewestRecordsDecimalsGovernTheExport)
{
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
    const ArchiveReportSettings settings = ExportReportSettings(1234, *stored.value);
    EXPECT_EQ(settings.serialNumber, 1234);
    EXPECT_EQ(TotalDecimals(settings.forwardDecimals), 1);
    EXPECT_EQ(TotalDecimals(settings.reverseDecimals), 2);
    EXPECT_EQ(stored.value->front().forwardDecimals, 0);
}

TEST_P(ArchiveExportTest, ExportsAMeterFoundByNameOrSerialNumberAndNamesOneNotThere)
{
    const auto records = RecordRun(ArchiveKind::Daily, 0, 40);
    ASSERT_TRUE(store(ArchiveKind::Daily, records).ok());
    ExportRequest request;
    request.meter = QStringLiteral("котельная-1");
    request.kind = ArchiveKind::Daily;
    request.dates = { QDate(2024, 1, 10), QDate(2024, 1, 12) };
    request.format = ExportFormat::Csv;
    const auto csv = ExportArchive(*store_, request);
    ASSERT_TRUE(csv.ok()) << StoreErrorText(csv.error).toStdString();
    EXPECT_EQ(csv.value->count("\r\n"), 3); // header and two pairs of the three days
    EXPECT_TRUE(csv.value->contains("1234,2024-01-10,2024-01-11,"));

    request.meter = QStringLiteral("1234");
    request.format = ExportFormat::Report;
    request.dates = {};
    const auto report = ExportArchive(*store_, request);
    ASSERT_TRUE(report.ok());
    std::vector<ArchiveRecord> decoded;
    for (const ArchiveRecordBytes& bytes : records)
        decoded.push_back(DecodeArchiveRecord(bytes));
    EXPECT_EQ(*report.value, FormatArchiveReport(ArchiveKind::Daily, ArchiveReportSettings { 1234, 2, 1 }, decoded));

    request.meter = QStringLiteral("насосная");
    const auto unknown = ExportArchive(*store_, request);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(StoreErrorText(unknown.error),
        QStringLiteral("В хранилище «%1» нет прибора «насосная»").arg(location().displayName()));
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveExportTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
