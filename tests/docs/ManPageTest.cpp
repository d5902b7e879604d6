// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocText.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Pairs a program built for the tests with its man page. `name` names the test instance, and
// `page` is a path below the source root.
struct ManPage {
    const char* name;
    const char* program;
    const char* page;
};

// Each entry runs every TEST_P of ManPageOf once against its own program and page.
const ManPage kPages[] = {
    { "mirat_read", MIRAT_READ_PROGRAM, "packaging/man/mirat-read.1" },
    { "mirat_modbus", MIRAT_MODBUS_PROGRAM, "packaging/man/mirat-modbus.1" },
    { "mirat_sim", MIRAT_SIM_PROGRAM, "packaging/man/mirat-sim.1" },
};

// Failure messages show the page's path in place of the struct's bytes.
void PrintTo(const ManPage& page, std::ostream* out)
{
    *out << page.page;
}

class ManPageOf : public ::testing::TestWithParam<ManPage> {
protected:
    // An ASSERT failing in SetUp ends the test before its body runs. Each body can therefore rely
    // on a successful --help, a readable page and its rendered text.
    void SetUp() override
    {
        const ProgramRun run = RunProgram(QString::fromUtf8(GetParam().program), { QStringLiteral("--help") });
        ASSERT_EQ(run.exitCode, 0) << GetParam().program;
        help = run.out;
        ASSERT_FALSE(help.isEmpty());
        roff = SourceFile(QString::fromUtf8(GetParam().page));
        ASSERT_FALSE(roff.isEmpty()) << GetParam().page;
        page = ManPageText(roff);
    }

    // The help text as the program printed it, the page's roff source kept raw for the .TH check,
    // and the page text as man shows it.
    QString help;
    QString roff;
    QString page;
};

TEST_P(ManPageOf, CarriesEveryOptionOfHelp)
{
    const QStringList options = LongOptions(help) + ShortOptions(help);
    // Without this check, a help text read wrongly would give no options and the loop below would
    // pass having checked nothing.
    ASSERT_FALSE(options.isEmpty());
    for (const QString& option : options)
        EXPECT_TRUE(NamesOption(page, option)) << GetParam().page << " lacks " << option.toStdString();
}

TEST_P(ManPageOf, CarriesEveryCommandTargetsFormAndValueChoiceOfHelp)
{
    // Commands are checked as standalone words. Targets lines and value choices are checked as
    // plain substrings of the rendered page.
    for (const QString& command : Commands(help))
        EXPECT_TRUE(NamesOption(page, command)) << GetParam().page << " lacks the command " << command.toStdString();
    for (const QString& form : TargetsForms(help))
        EXPECT_TRUE(page.contains(form)) << GetParam().page << " lacks the targets line " << form.toStdString();
    for (const QString& choice : ValueChoices(help))
        EXPECT_TRUE(page.contains(choice)) << GetParam().page << " lacks the choice " << choice.toStdString();
}

TEST_P(ManPageOf, CarriesEveryExitCodeOfHelpWithItsMeaning)
{
    // Both sides are simplified, so "130 остановлено по Ctrl-C" must appear with single spaces and
    // the same words.
    for (const QString& line : ExitCodeLines(help))
        EXPECT_TRUE(page.contains(line)) << GetParam().page << " lacks the exit code " << line.toStdString();
}

TEST_P(ManPageOf, NamesTheProjectVersionAndTheLicence)
{
    // The page's .TH line must give section 1, a quoted date of digits and dashes, and
    // "mirat-modbus VERSION". If no .TH line matches, the capture is empty and the comparison
    // fails.
    const QRegularExpression title(
        QStringLiteral("^\\.TH \\S+ 1 \"[0-9-]+\" \"mirat-modbus ([^\"]+)\""), QRegularExpression::MultilineOption);
    EXPECT_EQ(title.match(roff).captured(1), QStringLiteral(MIRAT_PROJECT_VERSION));
    EXPECT_TRUE(page.contains(QLatin1String("GPL-3.0-or-later")));
}

// What man itself would complain of: an unknown request, a bad escape, a font left open.
TEST_P(ManPageOf, FormatsWithoutWarnings)
{
    QProcess groff;
    // -k runs the preprocessor, -ww enables every warning and -z discards the formatted output.
    // Success therefore means exit code 0 and nothing on standard error.
    groff.start(QStringLiteral("groff"),
        { QStringLiteral("-k"), QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
            QStringLiteral("-z"), QStringLiteral(MIRAT_SOURCE_ROOT "/") + QString::fromUtf8(GetParam().page) });
    ASSERT_TRUE(groff.waitForFinished(10000)) << "groff (scripts/install-deps.sh installs groff-base)";
    EXPECT_EQ(groff.exitCode(), 0);
    EXPECT_EQ(groff.readAllStandardError().toStdString(), "");
}

// Test names come from `name`, which holds only letters and underscores, since test names may not
// contain dashes.
INSTANTIATE_TEST_SUITE_P(
    Programs, ManPageOf, ::testing::ValuesIn(kPages), [](const auto& info) { return std::string(info.param.name); });

// The reading of the help text the page tests rest on.
TEST(HelpReading, FindsWhatTheHelpNames)
{
    // The sample sets traps on purpose. "RS-485, K-1, 1 - 2" must yield no short option.
    // "--format" is indented too deeply to be a command. The blank line ends "Команды:", so the
    // --targets lines fall outside it.
    const QString help = QStringLiteral("Использование: x КОМАНДА\n"
                                        "Команды:\n"
                                        "  current                 данные\n"
                                        "  archive hourly|daily\n"
                                        "         --format report|csv\n"
                                        "\n"
                                        "  --targets ФАЙЛ          по строке:\n"
                                        "                            имя,tcp:ХОСТ[:ПОРТ]\n"
                                        "  -h, --help              RS-485, K-1, 1 - 2\n"
                                        "Коды завершения:\n"
                                        "    0  всё\n"
                                        "  130  остановлено по Ctrl-C\n");
    EXPECT_EQ(LongOptions(help), QStringList({ "--format", "--targets", "--help" }));
    EXPECT_EQ(ShortOptions(help), QStringList({ "-h" }));
    EXPECT_EQ(Commands(help), QStringList({ "current", "archive" }));
    EXPECT_EQ(TargetsForms(help), QStringList({ "имя,tcp:ХОСТ[:ПОРТ]" }));
    // "Коды завершения:" has no blank line after it, so its section runs to the end of the text.
    EXPECT_EQ(ExitCodeLines(help), QStringList({ "0 всё", "130 остановлено по Ctrl-C" }));
    EXPECT_EQ(ValueChoices(help), QStringList({ "hourly|daily", "report|csv" }));
}

TEST(HelpReading, ReadsAPageAsManShowsIt)
{
    // The comment line carrying --hidden must vanish, and .TH and .TP must print nothing. The font
    // changes, \- escapes, \(em and \& must all be undone, which puts the em dash straight after
    // "Ctrl-C".
    const QString roff = QStringLiteral(".\\\" a comment --hidden\n"
                                        ".TH X 1\n"
                                        ".SH КОДЫ\n"
                                        ".TP\n"
                                        ".BI \\-\\-tcp \" ХОСТ\" [: ПОРТ ]\n"
                                        ".B 130\n"
                                        "остановлено по \\fBCtrl\\-C\\fR\\(em и \\f(CWвсё\\fP\\&.\n");
    EXPECT_EQ(ManPageText(roff), QStringLiteral("КОДЫ --tcp ХОСТ[:ПОРТ] 130 остановлено по Ctrl-C— и всё."));
    EXPECT_TRUE(NamesOption(ManPageText(roff), QStringLiteral("--tcp")));
    EXPECT_FALSE(NamesOption(QStringLiteral("--modem-guard-ms"), QStringLiteral("--modem")));
    EXPECT_FALSE(NamesOption(ManPageText(roff), QStringLiteral("--hidden")));
}

} // namespace
