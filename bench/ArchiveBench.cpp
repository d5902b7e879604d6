// Reads a 1000-record hourly archive from the simulated instrument through the
// program's own reading (ReadArchive over the link session, as the window
// does) and through a bare request/reply loop of the same frames, over TCP on
// 127.0.0.1 and over a pseudo-terminal, and prints both side by side.

#include "BareLoops.h"
#include "BenchClock.h"
#include "SimulatorThread.h"

#include "app/SerialPortSetup.h"
#include "archive/ArchiveReader.h"
#include "link/LinkSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kRecords = 1000;

// The reading's report with nothing to show: only the pause goes to the link,
// as in the window.
class QuietReport : public ArchiveReadingReport {
public:
    explicit QuietReport(LinkSession& link)
        : link_(link)
    {
    }
    void status(const QString&) override { }
    void message(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void readingStarted() override { ticket_ = link_.waits().ticket(); }
    void progress(int, int) override { }
    bool abortRequested() override { return false; }
    bool pause(int ms) override { return link_.waits().pause(ticket_, ms) != LinkWaits::End::Aborted; }
    void readingEnded() override { }

private:
    LinkSession& link_;
    LinkWaits::Ticket ticket_ = 0;
};

struct ProgramRun {
    BenchSample sample;
    int recordsRead = 0;
};

ProgramRun ReadThroughTheProgram(LinkSession& link, const QString& outputDirectory)
{
    ArchiveStore store;
    QuietReport report(link);
    const ArchiveReadRequest request { ArchiveKind::Hourly, kRecords, QString::number(kRecords - 1), { 1234, 2, 2 }, 0,
        outputDirectory };
    const BenchClock clock;
    const ArchiveReadOutcome outcome = ReadArchive(link, store, request, report);
    return { clock.elapsed(), outcome.recordsRead };
}

bool ConnectTcp(LinkSession& link, quint16 port)
{
    QEventLoop loop;
    QObject::connect(&link, &LinkSession::connected, &loop, [&] { loop.exit(0); });
    QObject::connect(&link, &LinkSession::connectFailed, &loop, [&] { loop.exit(1); });
    link.connectTcp(QStringLiteral("127.0.0.1"), port);
    return loop.exec() == 0;
}

void PrintRow(const char* transport, const ProgramRun& program, const BenchSample& bare, int bareFailures)
{
    const auto perRecordUs = [](double seconds) { return seconds * 1e6 / kRecords; };
    const double wallRatio = bare.wallSeconds > 0 ? program.sample.wallSeconds / bare.wallSeconds : 0;
    const double cpuRatio = bare.cpuSeconds > 0 ? program.sample.cpuSeconds / bare.cpuSeconds : 0;
    std::printf("%-6s %10.1f %10.1f %10.1f %10.1f %8.2fx %8.2fx %6.0f%% %6.0f%%   read %d/%d, bare failures %d\n",
        transport, perRecordUs(program.sample.wallSeconds), perRecordUs(program.sample.cpuSeconds),
        perRecordUs(bare.wallSeconds), perRecordUs(bare.cpuSeconds), wallRatio, cpuRatio,
        100.0 * program.sample.cpuSeconds / program.sample.wallSeconds, 100.0 * bare.cpuSeconds / bare.wallSeconds,
        program.recordsRead, kRecords, bareFailures);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimulatorThread simulator(kRecords);
    QTemporaryDir output;
    if (!simulator.started() || !output.isValid()) {
        std::fprintf(stderr, "the simulated instrument did not start\n");
        return 1;
    }

    std::printf("%d hourly records, Delay 0; microseconds per record (client thread CPU)\n", kRecords);
    std::printf("%-6s %10s %10s %10s %10s %9s %9s %7s %7s\n", "", "prog wall", "prog cpu", "bare wall", "bare cpu",
        "wall x", "cpu x", "p cpu%", "b cpu%");

    {
        LinkSession link;
        link.setKind(LinkKind::Tcp);
        if (!ConnectTcp(link, simulator.tcpPort())) {
            std::fprintf(stderr, "no TCP connection to the simulated instrument\n");
            return 1;
        }
        const ProgramRun program = ReadThroughTheProgram(link, output.path());
        link.closeTcp();
        int failures = 0;
        const BenchSample bare = BareTcpLoop(simulator.tcpPort(), kRecords, failures);
        PrintRow("tcp", program, bare, failures);
    }
    {
        LinkSession link;
        link.setKind(LinkKind::Serial);
        link.setSerialAddress(1);
        OpenSerialPort(link.serialLine(), simulator.ptyPath());
        if (!link.serialLine().isOpen()) {
            std::fprintf(stderr, "the pseudo-terminal did not open\n");
            return 1;
        }
        SetSerialTimeouts(link.serialLine());
        const ProgramRun program = ReadThroughTheProgram(link, output.path());
        link.closeSerial();
        int failures = 0;
        const BenchSample bare = BareSerialLoop(simulator.ptyPath(), kRecords, failures);
        PrintRow("pty", program, bare, failures);
    }
    return 0;
}
