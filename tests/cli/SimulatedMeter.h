// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveRecord.h"
#include "common/StillInstrument.h"
#include "archive/ArchiveReportFile.h"
#include "archive/ArchiveStore.h"
#include "sim/BuiltInInstrument.h"
#include "sim/Instrument.h"
#include "sim/RegisterMap.h"
#include "sim/Simulator.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace clitest {

// How mirat-read reaches the simulated meter.
// Behind a gateway (units 3 and 7), the meter at unit 7 is the one read:
// by the unit identifier over Modbus TCP, by its address over RTU over TCP.
enum class Route { Tcp, Pty, PtyThroughModem, TcpGateway, RtuOverTcp, RtuOverTcpGateway };

inline const char* RouteName(Route route)
{
    switch (route) {
    case Route::Tcp:
        return "Tcp";
    case Route::Pty:
        return "PseudoTerminal";
    case Route::PtyThroughModem:
        return "PseudoTerminalThroughModem";
    case Route::TcpGateway:
        return "TcpGatewayUnitId";
    case Route::RtuOverTcp:
        return "RtuOverTcp";
    case Route::RtuOverTcpGateway:
        return "RtuOverTcpGateway";
    }
    return "Unknown";
}

inline constexpr quint8 kSimAddress = 7;
inline constexpr int kHourlyRecords = 30;
inline constexpr int kShortModemGuardMs = 60;

// The built-in instrument at a fixed time, standing still, with a short hourly
// archive so a whole reading stays quick on the serial line.
inline sim::Scenario StillScenario()
{
    sim::Scenario scenario = StillBuiltInScenario(QDateTime(QDate(2014, 3, 5), QTime(7, 8, 9), Qt::UTC));
    auto& hourly = scenario.instrument.archive(sim::ArchiveKind::Hourly);
    hourly.erase(hourly.begin(), hourly.end() - kHourlyRecords);
    return scenario;
}

inline bool BehindGateway(Route route)
{
    return route == Route::TcpGateway || route == Route::RtuOverTcpGateway;
}

inline sim::Scenario WithGateway(sim::Scenario scenario, Route route)
{
    if (BehindGateway(route)) scenario.gatewayUnits = { 3, kSimAddress };
    return scenario;
}

// A simulated meter on one route, and the connection options that reach it.
class SimulatedMeter {
public:
    // Through the modem, the hang-up's guard times are short unless `realModemGuard`.
    SimulatedMeter(Route route, sim::Scenario scenario = StillScenario(), bool realModemGuard = false)
        : sim_(std::make_unique<sim::Simulator>(WithGateway(std::move(scenario), route)))
        , target_(BehindGateway(route) ? 1 : 0)
    {
        if (route == Route::TcpGateway) {
            const quint16 port = sim_->startTcp();
            if (port != 0)
                args_ = { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--unit"),
                    QString::number(kSimAddress) };
            return;
        }
        if (route == Route::RtuOverTcp || route == Route::RtuOverTcpGateway) {
            const quint16 port = sim_->startRtuOverTcp();
            if (port == 0) return;
            if (route == Route::RtuOverTcp) sim_->instrument().setNetworkAddress(kSimAddress);
            args_ = { QStringLiteral("--rtu-tcp"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--address"),
                QString::number(kSimAddress), QStringLiteral("--delay"), QStringLiteral("0") };
            return;
        }
        if (route == Route::Tcp) {
            const quint16 port = sim_->startTcp();
            if (port != 0) args_ = { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port) };
            return;
        }
        const QString device = sim_->startRtuOnPty(kSimAddress, route == Route::PtyThroughModem);
        if (device.isEmpty()) return;
        sim_->instrument().setNetworkAddress(kSimAddress);
        args_ = { QStringLiteral("--serial"), device, QStringLiteral("--address"), QString::number(kSimAddress),
            QStringLiteral("--delay"), QStringLiteral("0") };
        if (route != Route::PtyThroughModem) return;
        args_ << QStringLiteral("--modem") << QStringLiteral("5551234");
        if (realModemGuard) return;
        sim_->modemSettings().guardTimeMs = kShortModemGuardMs / 2;
        args_ << QStringLiteral("--modem-guard-ms") << QString::number(kShortModemGuardMs);
    }

    bool isValid() const { return !args_.isEmpty(); }
    const QStringList& connectionArgs() const { return args_; }
    sim::Simulator& sim() { return *sim_; }
    // The meter the connection options reach.
    sim::Instrument& instrument() { return sim_->instrument(target_); }
    int targetIndex() const { return target_; }

private:
    std::unique_ptr<sim::Simulator> sim_;
    int target_ = 0;
    QStringList args_;
};

// Registers as the instrument sends them, high byte first.
inline QByteArray RegisterBytes(const std::vector<std::uint16_t>& registers)
{
    QByteArray bytes;
    for (const std::uint16_t value : registers)
        bytes.append(char(value >> 8)).append(char(value & 0xFF));
    return bytes;
}

inline std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

inline ::ArchiveKind ReaderKind(sim::ArchiveKind kind)
{
    switch (kind) {
    case sim::ArchiveKind::Hourly:
        return ::ArchiveKind::Hourly;
    case sim::ArchiveKind::Daily:
        return ::ArchiveKind::Daily;
    case sim::ArchiveKind::Monthly:
        return ::ArchiveKind::Monthly;
    }
    return ::ArchiveKind::Hourly;
}

// The report the window's writer makes of the simulator's records first .. first + count - 1.
inline QByteArray ExpectedArchiveReport(sim::Instrument& instrument, sim::ArchiveKind kind, int first, int count,
    const ArchiveReportSettings& settings, const QString& directory)
{
    auto store = std::make_unique<ArchiveStore>();
    for (int index = first; index < first + count; ++index) {
        const auto record = instrument.record(kind, index);
        if (!record) return {};
        store->put(index, DecodeArchiveRecord(*record));
    }
    const ArchiveReportResult written = WriteArchiveReport(ReaderKind(kind), *store, first, count, settings, directory);
    QFile file(written.filePath);
    if (!written.saved() || !file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A scheduler's job: no display, no platform plugin, the C locale unless a test sets another.
inline QProcessEnvironment JobEnvironment(const QString& locale = QStringLiteral("C"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LC_NUMERIC", "LANGUAGE" })
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return environment;
}

struct ReaderRun {
    int code = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;
};

// The program under test; MIRAT_READ_UNDER_TEST runs these tests against
// another build of it (an older one, to see a mended fault come back).
inline QString ReaderProgram()
{
    return qEnvironmentVariable("MIRAT_READ_UNDER_TEST", QStringLiteral(MIRAT_READ_PROGRAM));
}

// mirat-read as its own process. The simulators live on this thread's event
// loop, so the wait keeps the loop running instead of blocking it.
// `whileRunning` is called as the process runs, until it returns true;
// `beforeStart` may set the process up (its limits, its input).
inline ReaderRun RunReader(const QStringList& arguments, const QString& locale = QStringLiteral("C"),
    const std::function<bool(QProcess&)>& whileRunning = {}, const std::function<void(QProcess&)>& beforeStart = {},
    bool mayEndBySignal = false)
{
    QProcess process;
    process.setProcessEnvironment(JobEnvironment(locale));
    if (beforeStart) beforeStart(process);
    QElapsedTimer elapsed;
    elapsed.start();
    process.start(ReaderProgram(), arguments);
    ReaderRun run;
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "mirat-read did not start";
        return run;
    }
    bool hookDone = !whileRunning;
    const bool ended = QTest::qWaitFor(
        [&] {
            if (!hookDone) hookDone = whileRunning(process);
            return process.state() == QProcess::NotRunning;
        },
        90000);
    run.elapsedMs = elapsed.elapsed();
    if (!ended) {
        ADD_FAILURE() << "mirat-read did not end";
        process.kill();
        process.waitForFinished();
    }
    if (!mayEndBySignal) {
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    }
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline QStringList Lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace clitest
