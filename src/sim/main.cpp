// SPDX-License-Identifier: GPL-3.0-or-later
// mirat-sim: the simulated flow meter as a program of its own.

#include "sim/Instrument.h"
#include "sim/SilentSpellText.h"
#include "sim/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Self-pipe between the signal handlers and the event loop: the handlers write into end 1 and a
// QSocketNotifier watches end 0. Both stay -1 until WatchSignals creates the pipe.
int gSignalPipe[2] = { -1, -1 };
// One byte per signal tells the reader what was asked. The reader treats kStatsByte as a request
// for counts and any other byte as a stop.
constexpr char kStopByte = 'q';
constexpr char kStatsByte = 's';

// Runs inside a signal handler, so it does nothing but write(2), which may be called there. The
// result is discarded because a handler has no way to act on it. WatchSignals also calls this
// directly to ask for a stop outside any signal.
void OnStopSignal(int)
{
    const char byte = kStopByte;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

// The same as OnStopSignal, but it queues a request for the counts instead of a stop.
void OnStatsSignal(int)
{
    const char byte = kStatsByte;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

// Prints one "stats ..." line of the totals over all instruments. It flushes at once so that a
// process reading standard error sees the line as soon as SIGUSR1 asks for it.
void PrintStats(const sim::Simulator& simulator)
{
    std::fprintf(stderr, "stats %s\n", qPrintable(simulator.totalStats().line()));
    std::fflush(stderr);
}

// Ctrl-C, kill and the end of the parent all arrive as signals, and SIGUSR1 asks for the
// counts; a handler may only write a byte, so the event loop learns of them through this pipe.
bool WatchSignals(QCoreApplication& app, const sim::Simulator& simulator)
{
    // O_NONBLOCK lets the drain loop below stop when the pipe is empty instead of blocking the
    // event loop. It also keeps a handler from blocking on a full pipe. O_CLOEXEC keeps both
    // descriptors out of any program started later.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    // The notifier is a child of the application and so lives as long as it does. The lambda keeps
    // `simulator` by reference, so the simulator must outlive the event loop, as it does in main.
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&simulator] {
        char byte;
        bool stop = false;
        // Drains every byte that has queued since the last wake-up. Each stats byte prints its own
        // line, while any number of stop bytes lead to a single quit after the loop.
        while (::read(gSignalPipe[0], &byte, 1) > 0) {
            if (byte == kStatsByte)
                PrintStats(simulator);
            else
                stop = true;
        }
        if (stop) QCoreApplication::quit();
    });
    // Value-initialised, so the flags and the unused fields start at zero before the chosen ones
    // are set.
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    // SIGINT, SIGTERM and SIGHUP all mean stop; SIGUSR1 below shares the same mask and flags but
    // gets the stats handler.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = OnStatsSignal;
    sigaction(SIGUSR1, &action, nullptr);
    // The parent is recorded before asking the kernel for SIGTERM at its death. If it already died
    // in between, this process has been given another parent, so getppid differs and the stop is
    // queued by hand. The event loop then quits as soon as it runs.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) // the parent ended before the request took hold
        OnStopSignal(SIGTERM);
    return true;
}

// A fleet holds two descriptors a meter (its listener and a client's connection).
void RaiseDescriptorLimit()
{
    // Raises the soft limit on open descriptors to the hard limit. It does nothing when the limits
    // cannot be read or the soft limit is already there, and a failing setrlimit is ignored. With
    // two descriptors a meter, a soft limit of 1024 would run out near 500 meters.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Flushes after every line, because standard output into a pipe is fully buffered and a parent
// process waits for lines such as READY.
void Print(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Returns the exit status 2 for main to hand straight back to the shell.
int Fail(const QString& message)
{
    std::fprintf(stderr, "mirat-sim: %s\n", qPrintable(message));
    return 2;
}

// Base 0 follows the C prefixes, so "0x10" reads as 16 and "010" as 8. The target is written even
// when the range check then fails.
bool ToInt(const QString& text, int min, int max, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok, 0);
    return ok && *value >= min && *value <= max;
}

bool ToEndpoint(const QString& text, QHostAddress* host, quint16* port)
{
    // Splits at the last colon so that an IPv6 host keeps its own colons: "::1:1502" gives host
    // ::1 and port 1502. Text without a colon, such as "1502", leaves the host at localhost and
    // reads all of the text as the port.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    *host = QHostAddress(QHostAddress::LocalHost);
    if (colon >= 0 && !host->setAddress(text.left(colon))) return false;
    int number = 0;
    if (!ToInt(text.mid(colon + 1), 0, 65535, &number)) return false;
    *port = static_cast<quint16>(number);
    return true;
}

// A pointer to a FaultPlan member lets one table both declare the command-line options and say
// which field each one fills.
struct FaultOption {
    const char* name;
    const char* help;
    int sim::FaultPlan::*field;
};

// Each entry becomes an option taking n, read as 0 to 2^30 into its field in table order.
// --delay-ms and --latency-ms share replyDelayMs, so when both are given the later entry,
// --latency-ms, wins.
const FaultOption kFaultOptions[] = {
    { "corrupt-crc-every", "Corrupt the CRC of every Nth RTU reply.", &sim::FaultPlan::corruptCrcEvery },
    { "drop-every", "Send no reply to every Nth request.", &sim::FaultPlan::dropEvery },
    { "delay-ms", "Delay every reply by N ms.", &sim::FaultPlan::replyDelayMs },
    { "latency-ms", "The same as --delay-ms: every reply N ms after its request, each connection on its own.",
        &sim::FaultPlan::replyDelayMs },
    { "late-every", "Send every Nth reply --late-ms later still (it does go, late).", &sim::FaultPlan::lateEvery },
    { "late-ms", "How late a late reply is, in ms (meant to be past the client's time-out).", &sim::FaultPlan::lateMs },
    { "split-pause-ms",
        "Send each TCP reply in two parts, N ms apart (with --split-every: every Nth reply, TCP and RTU).",
        &sim::FaultPlan::tcpSplitPauseMs },
    { "split-every", "Split only every Nth reply, on TCP and RTU alike, with the pause of --split-pause-ms.",
        &sim::FaultPlan::splitEvery },
    { "split-at", "The first part of a split reply is N bytes (default: half the frame, inside the PDU).",
        &sim::FaultPlan::splitAt },
    { "interleave-splits",
        "1: a split TCP reply's tail goes after the reply to the next request (the head of one reply, all of the "
        "next, then the rest of the first).",
        &sim::FaultPlan::interleaveSplits },
    { "wrong-tid-every", "Wrong transaction identifier in every Nth TCP reply.",
        &sim::FaultPlan::wrongTransactionIdEvery },
    { "wrong-unit-every", "Wrong unit identifier in every Nth TCP reply.", &sim::FaultPlan::wrongUnitIdEvery },
    { "wrong-length-every", "Wrong length field in every Nth TCP reply.", &sim::FaultPlan::wrongLengthEvery },
    { "close-after", "Close a TCP connection after replying to N requests.", &sim::FaultPlan::closeAfterRequests },
};

// A name's position here is its index into archiveCapacity and into the --<kind>-records options
// built from this list.
const char* const kKindNames[sim::kArchiveKindCount] = { "hourly", "daily", "monthly" };

// "C" for every archive, or "hourly=C,daily=D,monthly=M" for some.
bool ToCapacities(const QString& text, std::array<int, sim::kArchiveKindCount>* capacities)
{
    // A single number is tried first and fills every kind. Otherwise "hourly=100,daily=50" sets
    // only those two, monthly keeps its earlier value, and a name repeated later wins. An item
    // that fails leaves any earlier items already written.
    int all = 0;
    if (ToInt(text, 1, sim::kMaxArchiveCapacity, &all)) {
        capacities->fill(all);
        return true;
    }
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList pair = item.split(QLatin1Char('='));
        // Rejects an item with no "=" or with more than one, such as "hourly" or "a=b=c".
        if (pair.size() != 2) return false;
        const auto* name = std::find_if(std::begin(kKindNames), std::end(kKindNames),
            [&](const char* kind) { return pair[0].trimmed() == QLatin1String(kind); });
        if (name == std::end(kKindNames)
            || !ToInt(pair[1].trimmed(), 1, sim::kMaxArchiveCapacity,
                &(*capacities)[static_cast<std::size_t>(name - std::begin(kKindNames))]))
            return false;
    }
    return true;
}

// Printed by --help; it doubles as the reference for the output lines and fault options that main
// below produces.
const char* const kDescription
    = R"(A simulated flow meter: Modbus TCP, Modbus RTU (optionally behind a dial-up modem) and RTU over TCP,
with the instrument's registers, archives and clock. Without --tcp, --rtu-tcp, --rtu-pty or
--rtu-device it listens on 127.0.0.1:1502.

Standard output, one line each: "TCP <address>:<port>", "RTU-TCP <address>:<port>", "PTY <path>" or
"DEVICE <name>" for the endpoints of a single instrument or gateway; with --meters or --gateway, one
line per instrument, "METER index=<i> serial=<serial> [unit=<unit id>] [tcp=<address>:<port>]
[rtu-tcp=<address>:<port>] [pty=<path>] [device=<name>]"; then "READY" once everything listens, and
"stopped" at the end.

A fleet (--meters N): N instruments on N consecutive ports from the --tcp (and --rtu-tcp) port, or
on N free ports with port 0. Instrument i has serial number 1234 + i (the scenario's + i) and
forward totals 1000 m3 * i above the first's, in its current data and its archives alike.

A gateway (--gateway 1-3,7): several instruments behind one endpoint, each answering only its unit
identifier (Modbus TCP) or network address (RTU); serial numbers count up from the first's in the
order listed. Over Modbus TCP a unit the gateway does not hold gets exception 0x0B and a unit in
--gateway-unavailable exception 0x0A; over RTU an address nobody holds gets silence. A single
instrument answers any unit identifier.

Counts: on exit and on SIGUSR1 one line goes to standard error: "stats requests=<n> replies=<n>
drops=<n> late=<n> splits=<n> wrongTid=<n> wrongUnit=<n> wrongLength=<n> badCrc=<n> exceptions=<n>
overlaps=<n> badFrames=<n> silenced=<n>", summed over all instruments (overlaps: requests that came on an RTU
line while a reply was still owed; badFrames: damaged RTU frames).

Mixed faults (--fault-rate P --seed S): each request meets one fault with probability P, its kind
drawn evenly from drop, late (--late-ms), split across --late-ms, and a wrong transaction identifier
(TCP) or a bad CRC (RTU); late and split only with --late-ms. The same seed gives the same faults
for the same requests. With --degrade-per-minute D the probability is P + D * (minutes since the
start), up to 1: the same seed and the same requests at the same times give the same faults.

Silent meters (--silent 3,7-9:30s+5m): members 3, 7, 8 and 9 (instruments counted from 0 as the
METER lines number them; a single instrument is member 0) read every request from 30 s after the
start for 5 minutes and answer none, as meters whose line is cut: connections are taken and kept,
nothing comes back; afterwards they answer again. Over RTU the same for the instrument on the line.
Requests a silent meter took count as silenced=<n>, not as requests.)";

const char* const kLicenceLines
    = "License GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirat-sim"));
    // MIRAT_VERSION comes from the build as a string literal; --version prints it with the licence
    // lines below.
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRAT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    // Qt's own version option prints the version alone; ours names the licence too.
    const QCommandLineOption version(
        { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("Displays version information."));
    parser.addOption(version);
    const QCommandLineOption tcp(QStringLiteral("tcp"),
        QStringLiteral("Modbus TCP on [address:]port (0: any free port)."), QStringLiteral("[addr:]port"));
    const QCommandLineOption rtuTcp(QStringLiteral("rtu-tcp"),
        QStringLiteral("Modbus RTU frames over a raw TCP socket on [address:]port (0: any free port), as a "
                       "serial-to-Ethernet converter passes them."),
        QStringLiteral("[addr:]port"));
    const QCommandLineOption rtuPty(
        QStringLiteral("rtu-pty"), QStringLiteral("Modbus RTU on a new pseudo-terminal; prints its path."));
    const QCommandLineOption rtuDevice(
        QStringLiteral("rtu-device"), QStringLiteral("Modbus RTU on a serial device."), QStringLiteral("name"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Baud rate of --rtu-device (default 9600)."),
        QStringLiteral("n"), QStringLiteral("9600"));
    const QCommandLineOption address(QStringLiteral("address"),
        QStringLiteral("RTU network address of a single instrument (default 1)."), QStringLiteral("n"),
        QStringLiteral("1"));
    const QCommandLineOption gap(QStringLiteral("gap-ms"),
        QStringLiteral("Silence that ends an RTU frame of unknown length (default 10)."), QStringLiteral("ms"));
    const QCommandLineOption modem(
        QStringLiteral("modem"), QStringLiteral("Put a dial-up AT modem in front of the RTU line."));
    const QCommandLineOption modemAnswer(QStringLiteral("modem-answer"),
        QStringLiteral("The modem's answer to ATD: CONNECT 9600 (default), NO CARRIER, BUSY, NO DIALTONE, ERROR, or "
                       "none for silence."),
        QStringLiteral("text"));
    const QCommandLineOption modemDialMs(QStringLiteral("modem-dial-ms"),
        QStringLiteral("How long the dial takes before the modem answers (default 0); a character meanwhile stops it."),
        QStringLiteral("ms"));
    const QCommandLineOption modemNoEcho(
        QStringLiteral("modem-no-echo"), QStringLiteral("The modem does not echo the dial command."));
    const QCommandLineOption modemGuard(QStringLiteral("modem-guard-ms"),
        QStringLiteral("Guard time around the +++ escape (default 500)."), QStringLiteral("ms"));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
        QStringLiteral("Load the instrument from a JSON scenario."), QStringLiteral("file"));
    const QCommandLineOption exception(QStringLiteral("exception"),
        QStringLiteral("Answer every request of function F with exception CODE (default 4)."),
        QStringLiteral("F[:CODE]"));
    const QCommandLineOption faultRate(QStringLiteral("fault-rate"),
        QStringLiteral("Mixed random faults: the probability (0 to 1) that a request meets one."), QStringLiteral("p"));
    const QCommandLineOption seed(
        QStringLiteral("seed"), QStringLiteral("Seed of the mixed random faults (default 1)."), QStringLiteral("n"));
    const QCommandLineOption degrade(QStringLiteral("degrade-per-minute"),
        QStringLiteral("A line that degrades: --fault-rate grows by P each minute the simulator runs, up to 1."),
        QStringLiteral("p"));
    const QCommandLineOption silent(QStringLiteral("silent"),
        QStringLiteral("Members (instrument indexes from 0, e.g. 3,7-9) read every request and answer none from FROM "
                       "after the start for FOR, e.g. 3,7-9:30s+5m; durations in ms, or with ms, s, m or h. "
                       "Repeatable."),
        QStringLiteral("members:from+for"));
    const QCommandLineOption meters(QStringLiteral("meters"),
        QStringLiteral("Serve a fleet of N instruments (or gateways), each on a TCP port of its own."),
        QStringLiteral("n"));
    const QCommandLineOption gateway(QStringLiteral("gateway"),
        QStringLiteral("A gateway with instruments at these unit identifiers, e.g. 1-3,7."), QStringLiteral("units"));
    const QCommandLineOption gatewayUnavailable(QStringLiteral("gateway-unavailable"),
        QStringLiteral("Units the gateway answers with exception 0x0A (path unavailable), e.g. 3."),
        QStringLiteral("units"));
    const QCommandLineOption growHourly(QStringLiteral("grow-hourly-ms"),
        QStringLiteral("Add a new hourly record to every instrument every N ms, carrying on from its newest record "
                       "(the clock then adds none)."),
        QStringLiteral("n"));
    const QCommandLineOption capacity(QStringLiteral("archive-capacity"),
        QStringLiteral("The most records an archive holds; adding to a full one drops the oldest. C for all, or "
                       "hourly=C,daily=C,monthly=C (default 4000, or more when an archive starts with more)."),
        QStringLiteral("C"));
    // One option per archive kind, --hourly-records, --daily-records and --monthly-records, built
    // in kKindNames order so that recordOptions[k] belongs to kind k.
    QList<QCommandLineOption> recordOptions;
    for (const char* kind : kKindNames)
        recordOptions.append(QCommandLineOption(QStringLiteral("%1-records").arg(QLatin1String(kind)),
            QStringLiteral("Start with N generated %1 records ending now (built-in history).").arg(QLatin1String(kind)),
            QStringLiteral("n")));
    parser.addOptions({ tcp, rtuTcp, rtuPty, rtuDevice, baud, address, gap, modem, modemAnswer, modemDialMs,
        modemNoEcho, modemGuard, scenario, exception, faultRate, seed, degrade, silent, meters, gateway,
        gatewayUnavailable, growHourly, capacity });
    parser.addOptions(recordOptions);
    // Kept in the order of kFaultOptions, so index i of both names the same option when the values
    // are read back after processing.
    QList<QCommandLineOption> faultOptions;
    for (const FaultOption& fault : kFaultOptions) {
        faultOptions.append(
            QCommandLineOption(QLatin1String(fault.name), QLatin1String(fault.help), QStringLiteral("n")));
        parser.addOption(faultOptions.back());
    }
    // process() itself prints help or a parse error and exits, so only valid options reach the
    // code below.
    parser.process(app);
    if (parser.isSet(version)) {
        std::printf("mirat-sim %s\n%s", MIRAT_VERSION, kLicenceLines);
        return 0;
    }

    // The scenario's JSON, with the generated records asked for here put in before it is read.
    QJsonObject root;
    // An unreadable file fails at once. For JSON that is not an object, ParseScenario runs only to
    // produce its message for the error.
    if (parser.isSet(scenario)) {
        QFile file(parser.value(scenario));
        if (!file.open(QIODevice::ReadOnly)) return Fail(file.fileName() + QStringLiteral(": ") + file.errorString());
        const QByteArray json = file.readAll();
        const QJsonDocument document = QJsonDocument::fromJson(json);
        if (!document.isObject()) {
            QString error;
            sim::ParseScenario(json, &error); // says what is wrong with it
            return Fail(error);
        }
        root = document.object();
    }
    // Each requested record count goes into the root's "archiveRecords" object, replacing that
    // kind's key if the file gave one. Without --scenario the root starts as an empty object,
    // which yields the scenario's defaults.
    for (int kind = 0; kind < sim::kArchiveKindCount; ++kind) {
        if (!parser.isSet(recordOptions[kind])) continue;
        int count = 0;
        if (!ToInt(parser.value(recordOptions[kind]), 0, sim::kMaxArchiveCapacity, &count))
            return Fail(QStringLiteral("--%1 needs a number from 0 to %2")
                            .arg(recordOptions[kind].names().front())
                            .arg(sim::kMaxArchiveCapacity));
        QJsonObject counts = root.value(QStringLiteral("archiveRecords")).toObject();
        counts.insert(QLatin1String(kKindNames[kind]), count);
        root.insert(QStringLiteral("archiveRecords"), counts);
    }
    QString scenarioError;
    // Serialising the merged object and parsing it again lets ParseScenario validate the file's
    // values and the command line's record counts together.
    auto parsed = sim::ParseScenario(QJsonDocument(root).toJson(QJsonDocument::Compact), &scenarioError);
    if (!parsed) return Fail(scenarioError);
    sim::Scenario setup = std::move(*parsed);

    // The pointer to member writes each given value straight into its FaultPlan field; an
    // out-of-range value fails with the option's name.
    for (std::size_t i = 0; i < std::size(kFaultOptions); ++i) {
        if (!parser.isSet(faultOptions[static_cast<qsizetype>(i)])) continue;
        if (!ToInt(parser.value(faultOptions[static_cast<qsizetype>(i)]), 0, 1 << 30,
                &(setup.faults.*kFaultOptions[i].field)))
            return Fail(QStringLiteral("--%1 needs a number").arg(QLatin1String(kFaultOptions[i].name)));
    }
    if (parser.isSet(exception)) {
        // "3" answers function 3 with code 4, "3:2" with code 2, while "3:2:1" and non-numbers
        // fail.
        const QStringList parts = parser.value(exception).split(QLatin1Char(':'));
        int function = 0;
        int code = 4;
        if (parts.size() > 2 || !ToInt(parts[0], 0, 255, &function)
            || (parts.size() == 2 && !ToInt(parts[1], 0, 255, &code)))
            return Fail(QStringLiteral("--exception needs F or F:CODE"));
        setup.faults.exceptionFunction = function;
        setup.faults.exceptionCode = static_cast<std::uint8_t>(code);
    }
    if (parser.isSet(faultRate)) {
        bool ok = false;
        const double rate = parser.value(faultRate).toDouble(&ok);
        // The comparison is negated so that NaN, for which both comparisons are false, is rejected
        // too.
        if (!ok || !(rate >= 0 && rate <= 1))
            return Fail(QStringLiteral("--fault-rate needs a probability from 0 to 1"));
        setup.faults.faultRate = rate;
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        // Also base 0, so a seed may be given in hex, such as 0x2a.
        setup.faults.seed = parser.value(seed).toULongLong(&ok, 0);
        if (!ok) return Fail(QStringLiteral("--seed needs an unsigned number"));
    }
    if (parser.isSet(meters) && !ToInt(parser.value(meters), 1, sim::kMaxInstruments, &setup.fleetSize))
        return Fail(QStringLiteral("--meters needs a number from 1 to %1").arg(sim::kMaxInstruments));
    if (parser.isSet(gateway)) {
        QString error;
        const auto units = sim::ParseUnitList(parser.value(gateway), &error);
        if (!units) return Fail(QStringLiteral("--gateway: ") + error);
        setup.gatewayUnits = *units;
    }
    if (parser.isSet(gatewayUnavailable)) {
        QString error;
        const auto units = sim::ParseUnitList(parser.value(gatewayUnavailable), &error);
        if (!units) return Fail(QStringLiteral("--gateway-unavailable: ") + error);
        // Clears any unavailable units the scenario listed, so the command line replaces them
        // rather than adding to them.
        setup.faults.unavailableUnits.reset();
        for (const std::uint8_t unit : *units)
            setup.faults.unavailableUnits.set(unit);
    }
    // From 0 (no growth) up to one day in milliseconds.
    if (parser.isSet(growHourly) && !ToInt(parser.value(growHourly), 0, 24 * 3600 * 1000, &setup.growHourlyMs))
        return Fail(QStringLiteral("--grow-hourly-ms needs a number"));
    if (parser.isSet(capacity) && !ToCapacities(parser.value(capacity), &setup.instrument.archiveCapacity))
        return Fail(QStringLiteral("--archive-capacity needs C or hourly=C,daily=C,monthly=C, each from 1 to %1")
                        .arg(sim::kMaxArchiveCapacity));
    if (parser.isSet(gap) && !ToInt(parser.value(gap), 1, 60'000, &setup.silenceGapMs))
        return Fail(QStringLiteral("--gap-ms needs a number"));
    if (parser.isSet(modemAnswer)) {
        const QString answer = parser.value(modemAnswer);
        // "none" in any letter case becomes an empty answer, which the --modem-answer help
        // describes as silence after ATD.
        setup.modem.dialAnswer = answer.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ? QString() : answer;
    }
    if (parser.isSet(modemDialMs) && !ToInt(parser.value(modemDialMs), 0, 600'000, &setup.modem.dialAnswerAfterMs))
        return Fail(QStringLiteral("--modem-dial-ms needs a number"));
    if (parser.isSet(modemNoEcho)) setup.modem.echoDialCommand = false;
    if (parser.isSet(modemGuard) && !ToInt(parser.value(modemGuard), 0, 60'000, &setup.modem.guardTimeMs))
        return Fail(QStringLiteral("--modem-guard-ms needs a number"));
    // --address and --baud have default values, so they are always read and checked even when no
    // serial line uses them.
    int networkAddress = 1;
    if (!ToInt(parser.value(address), 0, 255, &networkAddress))
        return Fail(QStringLiteral("--address needs a number from 0 to 255"));
    int baudRate = 9600;
    if (!ToInt(parser.value(baud), 1, 4'000'000, &baudRate)) return Fail(QStringLiteral("--baud needs a number"));
    // Checked only after both --meters and --gateway are known, because the count is their
    // product.
    if (sim::InstrumentCount(setup) > sim::kMaxInstruments)
        return Fail(QStringLiteral("--meters with --gateway: more than %1 instruments").arg(sim::kMaxInstruments));
    if (parser.isSet(degrade)) {
        bool ok = false;
        const double perMinute = parser.value(degrade).toDouble(&ok);
        // Again negated so that NaN fails as well.
        if (!ok || !(perMinute >= 0 && perMinute <= 60))
            return Fail(QStringLiteral("--degrade-per-minute needs a rate from 0 to 60 (a probability a minute)"));
        setup.faults.faultRatePerMinute = perMinute;
    }
    // --silent may be repeated; each value is checked against the instrument count, and the spells
    // of every value are appended together.
    for (const QString& spell : parser.values(silent)) {
        QString error;
        const auto spells = sim::ParseSilentSpells(spell, static_cast<int>(sim::InstrumentCount(setup)), &error);
        if (!spells) return Fail(QStringLiteral("--silent: ") + error);
        setup.faults.silentSpells.insert(setup.faults.silentSpells.end(), spells->begin(), spells->end());
    }
    const bool serialLine = parser.isSet(rtuPty) || parser.isSet(rtuDevice);
    // A fleet's endpoints are TCP ports only, so asking for a fleet on a serial line fails before
    // anything is started.
    if (setup.fleetSize > 1 && serialLine)
        return Fail(QStringLiteral("--meters serves TCP ports; a serial line holds one instrument or one gateway's"));

    // Done before the simulator is built, so that its listeners and their clients find descriptors
    // free.
    RaiseDescriptorLimit();
    // Worked out before `setup` is moved into the simulator, after which it can no longer be read.
    const bool listInstruments = parser.isSet(meters) || !setup.gatewayUnits.empty();
    sim::Simulator simulator(std::move(setup));
    // Must follow the simulator's construction, because the notifier's lambda keeps a reference to
    // it.
    if (!WatchSignals(app, simulator)) return Fail(QStringLiteral("cannot watch for signals"));

    const bool anyTransport = parser.isSet(tcp) || parser.isSet(rtuTcp) || serialLine;
    QHostAddress tcpHost;
    // With no transport named at all, TCP on "1502" is used, which ToEndpoint binds to localhost.
    if (parser.isSet(tcp) || !anyTransport) {
        const QString endpoint = parser.isSet(tcp) ? parser.value(tcp) : QStringLiteral("1502");
        quint16 port = 0;
        if (!ToEndpoint(endpoint, &tcpHost, &port))
            return Fail(QStringLiteral("--tcp: not [address:]port: ") + endpoint);
        if (simulator.startTcp(tcpHost, port) == 0) return Fail(QStringLiteral("TCP: ") + simulator.errorString());
    }
    QHostAddress rtuTcpHost;
    if (parser.isSet(rtuTcp)) {
        quint16 port = 0;
        if (!ToEndpoint(parser.value(rtuTcp), &rtuTcpHost, &port))
            return Fail(QStringLiteral("--rtu-tcp: not [address:]port: ") + parser.value(rtuTcp));
        if (simulator.startRtuOverTcp(rtuTcpHost, port) == 0)
            return Fail(QStringLiteral("RTU over TCP: ") + simulator.errorString());
    }
    const bool withModem = parser.isSet(modem);
    QString linePath;
    if (parser.isSet(rtuPty)) {
        // networkAddress was checked to lie from 0 to 255, so the narrowing keeps its value.
        linePath = simulator.startRtuOnPty(static_cast<quint8>(networkAddress), withModem);
        if (linePath.isEmpty()) return Fail(QStringLiteral("pseudo-terminal: ") + simulator.errorString());
    } else if (parser.isSet(rtuDevice)) {
        if (!simulator.startRtuOnDevice(
                parser.value(rtuDevice), baudRate, static_cast<quint8>(networkAddress), withModem))
            return Fail(simulator.errorString());
    }

    const QList<quint16> tcpPorts = simulator.tcpPorts();
    const QList<quint16> rtuTcpPorts = simulator.rtuOverTcpPorts();
    // The bare endpoint lines are printed only for a single endpoint; a fleet shows its ports
    // through the METER lines alone.
    if (simulator.endpointCount() == 1) {
        if (!tcpPorts.isEmpty()) Print(QStringLiteral("TCP %1:%2").arg(tcpHost.toString()).arg(tcpPorts.front()));
        if (!rtuTcpPorts.isEmpty())
            Print(QStringLiteral("RTU-TCP %1:%2").arg(rtuTcpHost.toString()).arg(rtuTcpPorts.front()));
        if (parser.isSet(rtuPty)) Print(QStringLiteral("PTY %1").arg(linePath));
        if (parser.isSet(rtuDevice)) Print(QStringLiteral("DEVICE %1").arg(parser.value(rtuDevice)));
    }
    if (listInstruments) {
        // Both port lists are in endpoint order, so endpointOf(i) indexes them. The serial-line
        // fields are the same on every line, since a serial line holds one instrument or one
        // gateway.
        for (int i = 0; i < simulator.instrumentCount(); ++i) {
            const int endpoint = simulator.endpointOf(i);
            QString line = QStringLiteral("METER index=%1 serial=%2").arg(i).arg(simulator.serialNumber(i));
            if (const auto unit = simulator.unitId(i)) line += QStringLiteral(" unit=%1").arg(*unit);
            if (!tcpPorts.isEmpty())
                line += QStringLiteral(" tcp=%1:%2").arg(tcpHost.toString()).arg(tcpPorts[endpoint]);
            if (!rtuTcpPorts.isEmpty())
                line += QStringLiteral(" rtu-tcp=%1:%2").arg(rtuTcpHost.toString()).arg(rtuTcpPorts[endpoint]);
            if (parser.isSet(rtuPty)) line += QStringLiteral(" pty=") + linePath;
            if (parser.isSet(rtuDevice)) line += QStringLiteral(" device=") + parser.value(rtuDevice);
            Print(line);
        }
    }
    // Printed after every endpoint is bound and every line is out, so a parent process may connect
    // as soon as it reads it.
    Print(QStringLiteral("READY"));

    // Returns once a stop byte has made the notifier call quit().
    const int result = app.exec();
    // The servers close before the final count, so the stats line is the last thing printed before
    // "stopped".
    simulator.stop();
    PrintStats(simulator);
    Print(QStringLiteral("stopped"));
    return result;
}
