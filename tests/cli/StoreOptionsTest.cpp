// SPDX-License-Identifier: GPL-3.0-or-later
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
    // libpq's keyword string, as Debian's local login over the socket takes it.
    const ReadOptions socket
        = Accepted(Args({ "current", "--tcp", "h", "--db", "host=/var/run/postgresql dbname=meters" }));
    ASSERT_TRUE(socket.store.has_value());
    EXPECT_EQ(socket.store->backend, StoreBackend::PostgreSql);
    EXPECT_EQ(socket.store->host, QStringLiteral("/var/run/postgresql"));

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
        { { "current", "--tcp", "h", "--db", "dbname=m password=secret" }, "--db" },
        { { "current", "--tcp", "h", "--db", "dbname=m sslmode=require colour=secret" }, "--db" },
        { { "archive", "hourly", "--tcp", "h", "--db", "m.db", "--json-records" }, "--json-records" },
        { { "current", "--tcp", "h", "--json-records" }, "--json-records" },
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
    for (const char* word : { "--db", "--full", "export", "--meter", "--archive", "--format", "--from", "--to",
             "PGPASSWORD", "json", "host=/var/run/postgresql", "--tz", "tz=", "--json-records" })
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
    EXPECT_EQ(options.request.meters, QStringList { QStringLiteral("boiler-3") });
    EXPECT_EQ(options.request.kind, ArchiveKind::Monthly);
    EXPECT_EQ(options.request.format, ExportFormat::Report);
    EXPECT_EQ(options.request.from, (PeriodBound { QDate(2024, 1, 1), std::nullopt, std::nullopt }));
    EXPECT_EQ(options.request.to, (PeriodBound { QDate(2024, 12, 31), std::nullopt, std::nullopt }));
    EXPECT_EQ(options.outFile, QStringLiteral("x.txt"));
}

// --from and --to: a date, the meter's own date and time, or an instant with its offset.
TEST(ExportOptions, BoundsAreDatesLocalTimesOrInstants)
{
    const struct {
        const char* text;
        PeriodBound bound;
    } cases[] = {
        { "2024-06-14", { QDate(2024, 6, 14), std::nullopt, std::nullopt } },
        { "2024-06-14T06:00", { QDate(2024, 6, 14), QTime(6, 0), std::nullopt } },
        { "2024-06-14 06:00:30", { QDate(2024, 6, 14), QTime(6, 0, 30), std::nullopt } },
        { "2024-06-14T06:00Z", { QDate(2024, 6, 14), QTime(6, 0), 0 } },
        { "2024-06-14T06:00:00+03:00", { QDate(2024, 6, 14), QTime(6, 0), 3 * 3600 } },
        { "2024-06-14T06:00-0330", { QDate(2024, 6, 14), QTime(6, 0), -(3 * 3600 + 1800) } },
    };
    for (const auto& c : cases) {
        const auto parsed = ParseExportOptions(
            Args({ "export", "--db", "m.db", "--archive", "hourly", "--format", "csv", "--from", c.text }));
        ASSERT_TRUE(std::holds_alternative<ExportOptions>(parsed)) << c.text;
        EXPECT_EQ(std::get<ExportOptions>(parsed).request.from, c.bound) << c.text;
    }
}

TEST(ExportOptions, MetersMayBeRepeatedOrLeftOutAndJsonIsAFormat)
{
    const auto many = ParseExportOptions(Args(
        { "export", "--db", "m.db", "--meter", "boiler", "--meter=1234", "--archive", "daily", "--format", "json" }));
    ASSERT_TRUE(std::holds_alternative<ExportOptions>(many));
    EXPECT_EQ(std::get<ExportOptions>(many).request.meters,
        (QStringList { QStringLiteral("boiler"), QStringLiteral("1234") }));
    EXPECT_EQ(std::get<ExportOptions>(many).request.format, ExportFormat::Json);
    const auto all = ParseExportOptions(Args({ "export", "--db", "m.db", "--archive", "daily", "--format", "csv" }));
    ASSERT_TRUE(std::holds_alternative<ExportOptions>(all));
    EXPECT_TRUE(std::get<ExportOptions>(all).request.meters.isEmpty());
}

TEST(ExportOptions, RefusalsNameTheirOption)
{
    const struct {
        std::initializer_list<const char*> extra;
        UsageProblem problem;
        const char* option;
    } cases[] = {
        { { "--format", "report" }, UsageProblem::ReportNeedsOneMeter, "--format" },
        { { "--format", "report", "--meter", "a", "--meter", "b" }, UsageProblem::ReportNeedsOneMeter, "--format" },
        { { "--format", "xml" }, UsageProblem::UnknownChoice, "--format" },
        { { "--format", "csv", "--from", "2024-02-30" }, UsageProblem::NotADate, "--from" },
        { { "--format", "csv", "--from", "2024-02-03T25:00" }, UsageProblem::NotADate, "--from" },
        { { "--format", "csv", "--to", "2024-02-03T10:00+15:00" }, UsageProblem::NotADate, "--to" },
        { { "--format", "csv", "--to", "14.06.2024" }, UsageProblem::NotADate, "--to" },
        { { "--format", "csv", "--from", "2024-02-03", "--to", "2024-02-02" }, UsageProblem::DatesReversed, "--from" },
        { { "--format", "csv", "--from", "2024-02-03T10:00", "--to", "2024-02-03T09:00" }, UsageProblem::DatesReversed,
            "--from" },
        { { "--format", "csv", "--from", "2024-02-03T10:00Z", "--to", "2024-02-03T12:00+03:00" },
            UsageProblem::DatesReversed, "--from" },
        { { "--format", "csv", "--from", "2024-01-01", "--from", "2024-01-02" }, UsageProblem::Repeated, "--from" },
    };
    for (const auto& c : cases) {
        QStringList arguments = Args({ "export", "--db", "m.db", "--archive", "hourly" });
        arguments << Args(c.extra);
        const auto parsed = ParseExportOptions(arguments);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << arguments.join(u' ').toStdString();
        const UsageError& error = std::get<UsageError>(parsed);
        EXPECT_EQ(error.problem, c.problem) << arguments.join(u' ').toStdString();
        EXPECT_EQ(error.option, QLatin1String(c.option));
        EXPECT_TRUE(UsageErrorText(error).startsWith(QLatin1String(c.option))) << UsageErrorText(error).toStdString();
    }
    // A period of a day given by its date and ending at its own first moment is no reversal.
    EXPECT_TRUE(std::holds_alternative<ExportOptions>(ParseExportOptions(Args({ "export", "--db", "m.db", "--archive",
        "hourly", "--format", "csv", "--from", "2024-02-03", "--to", "2024-02-03" }))));
}

} // namespace
