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
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRecords = 1000;

// The reading's report with nothing to show.
class QuietReport : public ArchiveReadingReport {
public:
    void status(const QString&) override { }
    void message(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void readingStarted() override { }
    void progress(int, int) override { }
    bool abortRequested() override { return false; }
    void readingEnded() override { }
};

struct ProgramRun {
    BenchSample sample;
    int recordsRead = 0;
};

Task<ProgramRun> ReadThroughTheProgram(LinkSession& link)
{
    ArchiveStore store;
    QuietReport report;
    const ArchiveReadRequest request { ArchiveKind::Hourly, kRecords, QString::number(kRecords - 1), 0 };
    const BenchClock clock;
    const ArchiveReadOutcome outcome = co_await ReadArchive(link, store, request, report);
    co_return ProgramRun { clock.elapsed(), outcome.recordsRead };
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

Task<int> RunBench(const SimulatorThread& simulator)
{
    std::printf("%d hourly records, Delay 0; microseconds per record (client thread CPU)\n", kRecords);
    std::printf("%-6s %10s %10s %10s %10s %9s %9s %7s %7s\n", "", "prog wall", "prog cpu", "bare wall", "bare cpu",
        "wall x", "cpu x", "p cpu%", "b cpu%");
    {
        LinkSession link;
        link.connectTcp(QStringLiteral("127.0.0.1"), simulator.tcpPort());
        if (const auto failure = co_await link.connection()) {
            std::fprintf(stderr, "no TCP connection to the simulated instrument\n");
            co_return 1;
        }
        const ProgramRun program = co_await ReadThroughTheProgram(link);
        link.closeTcp();
        int failures = 0;
        const BenchSample bare = BareTcpLoop(simulator.tcpPort(), kRecords, failures);
        PrintRow("tcp", program, bare, failures);
    }
    {
        LinkSession link;
        link.setSerialAddress(1);
        if (OpenSerialPort(link, simulator.ptyPath())) {
            std::fprintf(stderr, "the pseudo-terminal did not open\n");
            co_return 1;
        }
        const ProgramRun program = co_await ReadThroughTheProgram(link);
        link.closeSerial();
        int failures = 0;
        const BenchSample bare = BareSerialLoop(simulator.ptyPath(), kRecords, failures);
        PrintRow("pty", program, bare, failures);
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimulatorThread simulator(kRecords);
    if (!simulator.started()) {
        std::fprintf(stderr, "the simulated instrument did not start\n");
        return 1;
    }
    int exitCode = 0;
    Start(RunBench(simulator), [&](int code) {
        exitCode = code;
        QCoreApplication::exit(code);
    });
    app.exec();
    return exitCode;
}
