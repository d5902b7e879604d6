// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Scenario.h"

#include "sim/BuiltInInstrument.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <bit>

namespace sim {

namespace {

// Thrown inside the parser only; ParseScenario turns it into the error text.
struct ScenarioError {
    // The one message the caller gets back: the parser stops at the first failure, so later
    // mistakes in the same scenario go unreported until this one is corrected.
    QString text;
};

// Being [[noreturn]] lets each check end a branch without a following return. The throw unwinds
// through every helper below up to the catch in ParseScenario, so no helper needs to pass an error
// back itself.
[[noreturn]] void Fail(const QString& text)
{
    throw ScenarioError { text };
}

// Only a JSON number that is whole and lies within [min, max] passes. The round trip through
// qint64 catches fractions: 2.5 becomes 2, which compares unequal to 2.5. Callers pass bounds that
// fit an int, so the final narrowing keeps the value.
int ToInt(const QJsonValue& value, const QString& what, qint64 min, qint64 max)
{
    if (!value.isDouble()) Fail(what + QStringLiteral(": a number is needed"));
    const double number = value.toDouble();
    if (number != static_cast<double>(static_cast<qint64>(number)) || number < min || number > max)
        Fail(QStringLiteral("%1: %2 is not a whole number from %3 to %4").arg(what).arg(number).arg(min).arg(max));
    return static_cast<int>(number);
}

// A string is read with base 0, so "0x1F" is hex, "017" is octal and "123456" is decimal. This
// lets a 64-bit value be written exactly, which a JSON number, being a double, cannot hold past
// 2^53. A number form must not be negative.
std::uint64_t ToU64(const QJsonValue& value, const QString& what)
{
    if (value.isString()) {
        bool ok = false;
        const qulonglong number = value.toString().toULongLong(&ok, 0);
        if (!ok) Fail(what + QStringLiteral(": not an unsigned number: ") + value.toString());
        return number;
    }
    if (!value.isDouble() || value.toDouble() < 0) Fail(what + QStringLiteral(": an unsigned number is needed"));
    return static_cast<std::uint64_t>(value.toDouble());
}

// Keys of the object form of a register section. Base 0 takes "0x0021" as hex and "33" as decimal.
// The range is not checked here: SetRegisters checks the offset once mapFirst has been subtracted.
int ParseAddress(const QString& key)
{
    bool ok = false;
    const int address = key.toInt(&ok, 0);
    if (!ok) Fail(QStringLiteral("not a register address: ") + key);
    return address;
}

// Writes one value (a word, or a float / u32 / u64 spanning 2 or 4 registers) into `words`.
void SetRegisters(std::uint16_t* words, int offset, int mapCount, const QJsonValue& value, const QString& what,
    std::bitset<reg::kInputCount>* pinned)
{
    // bits holds the value, right-aligned. width is how many consecutive 16-bit registers it
    // fills: 1 for a plain word, 2 for float and u32, 4 for u64.
    std::uint64_t bits = 0;
    int width = 1;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.contains(QStringLiteral("float"))) {
            // The float is stored as its IEEE single-precision bits. For example, 12.5f is
            // 0x41480000, which the loop below writes as register 0x4148 followed by 0x0000.
            bits = std::bit_cast<std::uint32_t>(static_cast<float>(object.value(QStringLiteral("float")).toDouble()));
            width = 2;
        } else if (object.contains(QStringLiteral("u32"))) {
            bits = ToU64(object.value(QStringLiteral("u32")), what) & 0xFFFFFFFFu;
            width = 2;
        } else if (object.contains(QStringLiteral("u64"))) {
            bits = ToU64(object.value(QStringLiteral("u64")), what);
            width = 4;
        } else {
            Fail(what + QStringLiteral(": expected \"float\", \"u32\" or \"u64\""));
        }
    } else {
        // A plain word may be written signed or unsigned. The mask folds negatives into 16 bits,
        // so -1 is stored as 0xFFFF, the same as 65535.
        bits = static_cast<std::uint64_t>(ToInt(value, what, -32768, 65535)) & 0xFFFF;
    }
    // The whole span must fit, not just its first register. A u64 starting three registers before
    // the end of the map fails here instead of writing past the array.
    if (offset < 0 || offset + width > mapCount) Fail(what + QStringLiteral(": outside the register map"));
    for (int i = 0; i < width; ++i) {
        // The high word comes first. For width 4 the shifts are 48, 32, 16 and 0, so the most
        // significant 16 bits land at the lowest address.
        words[offset + i] = static_cast<std::uint16_t>(bits >> (16 * (width - 1 - i)));
        // Each register written is marked in `pinned`, which is passed only for input registers,
        // so live data leaves those offsets alone.
        if (pinned) pinned->set(static_cast<std::size_t>(offset + i));
    }
}

// An array places element i at register offset i, counted from the map's first address, whatever
// width earlier elements took. An object's keys are absolute addresses, from which mapFirst is
// subtracted. A section of any other JSON type fails.
void ParseRegisters(const QJsonValue& section, std::uint16_t* words, int mapFirst, int mapCount, const QString& name,
    std::bitset<reg::kInputCount>* pinned)
{
    if (section.isArray()) {
        const QJsonArray values = section.toArray();
        // Checked before anything is written: an array longer than the map fails as a whole rather
        // than partly filling it.
        if (values.size() > mapCount) Fail(name + QStringLiteral(": more values than registers"));
        for (int i = 0; i < values.size(); ++i)
            SetRegisters(words, i, mapCount, values[i], QStringLiteral("%1[%2]").arg(name).arg(i), pinned);
        return;
    }
    if (!section.isObject()) Fail(name + QStringLiteral(": an object of address: value or an array is needed"));
    const QJsonObject values = section.toObject();
    // Entries are applied in the object's key order. Where two entries cover the same register,
    // the one applied later sets its final value.
    for (auto it = values.begin(); it != values.end(); ++it)
        SetRegisters(
            words, ParseAddress(it.key()) - mapFirst, mapCount, it.value(), name + QLatin1Char(' ') + it.key(), pinned);
}

// The hex form is checked on both lengths, because QByteArray::fromHex skips characters that are
// not hex digits. An 80-character string with a stray letter therefore yields fewer than 40 bytes,
// and too many digits yields more; either way it fails.
RecordBytes ParseRecord(const QJsonValue& value, const QString& what)
{
    if (value.isString()) {
        QByteArray hex = value.toString().toLatin1();
        hex.replace(' ', QByteArray());
        const QByteArray bytes = QByteArray::fromHex(hex);
        if (bytes.size() != kArchiveRecordSize || hex.size() != 2 * kArchiveRecordSize)
            Fail(what + QStringLiteral(": a record is 40 bytes, 80 hex digits"));
        RecordBytes record;
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(record.data()));
        return record;
    }
    if (!value.isObject()) Fail(what + QStringLiteral(": a record is a hex string or an object"));
    const QJsonObject object = value.toObject();
    const auto field = [&](const char* key) { return object.value(QLatin1String(key)); };
    const auto has = [&](const char* key) { return object.contains(QLatin1String(key)); };
    ArchiveEntry entry;
    // hour and year are required, since ToInt fails on a missing value. Day and month default to
    // 1. Every other field keeps the value ArchiveEntry starts with unless it is named.
    entry.hour = static_cast<std::uint8_t>(ToInt(field("hour"), what + QStringLiteral(" hour"), 0, 255));
    entry.day = static_cast<std::uint8_t>(has("day") ? ToInt(field("day"), what + QStringLiteral(" day"), 0, 255) : 1);
    entry.month
        = static_cast<std::uint8_t>(has("month") ? ToInt(field("month"), what + QStringLiteral(" month"), 0, 255) : 1);
    entry.yearOfCentury
        = static_cast<std::uint8_t>(ToInt(field("year"), what + QStringLiteral(" year"), 0, 9999) % 100);
    if (has("agc"))
        entry.agcVoltageHundredths
            = static_cast<std::uint16_t>(ToInt(field("agc"), what + QStringLiteral(" agc"), 0, 65535));
    if (has("failures"))
        entry.failureCount
            = static_cast<std::uint16_t>(ToInt(field("failures"), what + QStringLiteral(" failures"), 0, 65535));
    if (has("forward"))
        entry.forwardTotal = static_cast<std::int64_t>(ToU64(field("forward"), what + QStringLiteral(" forward")));
    if (has("reverse"))
        entry.reverseTotal = static_cast<std::int64_t>(ToU64(field("reverse"), what + QStringLiteral(" reverse")));
    if (has("workTime"))
        entry.workTimeSeconds = ToInt(field("workTime"), what + QStringLiteral(" workTime"), 0, 0x7FFFFFFF);
    if (has("faultCode"))
        entry.faultCode
            = static_cast<std::uint8_t>(ToInt(field("faultCode"), what + QStringLiteral(" faultCode"), 0, 255));
    if (has("pressure")) entry.pressure = static_cast<float>(field("pressure").toDouble());
    return entry.encode();
}

// A kind missing from the object keeps the records the base gave it. A kind that is present
// replaces them all, so an empty list clears it. The position in kNames is the index into
// state.archives.
void ParseArchives(const QJsonObject& archives, InstrumentState& state)
{
    static const char* const kNames[kArchiveKindCount] = { "hourly", "daily", "monthly" };
    for (int kind = 0; kind < kArchiveKindCount; ++kind) {
        const QString name = QLatin1String(kNames[kind]);
        if (!archives.contains(name)) continue;
        const QJsonValue list = archives.value(name);
        if (!list.isArray()) Fail(QStringLiteral("archives %1: a list of records is needed").arg(name));
        auto& records = state.archives[static_cast<std::size_t>(kind)];
        records.clear();
        const QJsonArray items = list.toArray();
        for (int i = 0; i < items.size(); ++i)
            records.push_back(ParseRecord(items[i], QStringLiteral("archives %1[%2]").arg(name).arg(i)));
    }
}

// The string form goes through ParseUnitList. The array form needs numbers from 1 to 255, each
// only once, and keeps them in the order given. For example, [2, 2] fails on the second 2.
std::vector<std::uint8_t> ParseUnits(const QJsonValue& value, const QString& what)
{
    if (value.isString()) {
        QString error;
        const auto units = ParseUnitList(value.toString(), &error);
        if (!units) Fail(what + QStringLiteral(": ") + error);
        return *units;
    }
    if (!value.isArray()) Fail(what + QStringLiteral(": a list of unit identifiers is needed"));
    std::vector<std::uint8_t> units;
    const QJsonArray items = value.toArray();
    for (int i = 0; i < items.size(); ++i) {
        const auto unit = static_cast<std::uint8_t>(ToInt(items[i], QStringLiteral("%1[%2]").arg(what).arg(i), 1, 255));
        if (std::find(units.begin(), units.end(), unit) != units.end())
            Fail(QStringLiteral("%1: unit %2 twice").arg(what).arg(unit));
        units.push_back(unit);
    }
    return units;
}

void ParseFaults(const QJsonObject& object, FaultPlan& faults)
{
    // One table drives every integer fault field. Keys that are absent leave the FaultPlan as the
    // caller passed it. exceptionFunction alone may be -1.
    const struct {
        const char* key;
        int* target;
        int min;
        int max;
    } numbers[] = {
        { "exceptionFunction", &faults.exceptionFunction, -1, 255 },
        { "corruptCrcEvery", &faults.corruptCrcEvery, 0, 1 << 30 },
        { "dropEvery", &faults.dropEvery, 0, 1 << 30 },
        { "replyDelayMs", &faults.replyDelayMs, 0, 600'000 },
        { "lateEvery", &faults.lateEvery, 0, 1 << 30 },
        { "lateMs", &faults.lateMs, 0, 600'000 },
        { "tcpSplitPauseMs", &faults.tcpSplitPauseMs, 0, 600'000 },
        { "splitPauseMs", &faults.tcpSplitPauseMs, 0, 600'000 },
        { "splitEvery", &faults.splitEvery, 0, 1 << 30 },
        { "splitAt", &faults.splitAt, 0, 1 << 30 },
        { "wrongTransactionIdEvery", &faults.wrongTransactionIdEvery, 0, 1 << 30 },
        { "wrongUnitIdEvery", &faults.wrongUnitIdEvery, 0, 1 << 30 },
        { "wrongLengthEvery", &faults.wrongLengthEvery, 0, 1 << 30 },
        { "closeAfterRequests", &faults.closeAfterRequests, 0, 1 << 30 },
    };
    // "tcpSplitPauseMs" and "splitPauseMs" both set tcpSplitPauseMs. Because the table is walked
    // in order, "splitPauseMs" wins when both are given.
    for (const auto& number : numbers) {
        const QString key = QLatin1String(number.key);
        if (object.contains(key))
            *number.target = ToInt(object.value(key), QStringLiteral("faults ") + key, number.min, number.max);
    }
    if (object.contains(QStringLiteral("exceptionCode")))
        faults.exceptionCode = static_cast<std::uint8_t>(
            ToInt(object.value(QStringLiteral("exceptionCode")), QStringLiteral("faults exceptionCode"), 0, 255));
    if (object.contains(QStringLiteral("faultRate"))) {
        const QJsonValue rate = object.value(QStringLiteral("faultRate"));
        // The rate must be a JSON number from 0 to 1 inclusive. A string such as "0.5" fails.
        if (!rate.isDouble() || rate.toDouble() < 0 || rate.toDouble() > 1)
            Fail(QStringLiteral("faults faultRate: a probability from 0 to 1 is needed"));
        faults.faultRate = rate.toDouble();
    }
    if (object.contains(QStringLiteral("seed")))
        faults.seed = ToU64(object.value(QStringLiteral("seed")), QStringLiteral("faults seed"));
    if (object.contains(QStringLiteral("unavailableUnits"))) {
        // The set is cleared first, so the list replaces any units marked before instead of adding
        // to them. Each unit from 1 to 255 sets the bit with its own number.
        faults.unavailableUnits.reset();
        for (const std::uint8_t unit :
            ParseUnits(object.value(QStringLiteral("unavailableUnits")), QStringLiteral("faults unavailableUnits")))
            faults.unavailableUnits.set(unit);
    }
}

// Per kind, from {"hourly": n, "daily": n, "monthly": n} (or one number for all three when `oneForAll`).
void ParsePerKind(const QJsonValue& value, const QString& what, int min, bool oneForAll, int* perKind)
{
    // perKind must hold kArchiveKindCount ints. Kinds the object leaves out keep what the caller
    // stored there. With oneForAll, a bare number such as 4000 sets all three kinds. Every value
    // must lie from min to kMaxArchiveCapacity.
    static const char* const kNames[kArchiveKindCount] = { "hourly", "daily", "monthly" };
    if (oneForAll && value.isDouble()) {
        const int number = ToInt(value, what, min, kMaxArchiveCapacity);
        for (int kind = 0; kind < kArchiveKindCount; ++kind)
            perKind[kind] = number;
        return;
    }
    if (!value.isObject())
        Fail(what
            + (oneForAll ? QStringLiteral(": a number or an object of hourly, daily, monthly is needed")
                         : QStringLiteral(": an object of hourly, daily, monthly is needed")));
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The position of the matching name is the kind's index. A key that names no kind fails
        // instead of being ignored.
        const auto* name = std::find_if(std::begin(kNames), std::end(kNames),
            [&](const char* kindName) { return it.key() == QLatin1String(kindName); });
        if (name == std::end(kNames)) Fail(what + QStringLiteral(": no archive called ") + it.key());
        perKind[name - std::begin(kNames)]
            = ToInt(it.value(), what + QLatin1Char(' ') + it.key(), min, kMaxArchiveCapacity);
    }
}

// The order of steps matters. The clock is read first, because the built-in instrument is built
// from clockStart. Register, archive and capacity settings then overwrite what the base produced.
Scenario Parse(const QJsonObject& root)
{
    QDateTime clockStart;
    bool clockRunning = true;
    if (root.contains(QStringLiteral("clock"))) {
        const QJsonObject clock = root.value(QStringLiteral("clock")).toObject();
        if (clock.contains(QStringLiteral("start"))) {
            clockStart = QDateTime::fromString(clock.value(QStringLiteral("start")).toString(), Qt::ISODate);
            if (!clockStart.isValid()) Fail(QStringLiteral("clock start: expected a time like 2014-03-05T07:08:09"));
            // The wall-clock fields are kept as written and marked UTC, dropping any offset the
            // string carried. "07:08:09+02:00" therefore becomes 07:08:09 UTC.
            clockStart = QDateTime(clockStart.date(), clockStart.time(), Qt::UTC);
        }
        // Without a "running" key, or without a "clock" section at all, the clock runs.
        clockRunning = clock.value(QStringLiteral("running")).toBool(true);
    }

    Scenario scenario;
    // "empty" leaves scenario.instrument default-constructed. Any base other than the two names
    // fails.
    const QString base = root.value(QStringLiteral("base")).toString(QStringLiteral("builtin"));
    if (base != QLatin1String("builtin") && base != QLatin1String("empty"))
        Fail(QStringLiteral("base: \"builtin\" or \"empty\""));
    if (root.contains(QStringLiteral("archiveRecords"))) {
        if (base != QLatin1String("builtin"))
            Fail(QStringLiteral("archiveRecords: records are generated on the built-in base only"));
        ArchiveSizes sizes;
        // The counts start at ArchiveSizes' defaults, so a kind that archiveRecords leaves out
        // keeps its default count. The minimum here is 0, unlike archiveCapacity's 1.
        int counts[kArchiveKindCount] = { sizes.hourly, sizes.daily, sizes.monthly };
        ParsePerKind(root.value(QStringLiteral("archiveRecords")), QStringLiteral("archiveRecords"), 0, false, counts);
        sizes = { counts[0], counts[1], counts[2] };
        scenario.instrument = BuiltInInstrument(clockStart, sizes);
    } else if (base == QLatin1String("builtin")) {
        scenario.instrument = BuiltInInstrument(clockStart);
    }
    InstrumentState& state = scenario.instrument;
    // This also applies the start time to an empty base, which was not built from it.
    if (clockStart.isValid()) state.clockStart = clockStart;
    state.clockRunning = clockRunning;
    state.liveData = root.value(QStringLiteral("liveData")).toBool(true);

    // Holding registers get no pin set (nullptr). Only input registers are protected from live
    // data.
    if (root.contains(QStringLiteral("holding")))
        ParseRegisters(root.value(QStringLiteral("holding")), state.holding.data(), reg::kHoldingFirst,
            reg::kHoldingCount, QStringLiteral("holding"), nullptr);
    if (root.contains(QStringLiteral("input")))
        ParseRegisters(root.value(QStringLiteral("input")), state.input.data(), reg::kInputFirst, reg::kInputCount,
            QStringLiteral("input"), &state.pinnedInput);
    // Archives are parsed after the base, so listed records replace the generated ones for that
    // kind. A value that is not an object reads as an empty one and changes nothing.
    if (root.contains(QStringLiteral("archives")))
        ParseArchives(root.value(QStringLiteral("archives")).toObject(), state);
    if (root.contains(QStringLiteral("archiveCapacity")))
        ParsePerKind(root.value(QStringLiteral("archiveCapacity")), QStringLiteral("archiveCapacity"), 1, true,
            state.archiveCapacity.data());
    if (root.contains(QStringLiteral("growHourlyMs")))
        scenario.growHourlyMs
            = ToInt(root.value(QStringLiteral("growHourlyMs")), QStringLiteral("growHourlyMs"), 0, 24 * 3600 * 1000);
    // The fleet size and the gateway are each valid on their own but are checked together below.
    // For example, 50 meters with 255 units each is 12750 instruments, which is over
    // kMaxInstruments and fails.
    if (root.contains(QStringLiteral("meters")))
        scenario.fleetSize = ToInt(root.value(QStringLiteral("meters")), QStringLiteral("meters"), 1, kMaxInstruments);
    if (root.contains(QStringLiteral("gateway")))
        scenario.gatewayUnits = ParseUnits(root.value(QStringLiteral("gateway")), QStringLiteral("gateway"));
    if (InstrumentCount(scenario) > kMaxInstruments)
        Fail(QStringLiteral("meters and gateway: more than %1 instruments").arg(kMaxInstruments));
    // A "faults", "modem" or "rtu" value that is not an object reads as an empty object, so it
    // changes nothing rather than failing.
    if (root.contains(QStringLiteral("faults")))
        ParseFaults(root.value(QStringLiteral("faults")).toObject(), scenario.faults);

    const QJsonObject modem = root.value(QStringLiteral("modem")).toObject();
    if (modem.contains(QStringLiteral("answer")))
        scenario.modem.dialAnswer = modem.value(QStringLiteral("answer")).toString();
    // A missing "echo" keeps the ModemSettings default.
    scenario.modem.echoDialCommand = modem.value(QStringLiteral("echo")).toBool(scenario.modem.echoDialCommand);
    if (modem.contains(QStringLiteral("guardTimeMs")))
        scenario.modem.guardTimeMs
            = ToInt(modem.value(QStringLiteral("guardTimeMs")), QStringLiteral("modem guardTimeMs"), 0, 60'000);

    const QJsonObject rtu = root.value(QStringLiteral("rtu")).toObject();
    // The address is written into the instrument's holding register kNetworkNumber, limited to
    // 0–255.
    if (rtu.contains(QStringLiteral("address")))
        state.holdingAt(reg::kNetworkNumber) = static_cast<std::uint16_t>(
            ToInt(rtu.value(QStringLiteral("address")), QStringLiteral("rtu address"), 0, 255));
    // The minimum is 1 ms, so a gap of 0 cannot be set.
    if (rtu.contains(QStringLiteral("silenceGapMs")))
        scenario.silenceGapMs
            = ToInt(rtu.value(QStringLiteral("silenceGapMs")), QStringLiteral("rtu silenceGapMs"), 1, 60'000);
    return scenario;
}

} // namespace

// Items are split on commas, then each on '-'. One part is a single unit; two parts are a range.
// "1-3,7" gives 1, 2, 3, 7. "3-", "-1", "5-3" and "1-2-3" fail, and so does "1-3,2", because 2
// appears twice. `error` may be null.
std::optional<std::vector<std::uint8_t>> ParseUnitList(const QString& text, QString* error)
{
    std::vector<std::uint8_t> units;
    const auto fail = [&](const QString& why) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error = why;
        return std::nullopt;
    };
    const auto unitFrom = [](const QString& part, int* unit) {
        bool ok = false;
        *unit = part.trimmed().toInt(&ok);
        return ok && *unit >= 1 && *unit <= 255;
    };
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        int first = 0;
        int last = 0;
        if (ends.size() > 2 || !unitFrom(ends.front(), &first) || !unitFrom(ends.back(), &last) || last < first)
            return fail(QStringLiteral("not a unit or a range of units from 1 to 255: \"%1\"").arg(item));
        for (int unit = first; unit <= last; ++unit) {
            if (std::find(units.begin(), units.end(), unit) != units.end())
                return fail(QStringLiteral("unit %1 twice").arg(unit));
            units.push_back(static_cast<std::uint8_t>(unit));
        }
    }
    return units;
}

qint64 InstrumentCount(const Scenario& scenario)
{
    // A fleet size below 1 counts as 1, and an empty gateway counts as one unit. The product is
    // computed in qint64, so large inputs cannot overflow int before the limit check.
    return qint64(std::max(1, scenario.fleetSize)) * std::max<qint64>(1, qint64(scenario.gatewayUnits.size()));
}

Scenario BuiltInScenario()
{
    Scenario scenario;
    scenario.instrument = BuiltInInstrument();
    return scenario;
}

// There are two failure paths: JSON that does not parse or is not an object, and a ScenarioError
// thrown by Parse. Both return nullopt and set *error only when error is non-null.
std::optional<Scenario> ParseScenario(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                ? QStringLiteral("JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString())
                : QStringLiteral("a scenario is a JSON object");
        return std::nullopt;
    }
    try {
        return Parse(document.object());
    } catch (const ScenarioError& failure) {
        if (error) *error = failure.text;
        return std::nullopt;
    }
}

// A failure to open the file is prefixed with the path. Parse errors from ParseScenario are passed
// on as they are.
std::optional<Scenario> LoadScenario(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    return ParseScenario(file.readAll(), error);
}

} // namespace sim
