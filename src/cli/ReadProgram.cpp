// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ReadProgram.h"

#include "cli/DescriptorLimit.h"
#include "cli/ExportCommand.h"
#include "cli/FrameTrace.h"
#include "cli/HelpText.h"
#include "cli/JsonLines.h"
#include "cli/MetricsFile.h"
#include "cli/MqttClient.h"
#include "cli/MqttPublisher.h"
#include "cli/MqttTexts.h"
#include "cli/OptionParser.h"
#include "cli/RunOutput.h"
#include "cli/StatusCommand.h"
#include "cli/SummaryTable.h"
#include "text/FileReplace.h"
#include "text/ProgramLicence.h"

#include <QBuffer>
#include <QCoreApplication>

#include <memory>

namespace {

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

Task<int> RunReadProgram(QStringList arguments, const ProgramStreams& streams, MeterReaderFactory makeReader,
    StopRequest& stop, MonotonicClock clock)
{
    if (IsExportCommand(arguments)) co_return RunExport(arguments, streams);
    if (IsStatusCommand(arguments)) co_return RunStatusCommand(arguments, streams.out, streams.err);
    auto parsed = ParseReadOptions(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        if (error->problem == UsageProblem::StoppedWhileReading) {
            streams.err << QStringLiteral("mirat-read: %1\n").arg(UsageErrorText(*error));
            co_return ToProcessCode(ExitCode::Stopped);
        }
        streams.err << QStringLiteral("mirat-read: %1\nСправка: mirat-read --help\n").arg(UsageErrorText(*error));
        co_return ToProcessCode(ExitCode::Usage);
    }
    const ReadOptions& options = std::get<ReadOptions>(parsed);
    if (options.help) {
        streams.out << HelpText();
        co_return ToProcessCode(ExitCode::AllRead);
    }
    if (options.version) {
        streams.out << QStringLiteral("mirat-read %1\n").arg(QCoreApplication::applicationVersion())
                    << QString::fromUtf8(kLicenceVersionLines);
        co_return ToProcessCode(ExitCode::AllRead);
    }
    if (!makeReader) {
        streams.err << QStringLiteral("mirat-read: эта сборка не умеет соединяться с приборами\n");
        co_return ToProcessCode(ExitCode::NotConnected);
    }

    // --metrics: whatever the run learnt, also when it ended early or was stopped.
    RunMetrics metrics;
    const qint64 started = clock();
    const auto withMetrics = [&](ExitCode code) {
        if (options.metricsFile.isEmpty()) return code;
        const std::optional<QString> failure = WriteMetricsFile(
            options.metricsFile, metrics, options.store, double(clock() - started) / 1000, ToProcessCode(code));
        if (!failure) return code;
        streams.err << QStringLiteral("mirat-read: --metrics: не удалось записать файл «%1»: %2\n")
                           .arg(options.metricsFile, *failure);
        return ExitCode::WriteFailed;
    };

    // A metrics file is written only once the meters are read: a name it can
    // never take is said before any meter is reached.
    if (!options.metricsFile.isEmpty()) {
        if (const QString refusal = FileRefusal(options.metricsFile); !refusal.isEmpty()) {
            streams.err << QStringLiteral("mirat-read: --metrics: не удалось записать файл «%1»: %2\n")
                               .arg(options.metricsFile, refusal);
            co_return ToProcessCode(ExitCode::WriteFailed);
        }
    }

    // The store is opened once for the whole run, before any meter is reached,
    // on a thread of its own that every meter's turn hands its readings to.
    std::unique_ptr<StoreThread> store;
    std::unique_ptr<StoreSession> storeSession;
    if (options.store) {
        StoreThread::Opened opened = co_await StoreThread::Open(*options.store);
        if (const StoreError* error = std::get_if<StoreError>(&opened)) {
            streams.err << QStringLiteral("mirat-read: %1\n").arg(StoreErrorText(*error));
            co_return ToProcessCode(withMetrics(ExitCode::WriteFailed));
        }
        store = std::move(std::get<std::unique_ptr<StoreThread>>(opened));
        storeSession = std::make_unique<StoreSession>(*store, options.request);
    }

    TraceOutput traceToErrorStream(streams.err);
    std::unique_ptr<TraceOutput> traceFile;
    if (!options.traceFile.isEmpty()) {
        auto opened = TraceOutput::OpenFile(options.traceFile);
        if (const QString* reason = std::get_if<QString>(&opened)) {
            streams.err << QStringLiteral("mirat-read: --trace-file: не удалось открыть файл %1: %2\n")
                               .arg(options.traceFile, *reason);
            co_return ToProcessCode(withMetrics(ExitCode::WriteFailed));
        }
        traceFile = std::move(std::get<std::unique_ptr<TraceOutput>>(opened));
        // A trace that can no longer be written ends the run as a stop would; the code says why.
        traceFile->onWriteFailure([&stop] { stop.request(); });
    }
    std::vector<TraceOutput*> traceOutputs;
    if (options.traceToErrorStream) traceOutputs.push_back(&traceToErrorStream);
    if (traceFile) traceOutputs.push_back(traceFile.get());
    // Every meter's reader traces to the same outputs, each line led by its meter's name.
    const MeterReaderFactory countingReaders = metrics.countingReaders(makeReader);
    const MeterReaderFactory tracingReaders = [&countingReaders, &traceOutputs] {
        std::unique_ptr<MeterReader> reader = countingReaders();
        reader->traceFramesTo(traceOutputs);
        return reader;
    };
    // The trace's lines and a progress line redrawn in place would cut into each other.
    RunOutput output(options, streams.out, streams.err, streams.errorIsTerminal && !options.traceToErrorStream);
    RunObserver& observed
        = options.metricsFile.isEmpty() ? static_cast<RunObserver&>(output) : metrics.observing(output);
    // --mqtt: connected while the first meters are reached; a broker that fails never holds the readings back.
    std::unique_ptr<MqttClient> mqtt;
    std::unique_ptr<MqttPublisher> publisher;
    if (options.mqtt) {
        mqtt = std::make_unique<MqttClient>(*options.mqtt, options.mqttTimeoutMs);
        mqtt->start();
        publisher = std::make_unique<MqttPublisher>(*mqtt, options.mqtt->prefix, options.meters, observed);
    }
    const std::vector<MeterSummary> rows = co_await RunMeters(options, tracingReaders,
        publisher ? static_cast<RunObserver&>(*publisher) : observed, stop, clock, OpenFileLimit(), storeSession.get());
    // Every turn's writes are done; the store closes on its own thread.
    if (store) co_await store->close();
    // Not inside a conditional expression: GCC 12 destroys such an awaited temporary twice.
    std::optional<QString> mqttFailure;
    if (mqtt) mqttFailure = co_await mqtt->finish(options.mqttTimeoutMs);
    const std::optional<QString> traceFailure = traceFile ? traceFile->finish() : std::nullopt;
    ExitCode runCode = traceFailure ? ExitCode::WriteFailed : RunExitCode(rows, options.manyMeters);
    // A meter's own failure says more than the broker's; the readings are in the store and files either way.
    if (mqttFailure && runCode == ExitCode::AllRead) runCode = ExitCode::PublishFailed;
    const ExitCode code = withMetrics(runCode);
    output.finish();

    if (options.manyMeters) {
        if (options.json)
            streams.out << JsonLine(SummaryJson(rows, clock() - started, ToProcessCode(code)));
        else
            streams.out << QLatin1Char('\n') << SummaryText(rows);
    }
    if (traceFailure)
        streams.err << QStringLiteral("mirat-read: --trace-file: не удалось записать в файл %1: %2\n")
                           .arg(options.traceFile, *traceFailure);
    if (mqttFailure) streams.err << MqttTexts::Line(*mqttFailure);
    streams.out.flush();
    streams.err.flush();
    co_return ToProcessCode(code);
}
