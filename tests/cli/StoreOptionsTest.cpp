// The command line's store options: --db, --full, --report with an archive, and export.

#include "CliTestSupport.h"

#include "cli/ExportCommand.h"
#include "cli/HelpText.h"
#include "cli/MeterRunner.h"

using namespace clitest;

namespace {

TEST(StoreOptions, DbChoosesTheStoreAndReadsIntoIt)
{
    const ReadOptions sqlite
        = Accepted(Args({ "archive", "hourly", "--tcp", "h", "--db", "sqlite:m.db", "--full", "--report" }));
    ASSERT_TRUE(sqlite.store.has_value());
    EXPECT_EQ(sqlite.store->backend, StoreBackend::Sqlite);
    EXPECT_EQ(sqlite.store->filePath, QStringLiteral("m.db"));
    EXPECT_TRUE(sqlite.request.storeReadings);
    EXPECT_TRUE(sqlite.request.fullArchive);
    EXPECT_TRUE(sqlite.request.writeArchiveReport);
    EXPECT_TRUE(WritesReports(sqlite.request));

    const ReadOptions postgres = Accepted(Args({ "current", "--tcp", "h", "--db", "postgresql://reader@db:5433/m" }));
    ASSERT_TRUE(postgres.store.has_value());
    EXPECT_EQ(postgres.store->backend, StoreBackend::PostgreSql);
    EXPECT_EQ(postgres.store->port, 5433);

    const ReadOptions plain = Accepted(Args({ "archive", "daily", "--tcp", "h" }));
    EXPECT_FALSE(plain.store.has_value());
    EXPECT_FALSE(plain.request.storeReadings);
}

TEST(StoreOptions, AnArchiveIntoTheStoreWritesItsReportOnlyWhenAsked)
{
    const ReadOptions quiet = Accepted(Args({ "archive", "hourly", "--tcp", "h", "--db", "m.db" }));
    EXPECT_FALSE(WritesReports(quiet.request));
    EXPECT_TRUE(WritesReports(Accepted(Args({ "archive", "hourly", "--tcp", "h" })).request));
}

TEST(StoreOptions, RefusalsNameTheirOptionAndNeverThePassword)
{
    const struct {
        std::initializer_list<const char*> arguments;
        const char* named;
    } cases[] = {
        { { "archive", "hourly", "--tcp", "h", "--full" }, "--full" },
        { { "current", "--tcp", "h", "--db", "m.db", "--full" }, "--full" },
        { { "current", "--tcp", "h", "--db", "m.db", "--report" }, "--report" },
        { { "current", "--tcp", "h", "--db", "postgresql://reader:secret@db/m" }, "--db" },
        { { "current", "--tcp", "h", "--db", "postgresql://reader:secret\n@db/m" }, "--db" },
        { { "current", "--tcp", "h", "--db", "mysql://db/m" }, "--db" },
        { { "current", "--tcp", "h", "--db", "m.db", "--db", "n.db" }, "--db" },
    };
    for (const auto& c : cases) {
        const QString text = UsageErrorText(Refused(Args(c.arguments)));
        EXPECT_TRUE(text.startsWith(QLatin1String(c.named))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
    }
}

TEST(StoreOptions, TheHelpTellsOfTheStore)
{
    const QString help = HelpText();
    for (const char* word :
        { "--db", "--full", "export", "--meter", "--archive", "--format", "--from", "--to", "PGPASSWORD" })
        EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
}

TEST(ExportOptions, TheCommandIsFoundPastTheOptionsBeforeIt)
{
    EXPECT_TRUE(IsExportCommand(Args({ "export", "--db", "m.db" })));
    EXPECT_TRUE(IsExportCommand(Args({ "--db", "m.db", "--meter", "export", "export" })));
    EXPECT_TRUE(IsExportCommand(Args({ "--format=csv", "export" })));
    EXPECT_FALSE(IsExportCommand(Args({ "current", "--out", "export" })));
    EXPECT_FALSE(IsExportCommand(Args({ "--out", "export", "current" })));
    EXPECT_FALSE(IsExportCommand(Args({ "export", "--help" })));
}

TEST(ExportOptions, DatesAndFormatAreTaken)
{
    const auto parsed = ParseExportOptions(Args({ "export", "--db", "m.db", "--meter", "boiler-3", "--archive",
        "monthly", "--from", "2024-01-01", "--to=2024-12-31", "--format", "report", "--out", "x.txt" }));
    ASSERT_TRUE(std::holds_alternative<ExportOptions>(parsed));
    const ExportOptions& options = std::get<ExportOptions>(parsed);
    EXPECT_EQ(options.request.meter, QStringLiteral("boiler-3"));
    EXPECT_EQ(options.request.kind, ArchiveKind::Monthly);
    EXPECT_EQ(options.request.format, ExportFormat::Report);
    EXPECT_EQ(options.request.dates.from, QDate(2024, 1, 1));
    EXPECT_EQ(options.request.dates.to, QDate(2024, 12, 31));
    EXPECT_EQ(options.outFile, QStringLiteral("x.txt"));
}

} // namespace
