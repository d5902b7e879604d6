// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatorThread.h"

#include "sim/BuiltInInstrument.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

#include <QEventLoop>

#include <future>

namespace {

// The built-in instrument, stopped, with its hourly archive carried on hour by
// hour to `records`.
sim::Scenario StillScenario(int records)
{
    // Live data and the clock are turned off so the archive stays the same between readings.
    sim::Scenario scenario = sim::BuiltInScenario();
    scenario.instrument = sim::BuiltInInstrument(QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC));
    scenario.instrument.liveData = false;
    scenario.instrument.clockRunning = false;
    auto& hourly = scenario.instrument.archive(sim::ArchiveKind::Hourly);
    // Each added record is the last one, one hour on (wrapping at 24), with 1250 more forward
    // total and 3600 more seconds of work time.
    while (static_cast<int>(hourly.size()) < records) {
        sim::ArchiveEntry next = sim::ArchiveEntry::decode(hourly.back());
        next.hour = static_cast<std::uint8_t>((next.hour + 1) % 24);
        next.forwardTotal += 1250;
        next.workTimeSeconds += 3600;
        hourly.push_back(next.encode());
    }
    // This also trims a built-in archive that already held more than `records`.
    hourly.resize(static_cast<std::size_t>(records));
    return scenario;
}

} // namespace

SimulatorThread::SimulatorThread(int hourlyRecords)
{
    // The constructor blocks on get() until the thread has started both endpoints, so `ready`
    // outlives its use by reference.
    std::promise<std::pair<quint16, QString>> ready;
    auto endpoints = ready.get_future();
    thread_.reset(QThread::create([hourlyRecords, &ready] {
        // The simulator is made on the new thread, so its sockets live on that thread's event
        // loop.
        sim::Simulator simulator(StillScenario(hourlyRecords));
        const quint16 port = simulator.startTcp();
        const QString path = simulator.startRtuOnPty(1, false);
        ready.set_value({ port, path });
        QEventLoop loop;
        loop.exec(); // until the thread is told to quit
        simulator.stop();
    }));
    thread_->start();
    const auto [port, path] = endpoints.get();
    port_ = port;
    ptyPath_ = path;
}

SimulatorThread::~SimulatorThread()
{
    // quit() ends the thread's event loop, and wait() joins the thread before the unique_ptr
    // deletes the QThread.
    thread_->quit();
    thread_->wait();
}
