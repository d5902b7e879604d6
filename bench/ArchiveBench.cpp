// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a 1000-record hourly archive from the simulated instrument through the
// program's own reading (ReadArchive over the link session, as the window
// does) and through a bare request/reply loop of the same frames, over TCP on
// 127.0.0.1 and over a pseudo-terminal, and prints both side by side.

#include "BareLoops.h"
#include "BenchClock.h"
#include "QuietReport.h"
#include "SimulatorThread.h"

#include "app/SerialPortSetup.h"
#include "archive/ArchiveReader.h"
#include "link/LinkSession.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each round reads this many hourly records; the simulator in main is built with the same count,
// and it is the divisor that turns a round's seconds into microseconds per record.
constexpr int kRecords = 1000;
constexpr int kRounds = 5; // the program and the bare loop take turns; the median of each counts

// One timed program reading together with the count ReadArchive reported, so a short read shows
// beside its time.
struct ProgramRun {
    BenchSample sample;
    int recordsRead = 0;
};

Task<ProgramRun> ReadThroughTheProgram(LinkSession& link)
{
    ArchiveStore store;
    QuietReport report;
    const ArchiveReadRequest request { ArchiveKind::Hourly, kRecords, QString::number(kRecords - 1), 0 };
    // The clock starts after the store, report and request exist, so the sample covers only the
    // awaited ReadArchive, and its CPU part counts this thread alone.
    const BenchClock clock;
    const ArchiveReadOutcome outcome = co_await ReadArchive(link, store, request, report);
    co_return ProgramRun { clock.elapsed(), outcome.recordsRead };
}

// Takes the wall and CPU medians separately, so the two figures may come from different rounds;
// with five samples each is the third smallest after sorting, and with an even count it is the
// upper of the two middle values.
BenchSample Median(std::vector<BenchSample> samples)
{
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const BenchSample& sample : samples) {
        wall.push_back(sample.wallSeconds);
        cpu.push_back(sample.cpuSeconds);
    }
    return { middle(wall), middle(cpu) };
}

void PrintRow(
    const char* transport, const BenchSample& program, int recordsRead, const BenchSample& bare, int bareFailures)
{
    // With 1000 records, 0.25 s becomes 250 microseconds per record.
    const auto perRecordUs = [](double seconds) { return seconds * 1e6 / kRecords; };
    // A bare loop that never connected returns a zero sample, and the ratio is then printed as 0
    // instead of dividing by zero.
    const double wallRatio = bare.wallSeconds > 0 ? program.wallSeconds / bare.wallSeconds : 0;
    const double cpuRatio = bare.cpuSeconds > 0 ? program.cpuSeconds / bare.cpuSeconds : 0;
    std::printf("%-6s %10.1f %10.1f %10.1f %10.1f %8.2fx %8.2fx   read %d/%d, bare failures %d\n", transport,
        perRecordUs(program.wallSeconds), perRecordUs(program.cpuSeconds), perRecordUs(bare.wallSeconds),
        perRecordUs(bare.cpuSeconds), wallRatio, cpuRatio, recordsRead, kRecords, bareFailures);
}

Task<int> RunBench(const SimulatorThread& simulator, bool tcp, bool pty)
{
    // The dispatcher's class name is printed so the table shows which event loop the program
    // reading ran on.
    std::printf("%d hourly records, Delay 0; microseconds per record (client thread CPU), median of %d rounds; "
                "event loop %s\n",
        kRecords, kRounds, QAbstractEventDispatcher::instance()->metaObject()->className());
    std::printf(
        "%-6s %10s %10s %10s %10s %9s %9s\n", "", "prog wall", "prog cpu", "bare wall", "bare cpu", "wall x", "cpu x");
    if (tcp) {
        std::vector<BenchSample> program;
        std::vector<BenchSample> bare;
        int recordsRead = 0;
        int failures = 0;
        for (int round = 0; round < kRounds; ++round) {
            // A fresh session each round is closed before the bare loop runs, so the two take
            // turns on the simulator and meet the same machine load.
            LinkSession link;
            link.connectTcp(QStringLiteral("127.0.0.1"), simulator.tcpPort());
            // A truthy result from the connection means it failed, and the whole bench then ends
            // with 1.
            if (const auto failure = co_await link.connection()) {
                std::fprintf(stderr, "no TCP connection to the simulated instrument\n");
                co_return 1;
            }
            TraceMark(QStringLiteral("mirat-bench begin tcp prog"));
            const ProgramRun run = co_await ReadThroughTheProgram(link);
            TraceMark(QStringLiteral("mirat-bench end tcp prog %1").arg(run.recordsRead));
            link.closeTcp();
            program.push_back(run.sample);
            // The first round replaces the 0 start with kRecords, so rounds reading 1000, 998 and
            // 1000 records print 998.
            recordsRead = std::min(recordsRead == 0 ? kRecords : recordsRead, run.recordsRead);
            int roundFailures = 0;
            bare.push_back(BareTcpLoop(simulator.tcpPort(), kRecords, roundFailures));
            failures += roundFailures;
        }
        PrintRow("tcp", Median(program), recordsRead, Median(bare), failures);
    }
    if (pty) {
        std::vector<BenchSample> program;
        std::vector<BenchSample> bare;
        int recordsRead = 0;
        int failures = 0;
        for (int round = 0; round < kRounds; ++round) {
            LinkSession link;
            // Address 1, the same address that begins every bare serial frame.
            link.setSerialAddress(1);
            // A truthy result from OpenSerialPort is taken as failure, and the bench ends with 1.
            if (OpenSerialPort(link, simulator.ptyPath())) {
                std::fprintf(stderr, "the pseudo-terminal did not open\n");
                co_return 1;
            }
            TraceMark(QStringLiteral("mirat-bench begin pty prog"));
            const ProgramRun run = co_await ReadThroughTheProgram(link);
            TraceMark(QStringLiteral("mirat-bench end pty prog %1").arg(run.recordsRead));
            link.closeSerial();
            program.push_back(run.sample);
            recordsRead = std::min(recordsRead == 0 ? kRecords : recordsRead, run.recordsRead);
            int roundFailures = 0;
            bare.push_back(BareSerialLoop(simulator.ptyPath(), kRecords, roundFailures));
            failures += roundFailures;
        }
        PrintRow("pty", Median(program), recordsRead, Median(bare), failures);
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The event loop mirat-read runs on (see its main).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // With no arguments both transports run; otherwise only the ones named as tcp or pty run.
    const bool tcp = arguments.isEmpty() || arguments.contains(QStringLiteral("tcp"));
    const bool pty = arguments.isEmpty() || arguments.contains(QStringLiteral("pty"));
    // The simulator is given kRecords, the same count that both readings request.
    SimulatorThread simulator(kRecords);
    if (!simulator.started()) {
        std::fprintf(stderr, "the simulated instrument did not start\n");
        return 1;
    }
    int exitCode = 0;
    // Start runs the coroutine, and its callback stores the code and leaves the event loop, so
    // main returns RunBench's result once exec returns.
    Start(RunBench(simulator, tcp, pty), [&](int code) {
        exitCode = code;
        QCoreApplication::exit(code);
    });
    app.exec();
    return exitCode;
}
