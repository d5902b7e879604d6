// SPDX-License-Identifier: GPL-3.0-or-later
// The archive reading over Modbus TCP and a pseudo-terminal with the traffic
// monitor listening, open on an empty list and open on a list of earlier
// frames, against the same reading with it closed: the monitor must add
// nothing measurable to an exchange. Not a test; run it with
// scripts/bench.sh monitor.

#include "BenchClock.h"
#include "QuietReport.h"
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
constexpr int kRounds = 9; // closed and open take turns; the median of each counts (five left it to the machine's noise)

double MedianCpu(std::vector<BenchSample> samples)
{
    std::sort(samples.begin(), samples.end(),
        [](const BenchSample& a, const BenchSample& b) { return a.cpuSeconds < b.cpuSeconds; });
    return samples[samples.size() / 2].cpuSeconds;
}

enum class Monitor { Closed, Listening, Fresh, Holding };
constexpr int kModes = 4;

bool Shown(Monitor mode)
{
    return mode == Monitor::Fresh || mode == Monitor::Holding;
}

// One reading; the monitor watches it unless closed. The CPU counted is the
// reading thread's, which is the monitor's too: its list runs on it.
// Listening takes every frame as the open window does but paints nothing, so
// it shows what the monitor costs each exchange apart from drawing its list.
// Fresh is a window just opened on an empty list: the reading's frames are the
// first to outgrow it, and its scroll bar's coming narrows the list, which Qt
// paints twice more (the header, and the columns once the last one has
// stretched to its new width), once in the window's life. Holding is a window
// that already holds more frames than it shows, as after any earlier reading.
Task<BenchSample> ReadOnce(LinkSession& link, TrafficMonitor& monitor, Monitor mode)
{
    if (Shown(mode)) {
        // Open and painted before the reading starts, as an operator has it open: its first paint is not the
        // exchange's cost.
        monitor.watch(link);
        monitor.show();
        PauseTimer painted;
        co_await painted.wait(300);
        if (mode == Monitor::Holding) {
            ArchiveStore earlierStore;
            QuietReport earlierReport;
            const ArchiveReadRequest earlier { ArchiveKind::Hourly, 40, QString::number(39), 0 };
            co_await ReadArchive(link, earlierStore, earlier, earlierReport);
            co_await painted.wait(300);
        }
    } else if (mode == Monitor::Listening) {
        monitor.watch(link);
        link.attachObserver(&monitor);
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
    if (Shown(mode)) monitor.close();
    if (mode == Monitor::Listening) link.detachObserver(&monitor);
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
    std::printf("%-6s %8s %10s %12s %8s %12s %8s %12s\n", "", "closed", "listening", "listening x", "fresh",
        "fresh x", "holding", "holding x");
    for (const bool tcp : { true, false }) {
        std::vector<BenchSample> samples[kModes];
        for (int round = 0; round < kRounds; ++round) {
            for (const Monitor mode : { Monitor::Closed, Monitor::Listening, Monitor::Fresh, Monitor::Holding }) {
                LinkSession link;
                if (!co_await Connect(link, simulator, tcp)) {
                    std::fprintf(stderr, "the simulated instrument did not answer\n");
                    co_return 1;
                }
                TrafficMonitor monitor;
                samples[static_cast<int>(mode)].push_back(co_await ReadOnce(link, monitor, mode));
            }
        }
        const double closed = MedianCpu(samples[0]);
        const auto perRecord = [](double seconds) { return seconds * 1e6 / kRecords; };
        std::printf("%-6s %8.1f", tcp ? "tcp" : "pty", perRecord(closed));
        for (int mode = 1; mode < kModes; ++mode) {
            const double cpu = MedianCpu(samples[mode]);
            std::printf(" %*.1f %11.2fx", mode == 1 ? 10 : 8, perRecord(cpu), closed > 0 ? cpu / closed : 0);
        }
        std::printf("\n");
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
