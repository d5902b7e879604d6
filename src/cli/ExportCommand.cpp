#include "cli/ExportCommand.h"

#include "cli/ExitCode.h"
#include "cli/OptionParser.h"
#include "store/ArchiveRecordTime.h"
#include "store/MeterStore.h"
#include "text/FileReplace.h"

#include <QDate>
#include <QMap>

namespace {

const QString kExport = QStringLiteral("export");
const QStringList kExportValues { QStringLiteral("--db"), QStringLiteral("--meter"), QStringLiteral("--archive"),
    QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--format"), QStringLiteral("--out") };

std::optional<UsageError> ParseDate(const QString& option, const QString& text, std::optional<QDate>& date)
{
    if (text.isEmpty()) return std::nullopt;
    const QDate parsed = QDate::fromString(text, Qt::ISODate);
    // Qt also takes a date and time; only the plain date is asked for.
    if (!parsed.isValid() || text.size() != 10) return Refusal(UsageProblem::NotADate, option, text);
    date = parsed;
    return std::nullopt;
}

std::optional<UsageError> Split(const QStringList& arguments, QMap<QString, QString>& values)
{
    bool commandSeen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> inlineValue;
        if (name.startsWith(QLatin1String("--")) && name.contains(QLatin1Char('='))) {
            inlineValue = name.section(QLatin1Char('='), 1);
            name = name.section(QLatin1Char('='), 0, 0);
        }
        if (kExportValues.contains(name)) {
            if (values.contains(name)) return Refusal(UsageProblem::Repeated, name);
            QString value;
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                value = arguments[++i];
            if (value.isEmpty()) return Refusal(UsageProblem::MissingValue, name, QString(), name.mid(2).toUpper());
            values.insert(name, value);
        } else if (name.startsWith(QLatin1Char('-'))) {
            return Refusal(UsageProblem::UnknownOption, name);
        } else if (name == kExport && !commandSeen) {
            commandSeen = true;
        } else {
            return Refusal(UsageProblem::UnexpectedArgument, kExport, name);
        }
    }
    return std::nullopt;
}

} // namespace

bool IsExportCommand(const QStringList& arguments)
{
    // The help covers export too.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) return false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (!word.startsWith(QLatin1Char('-'))) return word == kExport;
        const bool takesValue = kExportValues.contains(word) || ReadOptionTakesValue(word);
        if (takesValue && !word.contains(QLatin1Char('='))) ++i;
    }
    return false;
}

std::variant<ExportOptions, UsageError> ParseExportOptions(const QStringList& arguments)
{
    QMap<QString, QString> values;
    if (auto error = Split(arguments, values)) return *error;
    for (const char* required : { "--db", "--meter", "--archive", "--format" })
        if (!values.contains(QLatin1String(required)))
            return Refusal(UsageProblem::MissingValue, QLatin1String(required), QString(),
                QString::fromLatin1(required).mid(2).toUpper());

    ExportOptions options;
    auto location = ParseStoreLocation(values.value(QStringLiteral("--db")));
    if (const auto* error = std::get_if<StoreError>(&location))
        return Refusal(UsageProblem::BadStore, QStringLiteral("--db"), QString(), StoreErrorText(*error));
    options.store = std::get<StoreLocation>(location);

    options.request.meter = values.value(QStringLiteral("--meter"));
    const QString kind = values.value(QStringLiteral("--archive"));
    const std::optional<ArchiveKind> parsedKind = ArchiveKindFromName(kind);
    if (!parsedKind)
        return Refusal(
            UsageProblem::UnknownChoice, QStringLiteral("--archive"), kind, QStringLiteral("hourly|daily|monthly"));
    options.request.kind = *parsedKind;

    const QString format = values.value(QStringLiteral("--format"));
    if (format == QStringLiteral("report"))
        options.request.format = ExportFormat::Report;
    else if (format == QStringLiteral("csv"))
        options.request.format = ExportFormat::Csv;
    else
        return Refusal(UsageProblem::UnknownChoice, QStringLiteral("--format"), format, QStringLiteral("report|csv"));

    DateRange& dates = options.request.dates;
    if (auto error = ParseDate(QStringLiteral("--from"), values.value(QStringLiteral("--from")), dates.from))
        return *error;
    if (auto error = ParseDate(QStringLiteral("--to"), values.value(QStringLiteral("--to")), dates.to)) return *error;
    if (dates.from && dates.to && *dates.from > *dates.to)
        return Refusal(UsageProblem::DatesReversed, QStringLiteral("--from"), QString(), QStringLiteral("--to"));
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
    storeOptions.readOnly = true;
    auto opened = MeterStore::open(options.store, storeOptions);
    if (!opened.ok()) return storeFailure(opened.error);
    const StoreResult<QByteArray> exported = ExportArchive(**opened.value, options.request);
    if (!exported.ok()) return storeFailure(exported.error);

    if (options.outFile.isEmpty()) {
        if (out.write(*exported.value) == exported.value->size()) return ToProcessCode(ExitCode::AllRead);
        err << QStringLiteral("mirat-read: не удалось вывести выгрузку: %1\n").arg(out.errorString());
        return ToProcessCode(ExitCode::WriteFailed);
    }
    const FileWriteResult written = ReplaceFile(options.outFile, *exported.value);
    if (written.ok()) return ToProcessCode(ExitCode::AllRead);
    err << QStringLiteral("mirat-read: не удалось записать файл «%1»: %2\n").arg(options.outFile, written.reason);
    return ToProcessCode(ExitCode::WriteFailed);
}
