#include "cli/ReadProgram.h"

#include "cli/ExportCommand.h"
#include "cli/FrameTrace.h"
#include "cli/HelpText.h"
#include "cli/OptionParser.h"
#include "cli/ReadingOutput.h"
#include "cli/SummaryTable.h"

#include <QBuffer>
#include <QJsonDocument>

#include <memory>

namespace {

bool Failed(const MeterSummary& row)
{
    return row.outcome.result != MeterResult::Read;
}

void PrintValues(QTextStream& out, const MeterSummary& row)
{
    out << ReadingText(row.outcome.values);
    for (const QString& file : row.outcome.files)
        out << QStringLiteral("Файл отчёта: %1\n").arg(file);
}

void PrintJson(QTextStream& out, const QJsonObject& object)
{
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString FailureLine(const MeterSummary& row)
{
    const QString who = row.name.isEmpty() ? QStringLiteral("mirat-read") : row.name;
    const QString why = row.outcome.message.isEmpty() ? MeterResultText(row.outcome.result) : row.outcome.message;
    return QStringLiteral("%1: %2\n").arg(who, why);
}

// The export writes bytes (a report is Windows-1251), past the text stream's encoding.
int RunExport(const QStringList& arguments, const ProgramStreams& streams)
{
    streams.out.flush();
    if (QIODevice* device = streams.out.device()) {
        const int code = RunExportCommand(arguments, *device, streams.err);
        streams.err.flush();
        return code;
    }
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    const int code = RunExportCommand(arguments, bytes, streams.err);
    streams.out << QString::fromLatin1(bytes.data());
    return code;
}

} // namespace

Task<int> RunReadProgram(
    QStringList arguments, const ProgramStreams& streams, MeterReader* reader, StopRequest& stop, MonotonicClock clock)
{
    if (IsExportCommand(arguments)) co_return RunExport(arguments, streams);
    auto parsed = ParseReadOptions(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        streams.err << QStringLiteral("mirat-read: %1\nСправка: mirat-read --help\n").arg(UsageErrorText(*error));
        co_return ToProcessCode(ExitCode::Usage);
    }
    const ReadOptions& options = std::get<ReadOptions>(parsed);
    if (options.help) {
        streams.out << HelpText();
        co_return ToProcessCode(ExitCode::AllRead);
    }
    if (!reader) {
        streams.err << QStringLiteral("mirat-read: эта сборка не умеет соединяться с приборами\n");
        co_return ToProcessCode(ExitCode::NotConnected);
    }

    // The store is opened once for the whole run, before any meter is reached.
    std::unique_ptr<MeterStore> store;
    std::unique_ptr<StoreSession> storeSession;
    if (options.store) {
        auto opened = MeterStore::open(*options.store);
        if (!opened.ok()) {
            streams.err << QStringLiteral("mirat-read: %1\n").arg(StoreErrorText(opened.error));
            co_return ToProcessCode(ExitCode::WriteFailed);
        }
        store = std::move(*opened.value);
        storeSession = std::make_unique<StoreSession>(*store, options.request);
    }

    // The trace's lines and a progress bar redrawn in place would cut into each other.
    ReadingProgress progress(
        streams.err, ChooseProgressStyle(options.quiet, streams.errorIsTerminal && !options.traceToErrorStream));
    TraceOutput traceToErrorStream(streams.err);
    std::unique_ptr<TraceOutput> traceFile;
    if (!options.traceFile.isEmpty()) {
        auto opened = TraceOutput::OpenFile(options.traceFile);
        if (const QString* reason = std::get_if<QString>(&opened)) {
            streams.err << QStringLiteral("mirat-read: --trace-file: не удалось открыть файл %1: %2\n")
                               .arg(options.traceFile, *reason);
            co_return ToProcessCode(ExitCode::WriteFailed);
        }
        traceFile = std::move(std::get<std::unique_ptr<TraceOutput>>(opened));
    }
    std::vector<TraceOutput*> traceOutputs;
    if (options.traceToErrorStream) traceOutputs.push_back(&traceToErrorStream);
    if (traceFile) traceOutputs.push_back(traceFile.get());
    reader->traceFramesTo(traceOutputs);
    const auto meterDone = [&](const MeterSummary& row) {
        if (Failed(row)) {
            streams.err << FailureLine(row);
            streams.err.flush();
        } else if (options.manyMeters && !options.json && !row.outcome.values.empty()) {
            streams.out << QStringLiteral("[%1]\n").arg(row.name);
            PrintValues(streams.out, row);
            streams.out.flush();
        }
    };
    const std::vector<MeterSummary> rows
        = co_await RunMeters(options, *reader, progress, stop, clock, meterDone, storeSession.get());
    reader->traceFramesTo({}); // the outputs end with this run
    const ExitCode code = RunExitCode(rows, options.manyMeters);

    if (options.manyMeters) {
        if (options.json)
            PrintJson(streams.out, SummaryJson(rows, ToProcessCode(code)));
        else
            streams.out << QLatin1Char('\n') << SummaryText(rows);
    } else if (!rows.empty()) {
        if (options.json)
            PrintJson(streams.out, MeterJson(rows.front()));
        else if (!Failed(rows.front()))
            PrintValues(streams.out, rows.front());
    }
    streams.out.flush();
    streams.err.flush();
    co_return ToProcessCode(code);
}
