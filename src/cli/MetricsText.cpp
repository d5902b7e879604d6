// SPDX-License-Identifier: GPL-3.0-or-later
// The run's metrics in the text exposition format of Prometheus. Base units
// throughout, so that sums and rates across meters need no conversion: cubic
// meters, seconds, pascals.
#include "cli/MeterResultTable.h"
#include "cli/RunMetrics.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace {

// One technical atmosphere in pascals, exactly.
constexpr double kPascalsPerKgfCm2 = 98066.5;
// The same factor divides the flow from m3/h into m3/s and multiplies work hours into seconds.
constexpr double kSecondsPerHour = 3600;

// std::to_chars without a format gives the shortest text that reads back to the same double, fixed
// or scientific, whichever is shorter, and is locale-independent, so the decimal point is always
// '.'; 32 chars hold any double written this way.
QString Number(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, end - text);
}

// The tags' keys were checked as label names, clear of these, when the targets file was read.
QString MeterLabels(const MeterMetrics& m)
{
    // The serial label is the empty string when no serial number was read; the serial is a plain
    // integer and needs no escaping. Name, link and tag values are escaped; tag keys go in as they
    // are, in the order m.tags iterates.
    QString labels = QStringLiteral("meter=\"%1\",serial=\"%2\",link=\"%3\"")
                         .arg(EscapedLabelValue(m.name), m.serialNumber ? QString::number(*m.serialNumber) : QString(),
                             EscapedLabelValue(m.link));
    for (const auto& [key, value] : m.tags)
        labels += QStringLiteral(",%1=\"%2\"").arg(key, EscapedLabelValue(value));
    return labels;
}

// Text accumulates as a QString and becomes UTF-8 once, in bytes(); families come out in the order
// family() is called.
class Exposition {
public:
    // A family's HELP and TYPE lines, then its samples; a family without samples is left out.
    void family(const char* name, const char* type, const char* help, const QStringList& samples)
    {
        // A meter set with no archives, for example, gets no HELP or TYPE lines at all for the
        // archive families.
        if (samples.isEmpty()) return;
        text_ += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                     .arg(QLatin1String(name), QString::fromUtf8(help), QLatin1String(type));
        // Each sample already starts with its "{labels} value" or " value", so the name followed
        // by the sample forms one whole line.
        for (const QString& sample : samples)
            text_ += QLatin1String(name) + sample + QLatin1Char('\n');
    }
    QByteArray bytes() const { return text_.toUtf8(); }

private:
    QString text_;
};

// Each meter's labels, made once for all the families it appears in.
class LabelledMeters {
public:
    // Only a reference to `meters` is kept, so the vector must outlive this object; labels_ is
    // index-aligned with it.
    explicit LabelledMeters(const std::vector<MeterMetrics>& meters)
        : meters_(meters)
    {
        labels_.reserve(qsizetype(meters.size()));
        for (const MeterMetrics& m : meters)
            labels_ << MeterLabels(m);
    }
    const std::vector<MeterMetrics>& meters() const { return meters_; }
    const QString& labels(std::size_t i) const { return labels_[qsizetype(i)]; }

private:
    const std::vector<MeterMetrics>& meters_;
    QStringList labels_;
};

// One sample a meter, where `value` gives one.
QStringList PerMeter(
    const LabelledMeters& labelled, const std::function<std::optional<double>(const MeterMetrics&)>& value)
{
    QStringList samples;
    samples.reserve(qsizetype(labelled.meters().size()));
    // Walking by index keeps labels(i) paired with meters()[i]; a meter whose `value` returns
    // nullopt simply gets no sample.
    for (std::size_t i = 0; i < labelled.meters().size(); ++i)
        if (const auto v = value(labelled.meters()[i]))
            samples << QLatin1Char('{') + labelled.labels(i) + QLatin1String("} ") + Number(*v);
    return samples;
}

// Absence stays absent, so a value the meter never gave produces no sample rather than a zero.
std::optional<double> Scaled(const std::optional<double>& value, double factor)
{
    if (!value) return std::nullopt;
    return *value * factor;
}

} // namespace

// Backslash, double quote and newline are the three characters the exposition format escapes in
// label values; each input char is handled once, so a"b\c becomes a\"b\\c, and tabs and other
// characters pass through.
QString EscapedLabelValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            escaped += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

QByteArray MetricsText(const RunMetricsData& run)
{
    const auto& meters = run.meters;
    const LabelledMeters labelled(meters);
    Exposition out;
    // Every meter gets a sample here: 1 only for MeterResult::Read, 0 for every other result.
    out.family("mirat_meter_up", "gauge", "Whether the meter was read successfully in the last run (1) or not (0).",
        PerMeter(labelled, [](const MeterMetrics& m) { return m.result == MeterResult::Read ? 1.0 : 0.0; }));
    out.family("mirat_meter_last_success_timestamp_seconds", "gauge",
        "Unix time the meter's reading succeeded; only for meters read successfully in the last run.",
        PerMeter(labelled, [](const MeterMetrics& m) -> std::optional<double> {
            // An invalid readAt means no successful read, so no sample; dividing milliseconds by
            // 1000.0 keeps the fraction of a second.
            if (!m.readAt.isValid()) return std::nullopt;
            return m.readAt.toMSecsSinceEpoch() / 1000.0;
        }));
    out.family("mirat_meter_flow_rate_cubic_meters_per_second", "gauge",
        "Flow rate in cubic meters per second (the instrument's m3/h divided by 3600).",
        PerMeter(labelled, [](const MeterMetrics& m) { return Scaled(m.flowM3h, 1 / kSecondsPerHour); }));
    // For example 1.5 kgf/cm2 gives 1.5 × 98066.5 = 147099.75 Pa.
    out.family("mirat_meter_pressure_pascals", "gauge", "Pressure in pascals (the instrument's kgf/cm2 times 98066.5).",
        PerMeter(labelled, [](const MeterMetrics& m) { return Scaled(m.pressureKgfCm2, kPascalsPerKgfCm2); }));
    out.family("mirat_meter_forward_cubic_meters_total", "counter", "Forward volume total of the instrument.",
        PerMeter(labelled, [](const MeterMetrics& m) { return m.forwardM3; }));
    out.family("mirat_meter_reverse_cubic_meters_total", "counter", "Reverse volume total of the instrument.",
        PerMeter(labelled, [](const MeterMetrics& m) { return m.reverseM3; }));
    out.family("mirat_meter_work_time_seconds_total", "counter",
        "Work time of the instrument, to the hundredth of an hour it reports (36 s).",
        PerMeter(labelled, [](const MeterMetrics& m) -> std::optional<double> {
            if (!m.workHours) return std::nullopt;
            // Work hours come in hundredths, so seconds are whole multiples of 36; rounding
            // removes float noise, e.g. 12.34 h × 3600 = 44424 rather than 44423.99999.
            return std::round(*m.workHours * kSecondsPerHour);
        }));

    // These two families carry an extra archive label per span, so they are built here rather than
    // through PerMeter.
    QStringList newest;
    QStringList missing;
    for (std::size_t i = 0; i < meters.size(); ++i)
        for (const ArchiveSpan& span : meters[i].archives) {
            const QString labels
                = QStringLiteral("{%1,archive=\"%2\"}").arg(labelled.labels(i), ArchiveKindName(span.kind));
            // A span with no stored record gets no newest sample but still reports its missing
            // count.
            if (span.newestStart.isValid())
                newest << labels + QLatin1Char(' ') + Number(span.newestStart.toSecsSinceEpoch());
            missing << labels + QLatin1Char(' ') + Number(double(span.missing));
        }
    out.family("mirat_meter_archive_newest_record_timestamp_seconds", "gauge",
        "Unix time the newest stored archive record's interval began, by archive.", newest);
    out.family("mirat_meter_archive_missing_records", "gauge",
        "Records missing between the first and the newest stored record, by archive.", missing);
    // Always present, 0 when no records were read.
    out.family("mirat_meter_archive_records_read", "gauge", "Archive records read from the meter in the last run.",
        PerMeter(labelled, [](const MeterMetrics& m) { return double(m.recordsRead); }));
    out.family("mirat_meter_retries", "gauge", "Requests sent again in the last run after their exchange failed.",
        PerMeter(labelled, [](const MeterMetrics& m) -> std::optional<double> {
            // Untallied meters get no sample rather than a misleading 0.
            if (!m.tallied) return std::nullopt;
            return double(m.retries);
        }));

    out.family("mirat_meter_attempts", "gauge",
        "Turns the meter had in the last run: 1, more when --retry read it again.",
        PerMeter(labelled, [](const MeterMetrics& m) { return double(m.attempts); }));

    // Failure kinds that map to the same reason label add up in byReason; the std::map emits
    // reasons in sorted order.
    QStringList failures;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterMetrics& m = meters[i];
        std::map<QString, int> byReason;
        for (const auto& [kind, count] : m.failures)
            byReason[FailureReasonLabel(kind)] += count;
        // The meter's own result adds one more failure under its result key when the result table
        // marks that result as a failure reason.
        if (MeterResultRowOf(m.result).failureReason) ++byReason[MeterResultKey(m.result)];
        for (const auto& [reason, count] : byReason)
            failures << QStringLiteral("{%1,reason=\"%2\"} %3").arg(labelled.labels(i), reason, Number(count));
    }
    out.family("mirat_meter_failures", "gauge",
        "Failed exchanges and connections of the meter in the last run, by reason.", failures);
    out.family("mirat_meter_reading_duration_seconds", "gauge", "How long the meter's turn took in the last run.",
        PerMeter(labelled, [](const MeterMetrics& m) { return m.seconds; }));

    // Every meter in the list whose result is not Read counts as failed below, so read + failed
    // always equals meters.size().
    int read = 0;
    for (const MeterMetrics& m : meters)
        if (m.result == MeterResult::Read) ++read;
    // A single unlabelled sample; the leading space separates the family name from the value.
    const auto one = [](double value) { return QStringList { QLatin1Char(' ') + Number(value) }; };
    out.family("mirat_run_meters_read", "gauge", "Meters read successfully in the last run.", one(read));
    out.family("mirat_run_meters_failed", "gauge", "Meters whose reading failed in the last run.",
        one(double(meters.size()) - read));
    out.family("mirat_run_meters_not_started", "gauge", "Meters a stop (Ctrl-C) kept from their turn in the last run.",
        one(run.notStarted));
    out.family("mirat_run_duration_seconds", "gauge", "How long the last run took.", one(run.seconds));
    out.family(
        "mirat_run_exit_code", "gauge", "The exit code of the last run (0: every meter read).", one(run.exitCode));
    // Milliseconds divided by 1000.0, so the end time keeps its fraction of a second.
    out.family("mirat_run_end_timestamp_seconds", "gauge", "Unix time the last run ended.",
        one(run.endedAt.toMSecsSinceEpoch() / 1000.0));
    return out.bytes();
}
