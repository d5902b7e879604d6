// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReportFormat.h"
#include "common/ArchiveWindowSupport.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/SimulatorWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "sim/Instrument.h"
#include "sim/Simulator.h"
#include "text/Cp1251.h"
#include "ui/ArchiveChart.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// The program's own window reads the simulated instrument's archives over
// Modbus TCP and over a pseudo-terminal, into real report files in a temporary
// working directory; each report is compared byte for byte with one printed
// from the simulator's own records.

using namespace archivewindow;

namespace {

constexpr SerialTimeouts kFastSerial { 40, 1, 120, 10, 100 };

struct ReadingCase {
    const char* name;
    SimulatorLink transport;
    sim::ArchiveKind kind;
    int hourlyRecords; // the size of the simulator's hourly archive
    int linesWanted; // -1: all the archive holds
    int dropEvery;
    int corruptCrcEvery;
    int tcpSplitPauseMs;
    int delayMs; // the pause before each serial request
};

void PrintTo(const ReadingCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<ReadingCase>& info)
{
    return info.param.name;
}

ArchiveKind ProgramKind(sim::ArchiveKind kind)
{
    return static_cast<ArchiveKind>(static_cast<int>(kind));
}

const char* ReadButton(sim::ArchiveKind kind)
{
    static const char* const buttons[] = { "Button2", "Button3", "Button4" };
    return buttons[static_cast<int>(kind)];
}

const char* NumberEdit(sim::ArchiveKind kind)
{
    static const char* const edits[] = { "HourNum_Edit", "DayNum_Edit", "MonthNum_Edit" };
    return edits[static_cast<int>(kind)];
}

// A directory nobody may create files in, root included, for the life of the object.
class UnwritableDir {
public:
    explicit UnwritableDir(const QString& path)
        : path_(path)
    {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (!writable()) return;
        // Permissions do not stop root; the immutable attribute does.
        immutable_ = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), path_ }) == 0;
    }
    ~UnwritableDir()
    {
        if (immutable_) QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), path_ });
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool writable() const
    {
        QFile probe(path_ + QStringLiteral("/probe"));
        const bool created = probe.open(QIODevice::WriteOnly);
        if (created) probe.remove();
        return created;
    }

private:
    QString path_;
    bool immutable_ = false;
};

class ArchiveWindowWithSimulator : public ::testing::Test {
protected:
    void TearDown() override
    {
        windows.reset();
        if (simulator) simulator->stop();
    }

    void start(SimulatorLink link, int hourlyRecords = sim::kBuiltInHourlyRecords)
    {
        ASSERT_TRUE(dir.isValid());
        simulator = std::make_unique<sim::Simulator>(FrozenScenario(hourlyRecords));
        LinkTiming timing;
        timing.serial = kFastSerial;
        timing.tcpReplyTimeoutMs = 150;
        state.Link.setTiming(timing);
        UseShortModemGuard(state, *simulator);
        windows = ConnectToSimulator(state, *simulator, link, dir.path());
        ASSERT_TRUE(windows);
        state.ConnectionSettings.Delay = 0;
        ASSERT_TRUE(ReadCurrentDataInto(form()));
        // As the current-data read leaves them: every archive has records to read.
        for (const char* name : { "Button2", "Button3", "Button4" })
            windows->button(name)->setEnabled(true);
    }

    TForm1& form() { return windows->main(); }
    const std::vector<sim::RecordBytes>& records(sim::ArchiveKind kind)
    {
        return simulator->instrument().state().archives[static_cast<std::size_t>(kind)];
    }
    QString reportPath(sim::ArchiveKind kind)
    {
        return dir.filePath(ArchiveReportFileName(ProgramKind(kind), sim::kBuiltInSerialNumber));
    }
    QByteArray reportBytes(sim::ArchiveKind kind)
    {
        QFile file(reportPath(kind));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray expected(sim::ArchiveKind kind, int first, int n)
    {
        return ExpectedReport(kind, records(kind), first, n, sim::kBuiltInSerialNumber, 2, 2);
    }
    // Starts a reading; it goes on while the test does.
    void startReading(sim::ArchiveKind kind, const QString& number)
    {
        Child<QLineEdit>(form(), NumberEdit(kind))->setText(number);
        windows->button(ReadButton(kind))->click();
        EXPECT_TRUE(state.Link.operationRunning()) << "the reading waits on the instrument";
    }
    // Reads and waits for the reading to end.
    void read(sim::ArchiveKind kind, const QString& number)
    {
        startReading(kind, number);
        ASSERT_TRUE(windows->operationEnds());
    }
    // Only the reports lie in the working directory (and the phone book the
    // dialer saved as it closed): nothing half-written.
    QStringList filesBesideTheReports()
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& name) {
            return (name.startsWith("ZIMRAarch") && name.endsWith(".txt")) || name == "tel_numbers.ini";
        });
        return names;
    }

    TemporaryWorkingDir dir;
    AppState state;
    MessageRecorder messages;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<ProgramWindows> windows;
};

class ArchiveReadings : public ArchiveWindowWithSimulator, public ::testing::WithParamInterface<ReadingCase> { };

TEST_P(ArchiveReadings, ReportIsTheOnePrintedFromTheInstrumentsOwnRecords)
{
    const ReadingCase& c = GetParam();
    start(c.transport, c.hourlyRecords);
    state.ConnectionSettings.Delay = c.delayMs;
    simulator->faults().dropEvery = c.dropEvery;
    simulator->faults().corruptCrcEvery = c.corruptCrcEvery;
    simulator->faults().tcpSplitPauseMs = c.tcpSplitPauseMs;
    const int count = static_cast<int>(records(c.kind).size());
    const int lines = c.linesWanted < 0 ? count - 1 : c.linesWanted;
    auto* bar = Child<QProgressBar>(form(), "ArchiveProgressBar");
    int barMaximum = 0, barLast = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!state.Link.operationRunning()) return;
        barMaximum = bar->maximum();
        barLast = std::max(barLast, bar->value());
    });
    sampler.start(5);

    read(c.kind, QString::number(lines));

    EXPECT_EQ(reportBytes(c.kind), expected(c.kind, count - lines - 1, lines + 1));
    EXPECT_EQ(form().panelText(1), "Данные сохранены в файл: " + reportPath(c.kind));
    EXPECT_EQ(barMaximum, lines + 1);
    // The bar repaints at most every tenth of a second, so only a long reading shows it moving.
    if (lines >= 1000) {
        EXPECT_GT(barLast, 0) << "the bar moved";
    }
    EXPECT_LT(bar->value(), bar->minimum()) << "reset at the end";
    EXPECT_TRUE(filesBesideTheReports().isEmpty()) << filesBesideTheReports().join(' ').toStdString();
    // Over TCP a lost or broken reply speaks in panel 2 alone; only a serial CRC fault has no box either.
    for (const QString& text : messages.texts())
        ADD_FAILURE() << "unexpected message: " << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Simulator, ArchiveReadings,
    ::testing::Values(ReadingCase { "TcpHourly", SimulatorLink::Tcp, sim::ArchiveKind::Hourly, 480, -1, 0, 0, 0, 0 },
        ReadingCase { "TcpDaily", SimulatorLink::Tcp, sim::ArchiveKind::Daily, 480, -1, 0, 0, 0, 0 },
        ReadingCase { "TcpMonthly", SimulatorLink::Tcp, sim::ArchiveKind::Monthly, 480, -1, 0, 0, 0, 0 },
        ReadingCase { "PtyHourly", SimulatorLink::Pty, sim::ArchiveKind::Hourly, 480, -1, 0, 0, 0, 0 },
        ReadingCase { "PtyDailyWithDelay", SimulatorLink::Pty, sim::ArchiveKind::Daily, 480, -1, 0, 0, 0, 2 },
        ReadingCase { "PtyMonthly", SimulatorLink::Pty, sim::ArchiveKind::Monthly, 480, -1, 0, 0, 0, 0 },
        ReadingCase { "ModemHourly", SimulatorLink::PtyThroughModem, sim::ArchiveKind::Hourly, 480, 60, 0, 0, 0, 1 },
        ReadingCase { "TcpHourly1300Records", SimulatorLink::Tcp, sim::ArchiveKind::Hourly, 1300, -1, 0, 0, 0, 0 },
        ReadingCase { "PtyHourly1300Records", SimulatorLink::Pty, sim::ArchiveKind::Hourly, 1300, -1, 0, 0, 0, 0 },
        ReadingCase { "TcpDropsAndSplitReplies", SimulatorLink::Tcp, sim::ArchiveKind::Hourly, 480, 60, 7, 0, 3, 0 },
        ReadingCase { "PtyDropsAndBadCrcs", SimulatorLink::Pty, sim::ArchiveKind::Hourly, 480, 60, 7, 5, 0, 0 },
        ReadingCase { "PtyDailyDropsAndBadCrcs", SimulatorLink::Pty, sim::ArchiveKind::Daily, 480, -1, 4, 3, 0, 1 }),
    CaseName);

TEST_F(ArchiveWindowWithSimulator, AnUnwritableDirectoryGivesTheErrorAndLeavesNoFile)
{
    start(SimulatorLink::Tcp);
    {
        UnwritableDir unwritable(dir.path());
        if (unwritable.writable()) GTEST_SKIP() << "the directory cannot be made unwritable here";
        read(sim::ArchiveKind::Daily, "10");
    }

    EXPECT_EQ(messages.texts(), QStringList { "Ошибка открытия файла: ZIMRAarchD1234.txt" });
    EXPECT_EQ(form().panelText(1), "Чтение архива закончено");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ArchiveWindowWithSimulator, AnEarlierGoodReportSurvivesAFailedWrite)
{
    start(SimulatorLink::Pty);
    read(sim::ArchiveKind::Monthly, "23");
    const QByteArray good = reportBytes(sim::ArchiveKind::Monthly);
    ASSERT_EQ(good, expected(sim::ArchiveKind::Monthly, 0, 24));
    {
        UnwritableDir unwritable(dir.path());
        if (unwritable.writable()) GTEST_SKIP() << "the directory cannot be made unwritable here";
        read(sim::ArchiveKind::Monthly, "3");
    }

    EXPECT_EQ(messages.texts(), QStringList { "Ошибка открытия файла: ZIMRAarchM1234.txt" });
    EXPECT_EQ(reportBytes(sim::ArchiveKind::Monthly), good);
    EXPECT_TRUE(filesBesideTheReports().isEmpty()) << filesBesideTheReports().join(' ').toStdString();
}

// The operator closes the window while a reading waits on the instrument.
class ClosingDuringAReading : public ArchiveWindowWithSimulator,
                              public ::testing::WithParamInterface<SimulatorLink> { };

TEST_P(ClosingDuringAReading, EndsItCleanlyWithAWholeReportOfTheRecordsRead)
{
    start(GetParam());
    state.ConnectionSettings.Delay = 5;
    simulator->faults().replyDelayMs = 5;

    startReading(sim::ArchiveKind::Hourly, "479");
    ASSERT_TRUE(RunEventsUntil([&] { return IndexUnderWay(form()) >= 10; }, 10000));
    const int indexAtClose = IndexUnderWay(form());
    form().close();

    // Over at the next turns of the event loop (through the modem, once it has hung up), not after a time-out.
    ASSERT_TRUE(RunEventsUntil(
        [&] { return !state.Link.operationRunning() && !state.Link.serialOpen() && !state.Link.tcpConnected(); },
        2000));
    EXPECT_FALSE(form().isVisible());
    // The record under way when the window closed was cut short; those before it form the report.
    EXPECT_EQ(reportBytes(sim::ArchiveKind::Hourly), expected(sim::ArchiveKind::Hourly, 0, indexAtClose));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, ClosingDuringAReading,
    ::testing::Values(SimulatorLink::Tcp, SimulatorLink::Pty, SimulatorLink::PtyThroughModem),
    [](const ::testing::TestParamInfo<SimulatorLink>& info) { return SimulatorLinkName(info.param); });

// The windows go away (the program ends) while a reading waits, between its
// exchanges or in the pause before one: the reading ends inside the main
// window's destructor, and replies still on their way find nobody.
class DestroyingTheWindowsDuringAReading : public ArchiveWindowWithSimulator,
                                           public ::testing::WithParamInterface<SimulatorLink> { };

TEST_P(DestroyingTheWindowsDuringAReading, EndsItWithAWholeReportAndNothingLeftRunning)
{
    start(GetParam());
    state.ConnectionSettings.Delay = 5;
    simulator->faults().replyDelayMs = 20;

    startReading(sim::ArchiveKind::Hourly, "479");
    ASSERT_TRUE(RunEventsUntil([&] { return IndexUnderWay(form()) >= 10; }, 10000));
    const int indexAtClose = IndexUnderWay(form());
    windows.reset();

    EXPECT_FALSE(state.Link.operationRunning());
    // The reply to the request cut short comes in now, and the link stays quiet after it.
    QTest::qWait(100);
    EXPECT_FALSE(state.Link.operationRunning());
    EXPECT_EQ(reportBytes(sim::ArchiveKind::Hourly), expected(sim::ArchiveKind::Hourly, 0, indexAtClose));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();

    // Nothing of the reading is left waiting on the link the windows leave
    // behind: the next exchange is not refused as busy, and where the line
    // is still open it brings a reply.
    windows = std::make_unique<ProgramWindows>(state, dir.path(), QStringList {});
    const bool lineOpen = state.Link.serialOpen() || state.Link.tcpConnected();
    std::array<std::uint8_t, 5> request {};
    BuildReadRegisters(request, Modbus::ReadInputRegisters, 0x1000, 45);
    const ExchangeResult next = Await(form().exchange().exchange(request, 2 + 90));
    EXPECT_NE(next.error, ExchangeError::Busy);
    if (lineOpen) {
        EXPECT_TRUE(next.ok()) << static_cast<int>(next.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, DestroyingTheWindowsDuringAReading,
    ::testing::Values(SimulatorLink::Tcp, SimulatorLink::Pty, SimulatorLink::PtyThroughModem),
    [](const ::testing::TestParamInfo<SimulatorLink>& info) { return SimulatorLinkName(info.param); });

// Disconnecting through the modem mid-reading: the reading ends first, with
// its records reported, and only then is the modem told to hang up, on a
// line nothing else sends on.
TEST_F(ArchiveWindowWithSimulator, DisconnectingThroughTheModemDuringAReadingEndsItThenHangsUp)
{
    start(SimulatorLink::PtyThroughModem);
    state.ConnectionSettings.Delay = 5;
    simulator->faults().replyDelayMs = 5;

    startReading(sim::ArchiveKind::Hourly, "479");
    ASSERT_TRUE(RunEventsUntil([&] { return IndexUnderWay(form()) >= 10; }, 10000));
    const int indexAtDisconnect = IndexUnderWay(form());
    windows->action("Disconnect")->trigger();
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            return reportBytes(sim::ArchiveKind::Hourly) == expected(sim::ArchiveKind::Hourly, 0, indexAtDisconnect);
        },
        1000))
        << "reported before the hang-up begins";
    // The hang-up holds the line for its silences and the modem's answers.
    EXPECT_TRUE(state.Link.operationRunning());
    ASSERT_TRUE(windows->operationEnds());

    // The modem acknowledged the escape and the hang-up.
    EXPECT_EQ(form().panelText(1), "Соединение разорвано");
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_TRUE(windows->disconnectedMenu());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

// The chart of a reading draws the records just read: every interval carries
// the time and the numbers of its report line.
TEST_F(ArchiveWindowWithSimulator, TheChartOfAReadingShowsTheReportsLines)
{
    start(SimulatorLink::Tcp, 700);
    const int count = static_cast<int>(records(sim::ArchiveKind::Hourly).size());
    const int lines = 300;
    read(sim::ArchiveKind::Hourly, QString::number(lines));
    const QList<QByteArray> reportLines = reportBytes(sim::ArchiveKind::Hourly).split('\n').mid(3, lines);
    ASSERT_EQ(reportLines.size(), lines);

    ArchiveChart* chart = form().ShowArchiveChart(ArchiveKind::Hourly, count - lines - 1, lines + 1);
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->windowTitle(), "График: Часовой архив, зав. номер " + QString::number(sim::kBuiltInSerialNumber));
    ASSERT_EQ(chart->series().intervals.size(), static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        const QStringList columns = FromCp1251(reportLines[i]).trimmed().split('\t');
        const ArchiveChartInterval& interval = chart->series().intervals[static_cast<std::size_t>(i)];
        ASSERT_EQ(interval.time, columns[0]) << i;
        ASSERT_EQ(interval.forwardText, columns[1].trimmed()) << i;
        ASSERT_EQ(interval.reverseText, columns[2].trimmed()) << i;
        ASSERT_EQ(interval.workHoursText + "ч", columns[3].trimmed()) << i;
        ASSERT_EQ(interval.pressureText, columns[7].trimmed()) << i;
    }

    // The same archive charted again reuses its window; a record range the store lacks gives none.
    EXPECT_EQ(form().ShowArchiveChart(ArchiveKind::Hourly, count - 11, 10), chart);
    EXPECT_EQ(chart->series().intervals.size(), 9u);
    EXPECT_EQ(form().ShowArchiveChart(ArchiveKind::Daily, 65530, 10), nullptr);
    EXPECT_EQ(form().ShowArchiveChart(ArchiveKind::Daily, 3, 1), nullptr);
}

} // namespace
