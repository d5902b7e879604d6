// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ExportCommand.h"

#include "cli/ExitCode.h"
#include "cli/OptionParser.h"
#include "store/ArchiveRecordTime.h"
#include "store/MeterStore.h"
#include "text/FileReplace.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>

namespace {

const QString kExport = QStringLiteral("export");
// The options taking a value; both the recognizing and the splitting of the subcommand use this
// list.
const QStringList kExportValues { QStringLiteral("--db"), QStringLiteral("--meter"), QStringLiteral("--archive"),
    QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--format"), QStringLiteral("--out") };
// Options that may be given more than once, each time adding a value.
const QString kRepeatable = QStringLiteral("--meter");

// "2024-06-14", "2024-06-14T06:00[:00]" (the meter's own time), or with "Z" or
// an offset "+03:00" (an instant); a space may stand for the "T".
std::optional<UsageError> ParseBound(const QString& option, const QString& text, std::optional<PeriodBound>& bound)
{
    // An absent option arrives as empty text from values.value and leaves `bound` unset, meaning
    // no limit on that side.
    if (text.isEmpty()) return std::nullopt;
    // Groups: 1 is the date; 2 and 3 are hour and minute; 4 is optional seconds; 5 is "Z" or an
    // offset with or without a colon. A zone can only follow a time.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2}))?(Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    PeriodBound parsed;
    // The date is read before hasMatch is checked. On no match the capture is empty, so the
    // refusal below follows.
    parsed.date = QDate::fromString(match.captured(1), Qt::ISODate);
    if (!match.hasMatch() || !parsed.date.isValid()) return Refusal(UsageProblem::NotADate, option, text);
    if (match.hasCaptured(2)) {
        // Absent seconds capture as empty text, which toInt turns into 0. An hour of 25 makes an
        // invalid QTime and is refused.
        const QTime time(match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
        if (!time.isValid()) return Refusal(UsageProblem::NotADate, option, text);
        parsed.time = time;
    }
    if (match.hasCaptured(5)) {
        const QString zone = match.captured(5);
        int offset = 0;
        if (zone != QStringLiteral("Z")) {
            // "+0530" and "+05:30" both become the digits "0530": 5 h 30 min, an offset of 19800
            // s. "-03" gives -10800.
            const QString digits = QString(zone.mid(1)).remove(u':');
            const int hours = digits.left(2).toInt();
            const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
            // Fourteen hours is the widest offset accepted.
            if (hours > 14 || minutes > 59) return Refusal(UsageProblem::NotADate, option, text);
            offset = (hours * 3600 + minutes * 60) * (zone.startsWith(u'-') ? -1 : 1);
        }
        parsed.offsetSeconds = offset;
    }
    bound = parsed;
    return std::nullopt;
}

// Where a bound lies, for telling a reversed period: an instant where it has
// an offset, else a local time; nothing where the two cannot be compared.
std::optional<QDateTime> Comparable(const PeriodBound& bound, bool periodEnd, bool instants)
{
    // When one bound has an offset and the other has none, nothing is returned and the reversal
    // check is skipped.
    if (bound.offsetSeconds.has_value() != instants) return std::nullopt;
    // Local bounds are both placed in UTC, which serves only to compare them with each other.
    if (!instants) return LocalBound(bound, QTimeZone::utc(), periodEnd);
    // ParseBound's pattern allows an offset only after a time, so `time` is set whenever
    // `offsetSeconds` is.
    return QDateTime(bound.date, *bound.time, Qt::OffsetFromUTC, *bound.offsetSeconds);
}

} // namespace

bool IsExportCommand(const QStringList& arguments)
{
    return IsSubcommand(arguments, kExport, kExportValues);
}

std::variant<ExportOptions, UsageError> ParseExportOptions(const QStringList& arguments)
{
    QMap<QString, QString> values;
    ExportOptions options;
    SubcommandWords words;
    // --meter may repeat, and its values arrive in order in words.repeated; every other option is
    // in words.values.
    if (auto error = SplitSubcommand(arguments, kExport, kExportValues, {}, words, kRepeatable)) return *error;
    values = words.values;
    options.request.meters = words.repeated;
    // The placeholder in the refusal comes from the option's name: "--db" gives "DB".
    for (const char* required : { "--db", "--archive", "--format" })
        if (!values.contains(QLatin1String(required)))
            return Refusal(UsageProblem::MissingValue, QLatin1String(required), QString(),
                QString::fromLatin1(required).mid(2).toUpper());

    auto location = ParseStoreLocation(values.value(QStringLiteral("--db")));
    if (const auto* error = std::get_if<StoreError>(&location))
        return Refusal(UsageProblem::BadStore, QStringLiteral("--db"), QString(), StoreErrorText(*error));
    options.store = std::get<StoreLocation>(location);

    const QString kind = values.value(QStringLiteral("--archive"));
    const std::optional<ArchiveKind> parsedKind = ArchiveKindFromName(kind);
    if (!parsedKind)
        return Refusal(
            UsageProblem::UnknownChoice, QStringLiteral("--archive"), kind, QStringLiteral("hourly|daily|monthly"));
    options.request.kind = *parsedKind;

    const QString format = values.value(QStringLiteral("--format"));
    // Anything other than the three exact lowercase names is refused.
    if (format == QStringLiteral("report"))
        options.request.format = ExportFormat::Report;
    else if (format == QStringLiteral("csv"))
        options.request.format = ExportFormat::Csv;
    else if (format == QStringLiteral("json"))
        options.request.format = ExportFormat::Json;
    else
        return Refusal(
            UsageProblem::UnknownChoice, QStringLiteral("--format"), format, QStringLiteral("report|csv|json"));
    // The window's report is one meter's: its header names one serial number.
    if (options.request.format == ExportFormat::Report && options.request.meters.size() != 1)
        return Refusal(UsageProblem::ReportNeedsOneMeter, QStringLiteral("--format"), format);

    std::optional<PeriodBound>& from = options.request.from;
    std::optional<PeriodBound>& to = options.request.to;
    if (auto error = ParseBound(QStringLiteral("--from"), values.value(QStringLiteral("--from")), from)) return *error;
    if (auto error = ParseBound(QStringLiteral("--to"), values.value(QStringLiteral("--to")), to)) return *error;
    if (from && to) {
        const bool instants = from->offsetSeconds.has_value();
        const auto start = Comparable(*from, false, instants);
        const auto end = Comparable(*to, true, instants);
        // A date ends its period with its whole day: one before the first day is reversed, not empty.
        if (start && end && (to->time ? *start > *end : *start >= *end))
            return Refusal(UsageProblem::DatesReversed, QStringLiteral("--from"), QString(), QStringLiteral("--to"));
    }
    // An empty or absent --out sends the export to `out`.
    options.outFile = values.value(QStringLiteral("--out"));
    return options;
}

int RunExportCommand(const QStringList& arguments, QIODevice& out, QTextStream& err)
{
    auto parsed = ParseExportOptions(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        err << QStringLiteral("mirat-read: %1\nСправка: mirat-read --help\n").arg(UsageErrorText(*error));
        return ToProcessCode(ExitCode::Usage);
    }
    const ExportOptions& options = std::get<ExportOptions>(parsed);
    const auto storeFailure = [&](const StoreError& error) {
        err << QStringLiteral("mirat-read: %1\n").arg(StoreErrorText(error));
        return ToProcessCode(ExitCode::WriteFailed);
    };

    StoreOptions storeOptions;
    // The store is opened read-only, since exporting only reads it.
    storeOptions.readOnly = true;
    auto opened = MeterStore::open(options.store, storeOptions);
    if (!opened.ok()) return storeFailure(opened.error);
    // The whole export is built in memory before anything is written.
    const StoreResult<QByteArray> exported = ExportArchive(**opened.value, options.request);
    if (!exported.ok()) return storeFailure(exported.error);

    if (options.outFile.isEmpty()) {
        // A short write counts as a failure and is reported with the device's error string.
        if (out.write(*exported.value) == exported.value->size()) return ToProcessCode(ExitCode::AllRead);
        err << QStringLiteral("mirat-read: не удалось вывести выгрузку: %1\n").arg(out.errorString());
        return ToProcessCode(ExitCode::WriteFailed);
    }
    // The file is written only after the export succeeded, so a store error leaves any existing
    // file as it was.
    const FileWriteResult written = ReplaceFile(options.outFile, *exported.value);
    if (written.ok()) return ToProcessCode(ExitCode::AllRead);
    err << QStringLiteral("mirat-read: не удалось записать файл «%1»: %2\n").arg(options.outFile, written.reason);
    return ToProcessCode(ExitCode::WriteFailed);
}
