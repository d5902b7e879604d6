// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OptionParser.h"

#include "cli/MqttTexts.h"

#include "store/StoreError.h"

#include "app/Settings.h"
#include "cli/ConnectionValues.h"
#include "cli/DurationText.h"
#include "cli/GatewayOptions.h"
#include "cli/InputFile.h"
#include "cli/MeterFields.h"
#include "cli/TargetsFile.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace {

// 1 << 20 is 1048576 bytes (1 MiB). The cap applies to both the --settings and the --targets file
// through ReadWholeFile, whose refusal text states the same limit.
constexpr qint64 kMaxTargetsFileSize = 1 << 20;

// Options that take the next word, or an inline "=value", as their value. Split uses this list,
// and IsSubcommand uses it through ReadOptionTakesValue, to tell a value apart from the command
// word.
const QStringList kValueOptions { QStringLiteral("--tcp"), QStringLiteral("--serial"), QStringLiteral("--baud"),
    QStringLiteral("--data-bits"), QStringLiteral("--parity"), QStringLiteral("--stop-bits"),
    QStringLiteral("--address"), QStringLiteral("--delay"), QStringLiteral("--modem"), QStringLiteral("--settings"),
    QStringLiteral("--targets"), QStringLiteral("--out"), QStringLiteral("--count"), QStringLiteral("--timeout"),
    QStringLiteral("--modem-guard-ms"), QStringLiteral("--trace-file"), QStringLiteral("--db"),
    QStringLiteral("--unit"), QStringLiteral("--rtu-tcp"), QStringLiteral("--tz"), QStringLiteral("--metrics"),
    QStringLiteral("--mqtt"), QStringLiteral("--mqtt-ca"), QStringLiteral("--mqtt-credentials"),
    QStringLiteral("--mqtt-timeout"), QStringLiteral("--if-off-by"),
    // Fleet runs and the dial.
    QStringLiteral("--jobs"), QStringLiteral("--shard"), QStringLiteral("--dial-timeout"), QStringLiteral("--retry"),
    QStringLiteral("--retry-delay") };
// Flags take no value. "--json=x" does not count as a flag and falls through to the unknown-option
// refusal in Split.
const QStringList kFlags { QStringLiteral("--json"), QStringLiteral("--quiet"), QStringLiteral("--help"),
    QStringLiteral("-h"), QStringLiteral("--set-now"), QStringLiteral("--report"), QStringLiteral("--trace"),
    QStringLiteral("--full"), QStringLiteral("--version"), QStringLiteral("--json-records") };
// Options that only make sense on a serial line.
const QStringList kSerialLineOptions { QStringLiteral("--baud"), QStringLiteral("--data-bits"),
    QStringLiteral("--parity"), QStringLiteral("--stop-bits"), QStringLiteral("--address"), QStringLiteral("--delay") };

// Split's result: each value option and each flag at most once, plus the plain words in the order
// they were given.
struct RawCommandLine {
    QMap<QString, QString> values;
    QSet<QString> flags;
    QStringList words; // the command and its archive kind
};

// "--name=value" as the option's name and its value; any other word as it is, with no value.
std::pair<QString, std::optional<QString>> OptionWord(const QString& word)
{
    // Only words that start with "--" are split, at the first '='. "--out=a=b" gives name "--out"
    // and value "a=b"; "-h=1" stays whole and is later refused as unknown.
    if (!word.startsWith(QLatin1String("--")) || !word.contains(QLatin1Char('='))) return { word, std::nullopt };
    return { word.section(QLatin1Char('='), 0, 0), word.section(QLatin1Char('='), 1) };
}

// Walks the arguments once and stops at the first problem. On a refusal, raw may already be partly
// filled.
std::optional<UsageError> Split(const QStringList& arguments, RawCommandLine& raw)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const auto [name, inlineValue] = OptionWord(arguments[i]);
        // A flag given twice is refused, not ignored.
        if (kFlags.contains(name) && !inlineValue) {
            if (raw.flags.contains(name)) return Refusal(UsageProblem::Repeated, name);
            raw.flags.insert(name);
        } else if (kValueOptions.contains(name)) {
            if (raw.values.contains(name)) return Refusal(UsageProblem::Repeated, name);
            QString value;
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))) {
                value = arguments[++i];
            }
            // An empty inline value such as "--out=" also ends here. The placeholder is the name
            // without dashes in upper case: "--count" shows COUNT.
            if (value.isEmpty()) return Refusal(UsageProblem::MissingValue, name, QString(), name.mid(2).toUpper());
            // The store's address is checked whole later, and a refusal never shows its password.
            if (name != QStringLiteral("--db"))
                if (auto error = CheckNoControlCharacter(name, value)) return error;
            raw.values.insert(name, value);
        } else if (name.startsWith(QLatin1Char('-'))) {
            // Any other word starting with a dash, single-dash ones included, is refused, and the
            // whole word is shown.
            return Refusal(UsageProblem::UnknownOption, arguments[i]);
        } else {
            // Plain words are kept for ParseRequest, which expects the command first.
            raw.words << name;
        }
    }
    return std::nullopt;
}

// clock --set-now --if-off-by SECONDS: the clock is set only when it is off by more.
std::optional<UsageError> ParseClockThreshold(const RawCommandLine& raw, ReadRequest& request)
{
    const QString option = QStringLiteral("--if-off-by");
    if (!raw.values.contains(option)) return std::nullopt;
    // Checks run in this order: wrong command, then a missing --set-now, then the range. So
    // "config --if-off-by 5" reports the command, not the number.
    if (request.command != ReadCommand::Clock)
        return Refusal(UsageProblem::NotForCommand, option, QString(), raw.words.value(0));
    if (!request.setClockNow) return Refusal(UsageProblem::NeedsSetNow, option);
    constexpr IntRange kClockOffByRange { 0, 31622400 }; // up to a leap year
    int seconds = 0;
    // The upper bound 31622400 is 366 days × 86400 seconds.
    if (auto error = ParseInteger(option, raw.values.value(option), kClockOffByRange, seconds)) return error;
    request.setClockIfOffBySeconds = seconds;
    return std::nullopt;
}

std::optional<UsageError> ParseRequest(const RawCommandLine& raw, ReadRequest& request)
{
    // With no plain word at all there is no command to read.
    if (raw.words.isEmpty()) return Refusal(UsageProblem::MissingCommand, QString());
    static const QMap<QString, ReadCommand> kCommands { { QStringLiteral("current"), ReadCommand::Current },
        { QStringLiteral("clock"), ReadCommand::Clock }, { QStringLiteral("comm"), ReadCommand::Comm },
        { QStringLiteral("config"), ReadCommand::Config }, { QStringLiteral("archive"), ReadCommand::Archive } };
    const QString& command = raw.words[0];
    // The unknown word goes in the value position and the option stays empty.
    if (!kCommands.contains(command)) return Refusal(UsageProblem::UnknownCommand, QString(), command);
    request.command = kCommands.value(command);
    qsizetype used = 1;
    // Only archive takes a second word, which names its kind.
    if (request.command == ReadCommand::Archive) {
        if (raw.words.size() < 2)
            return Refusal(UsageProblem::MissingValue, command, QString(), QStringLiteral("hourly|daily|monthly"));
        static const QMap<QString, ArchiveKind> kKinds { { QStringLiteral("hourly"), ArchiveKind::Hourly },
            { QStringLiteral("daily"), ArchiveKind::Daily }, { QStringLiteral("monthly"), ArchiveKind::Monthly } };
        if (!kKinds.contains(raw.words[1]))
            return Refusal(UsageProblem::UnknownChoice, command, raw.words[1], QStringLiteral("hourly|daily|monthly"));
        request.archive = kKinds.value(raw.words[1]);
        used = 2;
    }
    // Any word beyond those used is refused: "current daily" reports "daily" as unexpected.
    if (raw.words.size() > used) return Refusal(UsageProblem::UnexpectedArgument, command, raw.words[used]);

    // Refuses an option, whether given as a flag or with a value, when the command is not its
    // owner.
    const auto onlyFor = [&](const QString& option, ReadCommand owner) -> std::optional<UsageError> {
        const bool given = raw.flags.contains(option) || raw.values.contains(option);
        if (given && request.command != owner) return Refusal(UsageProblem::NotForCommand, option, QString(), command);
        return std::nullopt;
    };
    if (auto error = onlyFor(QStringLiteral("--set-now"), ReadCommand::Clock)) return error;
    // --report belongs to both config and archive. For every other command it is refused as a
    // config-only option; for archive the check is skipped.
    if (request.command != ReadCommand::Archive)
        if (auto error = onlyFor(QStringLiteral("--report"), ReadCommand::Config)) return error;
    if (auto error = onlyFor(QStringLiteral("--full"), ReadCommand::Archive)) return error;
    if (auto error = onlyFor(QStringLiteral("--count"), ReadCommand::Archive)) return error;
    if (auto error = onlyFor(QStringLiteral("--json-records"), ReadCommand::Archive)) return error;
    // Must be set before ParseClockThreshold, which reads setClockNow.
    request.setClockNow = raw.flags.contains(QStringLiteral("--set-now"));
    if (auto error = ParseClockThreshold(raw, request)) return error;
    request.writeConfigReport
        = request.command == ReadCommand::Config && raw.flags.contains(QStringLiteral("--report"));
    request.writeArchiveReport
        = request.command == ReadCommand::Archive && raw.flags.contains(QStringLiteral("--report"));
    // Read without a command check because onlyFor above already limited --full and --count to
    // archive.
    request.fullArchive = raw.flags.contains(QStringLiteral("--full"));
    if (raw.values.contains(QStringLiteral("--count"))) {
        int count = 0;
        if (auto error = ParseInteger(
                QStringLiteral("--count"), raw.values.value(QStringLiteral("--count")), kRecordCountRange, count))
            return error;
        request.recordCount = count;
    }
    return std::nullopt;
}

// Looks only at which value options are present, not at their values. The gateway checks run
// first, so their refusals win.
std::optional<UsageError> CheckCombinations(const RawCommandLine& raw)
{
    const auto has = [&](const char* option) { return raw.values.contains(QLatin1String(option)); };
    if (auto error = CheckGatewayCombinations(raw.values)) return error;
    if (has("--tcp") && has("--serial"))
        return Refusal(UsageProblem::ConflictsWith, QStringLiteral("--serial"), QString(), QStringLiteral("--tcp"));
    // With --targets, each single-meter connection option is refused. "--targets f --tcp h"
    // reports --tcp as conflicting with --targets.
    for (const char* other : { "--tcp", "--serial", "--settings", "--modem" })
        if (has("--targets") && has(other))
            return Refusal(UsageProblem::ConflictsWith, QLatin1String(other), QString(), QStringLiteral("--targets"));
    // The first serial-line option found, in kSerialLineOptions order and then --modem, is the one
    // reported.
    if (has("--tcp")) {
        QStringList serialOnly = kSerialLineOptions;
        serialOnly << QStringLiteral("--modem");
        for (const QString& option : serialOnly)
            if (raw.values.contains(option))
                return Refusal(UsageProblem::ConflictsWith, option, QString(), QStringLiteral("--tcp"));
    }
    // --modem alone or line options alone are not a connection; at least one of these five options
    // must be given.
    if (!has("--tcp") && !has("--rtu-tcp") && !has("--serial") && !has("--settings") && !has("--targets"))
        return Refusal(UsageProblem::NoConnection, QString());
    return std::nullopt;
}

std::optional<UsageError> CheckSettingRange(const char* key, std::int32_t value, IntRange range)
{
    // The bounds are inclusive. Bits=5 against {0, 3} is refused with "Bits=5" and "0..3".
    if (value >= range.min && value <= range.max) return std::nullopt;
    return Refusal(UsageProblem::OutOfRange, QStringLiteral("--settings"),
        QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(value),
        QStringLiteral("%1..%2").arg(range.min).arg(range.max));
}

// The window falls back quietly on a bad stored value; a run nobody watches refuses it instead.
std::optional<UsageError> CheckStoredSettings(const ConnectionSettingsData& s)
{
    // Keys are checked in this fixed order and the first bad one is reported. IP_Addr is checked
    // last, against the same control-character rule as command-line values.
    if (auto error = CheckSettingRange("NetAddr", s.NetAddr, kAddressRange)) return error;
    if (auto error = CheckSettingRange("Baudrate", s.Baudrate, kBaudRange)) return error;
    if (auto error = CheckSettingRange("Bits", s.Bits, { 0, 3 })) return error;
    if (auto error = CheckSettingRange("Parity", s.Parity, { 0, 4 })) return error;
    if (auto error = CheckSettingRange("StopBits", s.StopBits, { 0, 2 })) return error;
    if (auto error = CheckSettingRange("Delay", s.Delay, kDelayRange)) return error;
    if (auto error = CheckSettingRange("Port", s.EthernetPort, kTcpPortRange)) return error;
    if (auto error = CheckSettingRange("UnitId", s.UnitId, kUnitIdRange)) return error;
    return CheckNoControlCharacter(QStringLiteral("--settings"), QStringLiteral("IP_Addr=") + s.IP_Addr);
}

// contents is cleared first, so every refusal leaves it empty. Each outcome of ReadInputFile maps
// to its own refusal.
std::optional<UsageError> ReadWholeFile(const QString& option, const QString& path, QByteArray& contents)
{
    InputFileRead read = ReadInputFile(path, kMaxTargetsFileSize);
    contents.clear();
    switch (read.outcome) {
    case InputFileRead::Outcome::Read:
        contents = std::move(read.bytes);
        return std::nullopt;
    case InputFileRead::Outcome::TooLarge:
        return Refusal(UsageProblem::FileUnreadable, option, path, QStringLiteral("файл больше 1 МБ"));
    case InputFileRead::Outcome::Failed:
        return Refusal(UsageProblem::FileUnreadable, option, path, read.reason);
    case InputFileRead::Outcome::Stopped:
        return Refusal(UsageProblem::StoppedWhileReading, option, path);
    }
    // Reached only when the outcome matches none of the four cases above.
    return std::nullopt;
}

std::optional<UsageError> LoadStoredSettings(const QString& path, MeterTarget& meter)
{
    QByteArray contents;
    if (auto error = ReadWholeFile(QStringLiteral("--settings"), path, contents)) return error;
    // The bytes already read, capped: a second read of a pipe would find it empty.
    LoadSettingsFromText(meter.settings, std::string_view(contents.constData(), std::size_t(contents.size())));
    // Any nonzero stored Type becomes 1, the value --tcp sets, and 0 stays the serial value
    // --serial sets. For example, Type=2 becomes 1.
    meter.settings.Type = meter.settings.Type == 0 ? 0 : 1;
    // Checked before ApplyLineOptions runs, so a bad stored value is refused even when the command
    // line would have replaced it.
    return CheckStoredSettings(meter.settings);
}

// The line options given on the command line, over the defaults or the settings file.
std::optional<UsageError> ApplyLineOptions(const RawCommandLine& raw, MeterTarget& meter)
{
    // Each option overwrites its field only when given; otherwise the default or the settings-file
    // value stays.
    ConnectionSettingsData& s = meter.settings;
    const auto value = [&](const char* option) { return raw.values.value(QLatin1String(option)); };
    const auto has = [&](const char* option) { return raw.values.contains(QLatin1String(option)); };
    if (has("--baud")) {
        if (auto error = ParseInteger(QStringLiteral("--baud"), value("--baud"), kBaudRange, s.Baudrate)) return error;
    }
    if (has("--data-bits")) {
        if (auto error = ParseDataBits(QStringLiteral("--data-bits"), value("--data-bits"), s.Bits)) return error;
    }
    if (has("--parity")) {
        if (auto error = ParseParity(QStringLiteral("--parity"), value("--parity"), s.Parity)) return error;
    }
    if (has("--stop-bits")) {
        if (auto error = ParseStopBits(QStringLiteral("--stop-bits"), value("--stop-bits"), s.StopBits)) return error;
    }
    if (has("--address")) {
        if (auto error = ParseInteger(QStringLiteral("--address"), value("--address"), kAddressRange, s.NetAddr))
            return error;
    }
    if (has("--delay")) {
        if (auto error = ParseInteger(QStringLiteral("--delay"), value("--delay"), kDelayRange, s.Delay)) return error;
    }
    // ApplyUnitOption reads raw.values itself, including whether --unit was given.
    if (auto error = ApplyUnitOption(raw.values, s)) return error;
    if (has("--timeout")) {
        // Parsed into a local first, because the range helper writes an int and the meter field is
        // set only once parsing has succeeded.
        int timeout = 0;
        if (auto error = ParseInteger(QStringLiteral("--timeout"), value("--timeout"), kReplyTimeoutRange, timeout))
            return error;
        meter.replyTimeoutMs = timeout;
    }
    if (has("--tz")) {
        if (auto error = ParseTimeZone(QStringLiteral("--tz"), value("--tz"), meter.zone)) return error;
    }
    if (has("--modem-guard-ms")) {
        int guard = 0;
        if (auto error
            = ParseInteger(QStringLiteral("--modem-guard-ms"), value("--modem-guard-ms"), kModemGuardRange, guard))
            return error;
        meter.modemGuardMs = guard;
    }
    return std::nullopt;
}

// Fleet runs and the dial: --dial-timeout for every meter, --jobs and --shard for the run.
std::optional<UsageError> ApplyDialTimeout(const RawCommandLine& raw, MeterTarget& meter)
{
    // A meter-level setting, so it is applied to the meter that becomes the single target or is
    // handed to ParseTargets.
    const QString option = QStringLiteral("--dial-timeout");
    if (!raw.values.contains(option)) return std::nullopt;
    int timeout = 0;
    if (auto error = ParseInteger(option, raw.values.value(option), kDialTimeoutRange, timeout)) return error;
    meter.dialTimeoutMs = timeout;
    return std::nullopt;
}

// Expects exactly "I/N" with 1 <= I <= N <= kShardCountMax. "2/4" passes; "0/4", "5/4", "2", "a/b"
// and "1/2/3" are all refused.
std::optional<UsageError> ParseShard(const QString& text, int& index, int& count)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    bool indexOk = false;
    bool countOk = false;
    if (parts.size() == 2) {
        index = parts[0].toInt(&indexOk);
        count = parts[1].toInt(&countOk);
    }
    // indexOk and countOk stay false unless there were exactly two parts, so this one test covers
    // both the shape and the numbers.
    if (!indexOk || !countOk || count < 1 || count > kShardCountMax || index < 1 || index > count)
        return Refusal(UsageProblem::BadShard, QStringLiteral("--shard"), text);
    return std::nullopt;
}

// --retry N and the pause before each of its rounds.
std::optional<UsageError> ParseRetry(const RawCommandLine& raw, ReadOptions& options)
{
    const QString rounds = QStringLiteral("--retry");
    const QString delay = QStringLiteral("--retry-delay");
    if (!raw.values.contains(rounds)) {
        // A delay without rounds is refused rather than ignored.
        if (raw.values.contains(delay)) return Refusal(UsageProblem::NeedsRetry, delay);
        return std::nullopt;
    }
    if (auto error = ParseInteger(rounds, raw.values.value(rounds), kRetryRoundsRange, options.retryRounds))
        return error;
    if (!raw.values.contains(delay)) return std::nullopt;
    // 86400000 ms is one day. It fits in an int, so the cast to int below cannot overflow.
    constexpr qint64 kLongestRetryDelayMs = 24LL * 3600 * 1000;
    const std::optional<qint64> ms = DurationMilliseconds(raw.values.value(delay));
    // Unreadable text (nullopt) and a delay longer than a day get the same refusal, which lists
    // accepted forms.
    if (!ms || *ms > kLongestRetryDelayMs)
        return Refusal(UsageProblem::UnknownChoice, delay, raw.values.value(delay),
            QStringLiteral("длительность до суток: 500ms, 30s, 5m, 1h"));
    options.retryDelayMs = int(*ms);
    return std::nullopt;
}

// --jobs and the retry options are parsed for any run. --shard needs manyMeters, which ParseMeters
// sets, so ParseMeters must run first.
std::optional<UsageError> ApplyFleetOptions(const RawCommandLine& raw, ReadOptions& options)
{
    const auto value = [&](const char* option) { return raw.values.value(QLatin1String(option)); };
    const auto has = [&](const char* option) { return raw.values.contains(QLatin1String(option)); };
    if (has("--jobs")) {
        if (auto error = ParseInteger(QStringLiteral("--jobs"), value("--jobs"), kJobsRange, options.jobs))
            return error;
    }
    if (auto error = ParseRetry(raw, options)) return error;
    if (!has("--shard")) return std::nullopt;
    if (!options.manyMeters) return Refusal(UsageProblem::NeedsTargets, QStringLiteral("--shard"));
    if (auto error = ParseShard(value("--shard"), options.shardIndex, options.shardCount)) return error;
    // An empty shard (more shards than meters) is a run with nothing to do, not a refusal.
    std::erase_if(options.meters,
        [&](const MeterTarget& meter) { return meter.position % options.shardCount != options.shardIndex - 1; });
    return std::nullopt;
}

std::optional<UsageError> ApplyConnection(const RawCommandLine& raw, MeterTarget& meter)
{
    // The steps run in order, and each one that sets Type overrides the one before. The
    // conflicting pair --tcp with --serial is already refused by CheckCombinations.
    ConnectionSettingsData& s = meter.settings;
    const bool fromSettings = raw.values.contains(QStringLiteral("--settings"));
    if (raw.values.contains(QStringLiteral("--tcp"))) {
        s.Type = 1;
        // Starts at kDefaultTcpPort and is copied into EthernetPort only after ParseTcpEndpoint
        // succeeds.
        int port = kDefaultTcpPort;
        if (auto error
            = ParseTcpEndpoint(QStringLiteral("--tcp"), raw.values.value(QStringLiteral("--tcp")), s.IP_Addr, port))
            return error;
        s.EthernetPort = port;
    }
    if (auto error = ApplyGatewayConnection(raw.values, s)) return error;
    if (raw.values.contains(QStringLiteral("--serial"))) {
        s.Type = 0;
        meter.serialDevice = raw.values.value(QStringLiteral("--serial"));
    }
    if (raw.values.contains(QStringLiteral("--modem"))) {
        const QString number = raw.values.value(QStringLiteral("--modem"));
        if (auto error = CheckDialNumber(QStringLiteral("--modem"), number)) return error;
        meter.modemNumber = number;
        s.Modem = true;
    }
    // Type 1 can come from --tcp, from the gateway step or from a settings file. Such a connection
    // cannot dial: a --modem number is refused, and a Modem flag read from settings is cleared.
    if (s.Type == 1) {
        if (!meter.modemNumber.isEmpty())
            return Refusal(UsageProblem::ConflictsWith, QStringLiteral("--modem"), QString(),
                QStringLiteral("--settings (Type=1)"));
        s.Modem = false; // the window dials only on the serial line
        return CheckUnitFitsConnection(raw.values, s);
    }
    if (auto error = CheckUnitFitsConnection(raw.values, s)) return error;
    // serialDevice is set only by --serial, so a settings file that selects serial still needs
    // --serial.
    if (meter.serialDevice.isEmpty() && fromSettings)
        return Refusal(UsageProblem::NeedsSerialDevice, QStringLiteral("--settings"));
    // Settings can turn Modem on, but the number comes only from --modem.
    if (s.Modem && meter.modemNumber.isEmpty())
        return Refusal(UsageProblem::NeedsModemNumber, QStringLiteral("--settings"));
    return std::nullopt;
}

// Builds one meter from the settings file, then the line options, then the dial timeout. Without
// --targets it becomes the only meter; with --targets it is handed to ParseTargets and
// ApplyConnection is skipped, matching the conflicts CheckCombinations refuses.
std::optional<UsageError> ParseMeters(const RawCommandLine& raw, ReadOptions& options)
{
    MeterTarget meter;
    if (raw.values.contains(QStringLiteral("--settings"))) {
        if (auto error = LoadStoredSettings(raw.values.value(QStringLiteral("--settings")), meter)) return error;
    }
    if (auto error = ApplyLineOptions(raw, meter)) return error;
    if (auto error = ApplyDialTimeout(raw, meter)) return error;
    if (!raw.values.contains(QStringLiteral("--targets"))) {
        if (auto error = ApplyConnection(raw, meter)) return error;
        options.meters = { meter };
        return std::nullopt;
    }
    QByteArray contents;
    const QString path = raw.values.value(QStringLiteral("--targets"));
    if (auto error = ReadWholeFile(QStringLiteral("--targets"), path, contents)) return error;
    auto parsed = ParseTargets(QString::fromUtf8(contents), meter);
    if (auto* error = std::get_if<UsageError>(&parsed)) return *error;
    options.meters = std::get<std::vector<MeterTarget>>(std::move(parsed));
    // Marks a fleet run, which ApplyFleetOptions requires before it accepts --shard.
    options.manyMeters = true;
    return std::nullopt;
}

// --db and the options that need it.
std::optional<UsageError> ParseStoreOption(const QString& address, const QSet<QString>& flags, ReadOptions& options)
{
    // An empty address means --db was not given, since Split refuses empty values.
    if (address.isEmpty()) {
        if (flags.contains(QStringLiteral("--full")))
            return Refusal(UsageProblem::NeedsStore, QStringLiteral("--full"));
        // Without the store an archive reading always writes its report.
        if (options.request.writeArchiveReport) return Refusal(UsageProblem::NeedsStore, QStringLiteral("--report"));
        return std::nullopt;
    }
    auto parsed = ParseStoreLocation(address);
    // The store's own error text goes into the refusal. The address was not checked for control
    // characters in Split; it is checked whole here.
    if (const auto* error = std::get_if<StoreError>(&parsed))
        return Refusal(UsageProblem::BadStore, QStringLiteral("--db"), QString(), StoreErrorText(*error));
    options.store = std::get<StoreLocation>(parsed);
    options.request.storeReadings = true;
    return std::nullopt;
}

// --mqtt and its files; the archive's records are kept for the broker too.
std::optional<UsageError> ParseMqttOptions(const RawCommandLine& raw, ReadOptions& options)
{
    // Without --mqtt, each companion option is refused, reporting the first one found in list
    // order.
    const QString url = raw.values.value(QStringLiteral("--mqtt"));
    if (url.isEmpty()) {
        for (const char* name : { "--mqtt-ca", "--mqtt-credentials", "--mqtt-timeout" }) {
            const QString option = QString::fromLatin1(name);
            if (raw.values.contains(option)) return Refusal(UsageProblem::NeedsMqtt, option);
        }
        return std::nullopt;
    }
    auto parsed = ParseMqttUrl(url);
    if (const QString* refusal = std::get_if<QString>(&parsed))
        return Refusal(UsageProblem::BadMqtt, QStringLiteral("--mqtt"), QString(), *refusal);
    MqttTarget target = std::get<MqttTarget>(parsed);
    const QString ca = raw.values.value(QStringLiteral("--mqtt-ca"));
    if (!ca.isEmpty()) {
        if (!target.tls) return Refusal(UsageProblem::NeedsMqtts, QStringLiteral("--mqtt-ca"));
        // A regular file only: OpenSSL would wait on a FIFO for ever.
        if (const QFileInfo info(ca); !info.isFile() || !info.isReadable())
            return Refusal(UsageProblem::BadMqtt, QStringLiteral("--mqtt-ca"), QString(), MqttTexts::CaUnreadable(ca));
        target.caFile = ca;
    }
    const QString credentials = raw.values.value(QStringLiteral("--mqtt-credentials"));
    if (!credentials.isEmpty()) {
        // The credentials file is read while parsing, so an open or malformed file refuses the
        // command line itself.
        if (auto refusal = ReadMqttCredentials(credentials, target))
            return Refusal(UsageProblem::BadMqtt, QStringLiteral("--mqtt-credentials"), QString(), *refusal);
    }
    const QString timeout = QStringLiteral("--mqtt-timeout");
    if (raw.values.contains(timeout)) {
        // The timeout may range from 100 ms to 600000 ms (ten minutes).
        constexpr IntRange kMqttTimeoutRange { 100, 600000 };
        if (auto error = ParseInteger(timeout, raw.values.value(timeout), kMqttTimeoutRange, options.mqttTimeoutMs))
            return error;
    }
    options.mqtt = std::move(target);
    // Runs after ParseReadOptions has set keepArchiveRecords from --json-records. So --mqtt keeps
    // the records without turning on json or jsonRecords, which were already computed from the
    // flag alone.
    options.request.keepArchiveRecords = true;
    return std::nullopt;
}

} // namespace

// Lets IsSubcommand skip the values of read options, so a value is not taken for the command word.
bool ReadOptionTakesValue(const QString& option)
{
    return kValueOptions.contains(option);
}

// Like Split, but for other subcommands: the command word may appear once anywhere, and any other
// plain word is refused. Only repeatable may be given more than once; each of its values is
// appended to repeated, and values keeps the last one. Value options are tested before flags here,
// the reverse of Split.
std::optional<UsageError> SplitSubcommand(const QStringList& arguments, const QString& command,
    const QStringList& valueOptions, const QStringList& flags, SubcommandWords& words, const QString& repeatable)
{
    bool commandSeen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const auto [name, inlineValue] = OptionWord(arguments[i]);
        if (valueOptions.contains(name)) {
            if (words.values.contains(name) && name != repeatable) return Refusal(UsageProblem::Repeated, name);
            QString value;
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                value = arguments[++i];
            if (value.isEmpty()) return Refusal(UsageProblem::MissingValue, name, QString(), name.mid(2).toUpper());
            if (name == repeatable) words.repeated << value;
            words.values.insert(name, value);
        } else if (flags.contains(name) && !inlineValue) {
            if (words.flags.contains(name)) return Refusal(UsageProblem::Repeated, name);
            words.flags.insert(name);
        } else if (name.startsWith(QLatin1Char('-'))) {
            // Reports only the option's name, without any inline value.
            return Refusal(UsageProblem::UnknownOption, name);
        } else if (name == command && !commandSeen) {
            commandSeen = true;
        } else {
            return Refusal(UsageProblem::UnexpectedArgument, command, name);
        }
    }
    return std::nullopt;
}

// Returns whether the first word not starting with '-' equals command, skipping the value words of
// options that take one. ["--db", "x", "sync"] with command "sync" skips "x" and matches. --help
// or -h anywhere yields false.
bool IsSubcommand(const QStringList& arguments, const QString& command, const QStringList& valueOptions)
{
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) return false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (!word.startsWith(QLatin1Char('-'))) return word == command;
        const bool takesValue = valueOptions.contains(word) || ReadOptionTakesValue(word);
        // "--db=x" carries its own value, so the word after it is not skipped.
        if (takesValue && !word.contains(QLatin1Char('='))) ++i;
    }
    return false;
}

// Help and version return before any other check, so only Split's refusals can come before them.
// After that the order matters: ParseMeters sets manyMeters for ApplyFleetOptions, and
// ParseMqttOptions runs last because it changes keepArchiveRecords.
std::variant<ReadOptions, UsageError> ParseReadOptions(const QStringList& arguments)
{
    RawCommandLine raw;
    if (auto error = Split(arguments, raw)) return *error;
    ReadOptions options;
    // Help wins over version when both are given.
    if (raw.flags.contains(QStringLiteral("--help")) || raw.flags.contains(QStringLiteral("-h"))) {
        options.help = true;
        return options;
    }
    if (raw.flags.contains(QStringLiteral("--version"))) {
        options.version = true;
        return options;
    }
    if (auto error = ParseRequest(raw, options.request)) return *error;
    if (auto error = CheckCombinations(raw)) return *error;
    if (auto error = ParseMeters(raw, options)) return *error;
    // ParseStoreOption reads writeArchiveReport, which ParseRequest has already set.
    if (auto error = ParseStoreOption(raw.values.value(QStringLiteral("--db")), raw.flags, options)) return *error;
    if (auto error = ApplyFleetOptions(raw, options)) return *error;
    if (raw.values.contains(QStringLiteral("--out"))) options.outDir = raw.values.value(QStringLiteral("--out"));
    // The records read go out a JSON line each only when asked for, so that a
    // meter's own line stays small; with --db they go into the store instead.
    options.request.keepArchiveRecords = raw.flags.contains(QStringLiteral("--json-records"));
    // Checked only after the store has been parsed, since options.store is set only there.
    if (options.request.keepArchiveRecords && options.store)
        return Refusal(
            UsageProblem::ConflictsWith, QStringLiteral("--json-records"), QString(), QStringLiteral("--db"));
    options.jsonRecords = options.request.keepArchiveRecords;
    // --json-records turns JSON output on even without --json.
    options.json = raw.flags.contains(QStringLiteral("--json")) || options.request.keepArchiveRecords;
    options.quiet = raw.flags.contains(QStringLiteral("--quiet"));
    options.traceToErrorStream = raw.flags.contains(QStringLiteral("--trace"));
    // Empty when the option was not given, as is metricsFile below.
    options.traceFile = raw.values.value(QStringLiteral("--trace-file"));
    options.metricsFile = raw.values.value(QStringLiteral("--metrics"));
    if (auto error = ParseMqttOptions(raw, options)) return *error;
    return options;
}
