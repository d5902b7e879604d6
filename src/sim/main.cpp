// mirat-sim: the simulated flow meter as a program of its own.

#include "sim/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = { -1, -1 };

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

// Ctrl-C, kill and the end of the parent all arrive as signals; a handler may only write
// a byte, so the event loop learns of them through this pipe and quits in order.
bool QuitOnStopSignals(QCoreApplication& app)
{
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        while (::read(gSignalPipe[0], &byte, 1) > 0) { }
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) // the parent ended before the request took hold
        OnStopSignal(SIGTERM);
    return true;
}

void Print(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

int Fail(const QString& message)
{
    std::fprintf(stderr, "mirat-sim: %s\n", qPrintable(message));
    return 2;
}

bool ToInt(const QString& text, int min, int max, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok, 0);
    return ok && *value >= min && *value <= max;
}

struct FaultOption {
    const char* name;
    const char* help;
    int sim::FaultPlan::*field;
};

const FaultOption kFaultOptions[] = {
    { "corrupt-crc-every", "Corrupt the CRC of every Nth RTU reply.", &sim::FaultPlan::corruptCrcEvery },
    { "drop-every", "Send no reply to every Nth request.", &sim::FaultPlan::dropEvery },
    { "delay-ms", "Delay every reply by N ms.", &sim::FaultPlan::replyDelayMs },
    { "split-pause-ms", "Send each TCP reply in two parts, N ms apart.", &sim::FaultPlan::tcpSplitPauseMs },
    { "wrong-tid-every", "Wrong transaction identifier in every Nth TCP reply.",
        &sim::FaultPlan::wrongTransactionIdEvery },
    { "wrong-unit-every", "Wrong unit identifier in every Nth TCP reply.", &sim::FaultPlan::wrongUnitIdEvery },
    { "wrong-length-every", "Wrong length field in every Nth TCP reply.", &sim::FaultPlan::wrongLengthEvery },
    { "close-after", "Close a TCP connection after replying to N requests.", &sim::FaultPlan::closeAfterRequests },
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirat-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated flow meter: Modbus TCP and Modbus RTU (optionally behind a dial-up modem) with the instrument's "
        "registers, archives and clock. Without --tcp, --rtu-pty or --rtu-device it listens on 127.0.0.1:1502."));
    parser.addHelpOption();
    const QCommandLineOption tcp(QStringLiteral("tcp"),
        QStringLiteral("Modbus TCP on [address:]port (0: any free port)."), QStringLiteral("[addr:]port"));
    const QCommandLineOption rtuPty(
        QStringLiteral("rtu-pty"), QStringLiteral("Modbus RTU on a new pseudo-terminal; prints its path."));
    const QCommandLineOption rtuDevice(
        QStringLiteral("rtu-device"), QStringLiteral("Modbus RTU on a serial device."), QStringLiteral("name"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Baud rate of --rtu-device (default 9600)."),
        QStringLiteral("n"), QStringLiteral("9600"));
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("RTU network address (default 1)."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption gap(QStringLiteral("gap-ms"),
        QStringLiteral("Silence that ends an RTU frame of unknown length (default 10)."), QStringLiteral("ms"));
    const QCommandLineOption modem(
        QStringLiteral("modem"), QStringLiteral("Put a dial-up AT modem in front of the RTU line."));
    const QCommandLineOption modemAnswer(QStringLiteral("modem-answer"),
        QStringLiteral("The modem's answer to ATD: CONNECT 9600 (default), NO CARRIER, BUSY, NO DIALTONE, ERROR, or "
                       "none for silence."),
        QStringLiteral("text"));
    const QCommandLineOption modemNoEcho(
        QStringLiteral("modem-no-echo"), QStringLiteral("The modem does not echo the dial command."));
    const QCommandLineOption modemGuard(QStringLiteral("modem-guard-ms"),
        QStringLiteral("Guard time around the +++ escape (default 500)."), QStringLiteral("ms"));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
        QStringLiteral("Load the instrument from a JSON scenario."), QStringLiteral("file"));
    const QCommandLineOption exception(QStringLiteral("exception"),
        QStringLiteral("Answer every request of function F with exception CODE (default 4)."),
        QStringLiteral("F[:CODE]"));
    parser.addOptions({ tcp, rtuPty, rtuDevice, baud, address, gap, modem, modemAnswer, modemNoEcho, modemGuard,
        scenario, exception });
    QList<QCommandLineOption> faultOptions;
    for (const FaultOption& fault : kFaultOptions) {
        faultOptions.append(
            QCommandLineOption(QLatin1String(fault.name), QLatin1String(fault.help), QStringLiteral("n")));
        parser.addOption(faultOptions.back());
    }
    parser.process(app);

    sim::Scenario setup = sim::BuiltInScenario();
    if (parser.isSet(scenario)) {
        QString error;
        auto loaded = sim::LoadScenario(parser.value(scenario), &error);
        if (!loaded) return Fail(error);
        setup = std::move(*loaded);
    }
    for (std::size_t i = 0; i < std::size(kFaultOptions); ++i) {
        if (!parser.isSet(faultOptions[static_cast<qsizetype>(i)])) continue;
        if (!ToInt(parser.value(faultOptions[static_cast<qsizetype>(i)]), 0, 1 << 30,
                &(setup.faults.*kFaultOptions[i].field)))
            return Fail(QStringLiteral("--%1 needs a number").arg(QLatin1String(kFaultOptions[i].name)));
    }
    if (parser.isSet(exception)) {
        const QStringList parts = parser.value(exception).split(QLatin1Char(':'));
        int function = 0;
        int code = 4;
        if (parts.size() > 2 || !ToInt(parts[0], 0, 255, &function)
            || (parts.size() == 2 && !ToInt(parts[1], 0, 255, &code)))
            return Fail(QStringLiteral("--exception needs F or F:CODE"));
        setup.faults.exceptionFunction = function;
        setup.faults.exceptionCode = static_cast<std::uint8_t>(code);
    }
    if (parser.isSet(gap) && !ToInt(parser.value(gap), 1, 60'000, &setup.silenceGapMs))
        return Fail(QStringLiteral("--gap-ms needs a number"));
    if (parser.isSet(modemAnswer)) {
        const QString answer = parser.value(modemAnswer);
        setup.modem.dialAnswer = answer.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ? QString() : answer;
    }
    if (parser.isSet(modemNoEcho)) setup.modem.echoDialCommand = false;
    if (parser.isSet(modemGuard) && !ToInt(parser.value(modemGuard), 0, 60'000, &setup.modem.guardTimeMs))
        return Fail(QStringLiteral("--modem-guard-ms needs a number"));
    int networkAddress = 1;
    if (!ToInt(parser.value(address), 0, 255, &networkAddress))
        return Fail(QStringLiteral("--address needs a number from 0 to 255"));
    int baudRate = 9600;
    if (!ToInt(parser.value(baud), 1, 4'000'000, &baudRate)) return Fail(QStringLiteral("--baud needs a number"));

    if (!QuitOnStopSignals(app)) return Fail(QStringLiteral("cannot watch for signals"));

    sim::Simulator simulator(std::move(setup));
    const bool anyTransport = parser.isSet(tcp) || parser.isSet(rtuPty) || parser.isSet(rtuDevice);
    if (parser.isSet(tcp) || !anyTransport) {
        const QString endpoint = parser.isSet(tcp) ? parser.value(tcp) : QStringLiteral("1502");
        const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
        QHostAddress host(QHostAddress::LocalHost);
        if (colon >= 0 && !host.setAddress(endpoint.left(colon)))
            return Fail(QStringLiteral("--tcp: not an address: ") + endpoint.left(colon));
        int port = 0;
        if (!ToInt(endpoint.mid(colon + 1), 0, 65535, &port))
            return Fail(QStringLiteral("--tcp: not a port: ") + endpoint.mid(colon + 1));
        const quint16 bound = simulator.startTcp(host, static_cast<quint16>(port));
        if (bound == 0) return Fail(QStringLiteral("TCP: ") + simulator.errorString());
        Print(QStringLiteral("TCP %1:%2").arg(host.toString()).arg(bound));
    }
    const bool withModem = parser.isSet(modem);
    if (parser.isSet(rtuPty)) {
        const QString path = simulator.startRtuOnPty(static_cast<quint8>(networkAddress), withModem);
        if (path.isEmpty()) return Fail(QStringLiteral("pseudo-terminal: ") + simulator.errorString());
        Print(QStringLiteral("PTY %1").arg(path));
    } else if (parser.isSet(rtuDevice)) {
        if (!simulator.startRtuOnDevice(
                parser.value(rtuDevice), baudRate, static_cast<quint8>(networkAddress), withModem))
            return Fail(simulator.errorString());
        Print(QStringLiteral("DEVICE %1").arg(parser.value(rtuDevice)));
    }

    const int result = app.exec();
    simulator.stop();
    Print(QStringLiteral("stopped"));
    return result;
}
