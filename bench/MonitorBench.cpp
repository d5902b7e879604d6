// The archive reading over Modbus TCP and a pseudo-terminal with the traffic
// monitor open against the same reading with it closed: the monitor must add
// nothing measurable to an exchange. Not a test; run it with
// scripts/bench.sh monitor.

#include "BenchClock.h"
#include "SimulatorThread.h"

#include "app/SerialPortSetup.h"
#include "archive/ArchiveReader.h"
#include "link/LinkSession.h"
#include "ui/TrafficMonitor.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRecords = 1000;
constexpr int kRounds = 5; // closed and open take turns; the median of each counts

class QuietReport : public ArchiveReadingReport {
public:
    void status(const QString&) override { }
    void message(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void readingStarted() override { }
    void progress(int, int) override { }
    bool abortRequested() override { return false; }
    void readingEnded() override { }
};

double MedianCpu(std::vector<BenchSample> samples)
{
    std::sort(samples.begin(), samples.end(),
        [](const BenchSample& a, const BenchSample& b) { return a.cpuSeconds < b.cpuSeconds; });
    return samples[samples.size() / 2].cpuSeconds;
}

// One reading; the monitor watches it when given. The CPU counted is the
// reading thread's, which is the monitor's too: its list runs on it.
Task<BenchSample> ReadOnce(LinkSession& link, TrafficMonitor* monitor)
{
    if (monitor) {
        monitor->watch(link);
        monitor->show();
    }
    ArchiveStore store;
    QuietReport report;
    const ArchiveReadRequest request { ArchiveKind::Hourly, kRecords, QString::number(kRecords - 1), 0 };
    const BenchClock clock;
    co_await ReadArchive(link, store, request, report);
    // The list takes the last frames in at its next view update: that is its work too.
    PauseTimer settle;
    co_await settle.wait(2 * TrafficMonitor::kViewUpdateIntervalMs);
    const BenchSample sample = clock.elapsed();
    if (monitor) monitor->close();
    co_return sample;
}

Task<bool> Connect(LinkSession& link, const SimulatorThread& simulator, bool tcp)
{
    if (tcp) {
        link.connectTcp(QStringLiteral("127.0.0.1"), simulator.tcpPort());
        co_return !(co_await link.connection());
    }
    link.setSerialAddress(1);
    co_return !OpenSerialPort(link, simulator.ptyPath());
}

Task<int> RunBench(const SimulatorThread& simulator)
{
    std::printf("%d hourly records, microseconds of CPU per record (reading thread), median of %d rounds\n",
        kRecords, kRounds);
    std::printf("%-6s %14s %14s %9s\n", "", "monitor closed", "monitor open", "open x");
    for (const bool tcp : { true, false }) {
        std::vector<BenchSample> closed;
        std::vector<BenchSample> open;
        for (int round = 0; round < kRounds; ++round) {
            for (const bool withMonitor : { false, true }) {
                LinkSession link;
                if (!co_await Connect(link, simulator, tcp)) {
                    std::fprintf(stderr, "the simulated instrument did not answer\n");
                    co_return 1;
                }
                TrafficMonitor monitor;
                const BenchSample sample = co_await ReadOnce(link, withMonitor ? &monitor : nullptr);
                (withMonitor ? open : closed).push_back(sample);
            }
        }
        const double closedCpu = MedianCpu(closed);
        const double openCpu = MedianCpu(open);
        std::printf("%-6s %14.1f %14.1f %8.2fx\n", tcp ? "tcp" : "pty", closedCpu * 1e6 / kRecords,
            openCpu * 1e6 / kRecords, closedCpu > 0 ? openCpu / closedCpu : 0);
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the monitor closes after each reading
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
