// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StatusCommand.h"

#include "cli/DurationText.h"

#include "cli/OptionParser.h"
#include "store/MeterStore.h"
#include "text/JsonText.h"

#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kStatus = QStringLiteral("status");
// The options that take a value; --json, the only flag, is passed to SplitSubcommand separately.
const QStringList kStatusValues { QStringLiteral("--db"), QStringLiteral("--warning"), QStringLiteral("--critical") };
const QString kJson = QStringLiteral("--json");
const QString kDurationForms = QStringLiteral("длительность: 90s, 30m, 2h, 1d");

const char* StateWord(CheckState state)
{
    switch (state) {
    case CheckState::Ok:
        return "OK";
    case CheckState::Warning:
        return "WARNING";
    case CheckState::Critical:
        return "CRITICAL";
    case CheckState::Unknown:
        return "UNKNOWN";
    }
    // A value outside the four enumerators falls through the switch and still gives a word.
    return "UNKNOWN";
}

// "45s", "5m", "3h", "2d": the largest unit that keeps the number small.
QString AgeText(qint64 seconds)
{
    // Each unit starts at twice its size and division truncates: 119 gives "119s", 120 "2m", 7199
    // "119m", 7200 "2h", 172800 "2d".
    if (seconds < 120) return QStringLiteral("%1s").arg(seconds);
    if (seconds < 120 * 60) return QStringLiteral("%1m").arg(seconds / 60);
    if (seconds < 48 * 3600) return QStringLiteral("%1h").arg(seconds / 3600);
    return QStringLiteral("%1d").arg(seconds / 86400);
}

qint64 AgeSeconds(const QDateTime& lastSuccess, const QDateTime& now)
{
    // A reading stamped ahead of this computer's clock is as fresh as can be.
    return std::max<qint64>(0, lastSuccess.secsTo(now));
}

// Every key is written even when empty, with JSON null for a missing serial number or reading, so
// each meter line has the same shape. Archives are keyed by kind name, so a later span of the same
// kind replaces an earlier one.
QJsonObject MeterJson(const WatchedMeter& meter, const QDateTime& now, CheckState state)
{
    QJsonObject object { { QStringLiteral("type"), QStringLiteral("meter_status") },
        { QStringLiteral("meter"), meter.name }, { QStringLiteral("state"), QLatin1String(StateWord(state)) } };
    object.insert(
        QStringLiteral("serial_number"), meter.serialNumber ? QJsonValue(int(*meter.serialNumber)) : QJsonValue());
    if (meter.lastSuccess) {
        object.insert(QStringLiteral("last_reading"), meter.lastSuccess->toUTC().toString(Qt::ISODate));
        object.insert(QStringLiteral("age_s"), AgeSeconds(*meter.lastSuccess, now));
    } else {
        object.insert(QStringLiteral("last_reading"), QJsonValue());
        object.insert(QStringLiteral("age_s"), QJsonValue());
    }
    QJsonObject archives;
    for (const ArchiveSpan& span : meter.archives)
        archives.insert(ArchiveKindName(span.kind),
            QJsonObject { { QStringLiteral("stored"), span.stored }, { QStringLiteral("first"), span.first.isoText() },
                { QStringLiteral("newest"), span.newest.isoText() }, { QStringLiteral("missing"), span.missing } });
    object.insert(QStringLiteral("archives"), archives);
    QJsonObject tags;
    for (const auto& [key, value] : meter.tags)
        tags.insert(key, value);
    object.insert(QStringLiteral("tags"), tags);
    return object;
}

// Gives, for example, "m1 (12345): WARNING, last reading <UTC time>, 3h ago", then every archive
// span, even one with nothing missing; a span with 96 stored and 4 missing reads "4 of 100".
QString MeterLine(const WatchedMeter& meter, const QDateTime& now, CheckState state)
{
    QString who = meter.name.isEmpty() ? QStringLiteral("-") : meter.name;
    if (meter.serialNumber) who += QStringLiteral(" (%1)").arg(*meter.serialNumber);
    QString line = QStringLiteral("%1: %2").arg(who, QLatin1String(StateWord(state)));
    if (meter.lastSuccess)
        line
            += QStringLiteral(", last reading %1, %2 ago")
                   .arg(meter.lastSuccess->toUTC().toString(Qt::ISODate), AgeText(AgeSeconds(*meter.lastSuccess, now)));
    else
        line += QStringLiteral(", never read");
    QStringList gaps;
    for (const ArchiveSpan& span : meter.archives)
        gaps << QStringLiteral("%1 %2 of %3")
                    .arg(ArchiveKindName(span.kind))
                    .arg(span.missing)
                    .arg(span.stored + span.missing);
    if (!gaps.isEmpty()) line += QStringLiteral("; missing records: ") + gaps.join(QStringLiteral(", "));
    return line + QLatin1Char('\n');
}

// The JSON form carries code 3, the same number RunStatusCommand returns as its exit code.
QString UnknownText(const QString& why, bool json)
{
    if (json)
        return JsonLineText(QJsonObject { { QStringLiteral("type"), QStringLiteral("status") },
            { QStringLiteral("state"), QStringLiteral("UNKNOWN") },
            { QStringLiteral("code"), int(CheckState::Unknown) }, { QStringLiteral("message"), why } });
    return QStringLiteral("MIRAT UNKNOWN - %1\n").arg(why);
}

} // namespace

bool IsStatusCommand(const QStringList& arguments)
{
    return IsSubcommand(arguments, kStatus, kStatusValues);
}

std::optional<qint64> DurationSeconds(const QString& text)
{
    const std::optional<qint64> ms = DurationMilliseconds(text);
    // Zero and anything that is not whole seconds are refused: a text worth 90000 ms gives 90, one
    // worth 1500 ms gives nothing.
    if (!ms || *ms == 0 || *ms % 1000 != 0) return std::nullopt;
    return *ms / 1000;
}

// --db is required and must parse as a store; --warning and --critical are optional and keep the
// 2h and 6h defaults when absent.
std::variant<StatusOptions, UsageError> ParseStatusOptions(const QStringList& arguments)
{
    QMap<QString, QString> values;
    StatusOptions options;
    SubcommandWords words;
    if (auto error = SplitSubcommand(arguments, kStatus, kStatusValues, { kJson }, words)) return *error;
    values = words.values;
    options.json = words.flags.contains(kJson);
    const QString address = values.value(QStringLiteral("--db"));
    if (address.isEmpty())
        return Refusal(UsageProblem::MissingValue, QStringLiteral("--db"), QString(), QStringLiteral("DB"));
    auto parsed = ParseStoreLocation(address);
    if (const auto* error = std::get_if<StoreError>(&parsed))
        return Refusal(UsageProblem::BadStore, QStringLiteral("--db"), QString(), StoreErrorText(*error));
    options.store = std::get<StoreLocation>(parsed);
    // Each pair ties an option to the field it fills, so both thresholds share one parse and one
    // refusal.
    for (const auto& [name, seconds] : { std::pair { QStringLiteral("--warning"), &options.warningSeconds },
             std::pair { QStringLiteral("--critical"), &options.criticalSeconds } }) {
        if (!values.contains(name)) continue;
        const auto duration = DurationSeconds(values.value(name));
        if (!duration) return Refusal(UsageProblem::UnknownChoice, name, values.value(name), kDurationForms);
        *seconds = *duration;
    }
    // Checked after defaults apply, so --warning 8h alone is refused against the default 6h
    // critical; equal thresholds are allowed.
    if (options.warningSeconds > options.criticalSeconds)
        return Refusal(UsageProblem::UnknownChoice, QStringLiteral("--warning"),
            values.value(QStringLiteral("--warning")), QStringLiteral("не больше --critical"));
    return options;
}

// Thresholds are strict: with --warning at 7200 s, an age of 7200 is still OK and 7201 is WARNING.
CheckState MeterState(const WatchedMeter& meter, const QDateTime& now, const StatusOptions& options)
{
    if (!meter.lastSuccess) return CheckState::Critical;
    const qint64 age = AgeSeconds(*meter.lastSuccess, now);
    if (age > options.criticalSeconds) return CheckState::Critical;
    if (age > options.warningSeconds) return CheckState::Warning;
    return CheckState::Ok;
}

QString StatusText(
    const std::vector<WatchedMeter>& meters, const QDateTime& now, const StatusOptions& options, CheckState& state)
{
    // The worst state is taken with std::max over the enum's order, Ok < Warning < Critical; this
    // loop never yields Unknown.
    state = CheckState::Ok;
    int late = 0, stale = 0, never = 0;
    long long missing = 0;
    std::optional<qint64> newestAge;
    std::optional<qint64> oldestAge;
    std::vector<CheckState> states;
    for (const WatchedMeter& meter : meters) {
        const CheckState s = MeterState(meter, now, options);
        states.push_back(s);
        state = std::max(state, s);
        // Each meter lands in at most one bucket: one never read is Critical but counted under
        // never, not stale, and ok is whatever remains.
        if (!meter.lastSuccess)
            ++never;
        else if (s == CheckState::Critical)
            ++stale;
        else if (s == CheckState::Warning)
            ++late;
        // Ages come only from meters read at least once; when none has been, both stay empty and
        // show as null or "no reading yet".
        if (meter.lastSuccess) {
            const qint64 age = AgeSeconds(*meter.lastSuccess, now);
            newestAge = newestAge ? std::min(*newestAge, age) : age;
            oldestAge = oldestAge ? std::max(*oldestAge, age) : age;
        }
        for (const ArchiveSpan& span : meter.archives)
            missing += span.missing;
    }
    const int ok = int(meters.size()) - late - stale - never;

    QString text;
    if (options.json) {
        QJsonObject summary { { QStringLiteral("type"), QStringLiteral("status") },
            { QStringLiteral("state"), QLatin1String(StateWord(state)) }, { QStringLiteral("code"), int(state) },
            { QStringLiteral("meters"), int(meters.size()) }, { QStringLiteral("ok"), ok },
            { QStringLiteral("late"), late }, { QStringLiteral("stale"), stale },
            { QStringLiteral("never_read"), never }, { QStringLiteral("missing_records"), missing },
            { QStringLiteral("warning_s"), options.warningSeconds },
            { QStringLiteral("critical_s"), options.criticalSeconds } };
        summary.insert(QStringLiteral("newest_age_s"), newestAge ? QJsonValue(*newestAge) : QJsonValue());
        summary.insert(QStringLiteral("oldest_age_s"), oldestAge ? QJsonValue(*oldestAge) : QJsonValue());
        text += JsonLineText(summary);
        // The summary line comes first, then one line a meter in the order the store gave them,
        // each with the state worked out above.
        for (std::size_t i = 0; i < meters.size(); ++i)
            text += JsonLineText(MeterJson(meters[i], now, states[i]));
        return text;
    }

    QStringList parts { QStringLiteral("%1 meters").arg(meters.size()) };
    if (late) parts << QStringLiteral("%1 late").arg(late);
    if (stale) parts << QStringLiteral("%1 stale").arg(stale);
    if (never) parts << QStringLiteral("%1 never read").arg(never);
    parts << (newestAge ? QStringLiteral("newest reading %1 ago").arg(AgeText(*newestAge))
                        : QStringLiteral("no reading yet"));
    // Performance data as the plugin guidelines write it: 'label'=value[UOM];warn;crit;min;max.
    QStringList perf { QStringLiteral("meters=%1;;;0").arg(meters.size()), QStringLiteral("ok=%1;;;0").arg(ok),
        QStringLiteral("late=%1;;;0").arg(late), QStringLiteral("stale=%1;;;0").arg(stale),
        QStringLiteral("never_read=%1;;;0").arg(never) };
    // The age entries share warn;crit;min, so warning 7200 s and critical 21600 s with a 300 s
    // newest age give "newest_age=300s;7200;21600;0".
    const QString thresholds = QStringLiteral("%1;%2;0").arg(options.warningSeconds).arg(options.criticalSeconds);
    if (newestAge) perf << QStringLiteral("newest_age=%1s;%2").arg(*newestAge).arg(thresholds);
    if (oldestAge) perf << QStringLiteral("oldest_age=%1s;%2").arg(*oldestAge).arg(thresholds);
    perf << QStringLiteral("missing_records=%1;;;0").arg(missing);
    // For example "MIRAT WARNING - 3 meters, 1 late, newest reading 5m ago | meters=3;;;0 ...",
    // followed by one line a meter.
    text += QStringLiteral("MIRAT %1 - %2 | %3\n")
                .arg(QLatin1String(StateWord(state)), parts.join(QStringLiteral(", ")), perf.join(QLatin1Char(' ')));
    for (std::size_t i = 0; i < meters.size(); ++i)
        text += MeterLine(meters[i], now, states[i]);
    return text;
}

int RunStatusCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    auto parsed = ParseStatusOptions(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        // Parsing failed, so the raw arguments decide the output form; the plugin line goes to
        // standard output for the monitor and the explanation to the error stream for a person.
        const bool json = arguments.contains(kJson);
        out << UnknownText(QStringLiteral("mirat-read: %1").arg(UsageErrorText(*error)), json);
        err << QStringLiteral("mirat-read: %1\nСправка: mirat-read --help\n").arg(UsageErrorText(*error));
        out.flush();
        err.flush();
        return int(CheckState::Unknown);
    }
    const StatusOptions& options = std::get<StatusOptions>(parsed);
    StoreOptions storeOptions;
    // The check opens the store read-only; it never writes to it.
    storeOptions.readOnly = true;
    const auto unknown = [&](const QString& why) {
        out << UnknownText(why, options.json);
        out.flush();
        return int(CheckState::Unknown);
    };
    auto opened = MeterStore::open(options.store, storeOptions);
    if (!opened.ok()) return unknown(StoreErrorText(opened.error));
    const auto meters = (*opened.value)->watchedMeters();
    if (!meters.ok()) return unknown(StoreErrorText(meters.error));
    // An empty store would otherwise pass as OK with zero meters, so it is reported as UNKNOWN.
    if (meters.value->empty()) return unknown(QStringLiteral("the store holds no meter"));
    CheckState state = CheckState::Ok;
    // The clock is read once, so every meter's age is measured from the same instant.
    out << StatusText(*meters.value, QDateTime::currentDateTimeUtc(), options, state);
    out.flush();
    return int(state);
}
