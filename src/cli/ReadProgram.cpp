#include "cli/ReadProgram.h"

#include "cli/DescriptorLimit.h"
#include "cli/HelpText.h"
#include "cli/JsonLines.h"
#include "cli/OptionParser.h"
#include "cli/RunOutput.h"
#include "cli/SummaryTable.h"

#include <QCoreApplication>

Task<int> RunReadProgram(QStringList arguments, const ProgramStreams& streams, MeterReaderFactory makeReader,
    StopRequest& stop, MonotonicClock clock)
{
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
    if (options.version) {
        streams.out << QStringLiteral("mirat-read %1\n").arg(QCoreApplication::applicationVersion());
        co_return ToProcessCode(ExitCode::AllRead);
    }
    if (!makeReader) {
        streams.err << QStringLiteral("mirat-read: эта сборка не умеет соединяться с приборами\n");
        co_return ToProcessCode(ExitCode::NotConnected);
    }

    RunOutput output(options, streams.out, streams.err, streams.errorIsTerminal);
    const qint64 started = clock();
    const std::vector<MeterSummary> rows
        = co_await RunMeters(options, makeReader, output, stop, clock, OpenFileLimit());
    const ExitCode code = RunExitCode(rows, options.manyMeters);
    output.finish();

    if (options.manyMeters) {
        if (options.json)
            streams.out << JsonLine(SummaryJson(rows, clock() - started, ToProcessCode(code)));
        else
            streams.out << QLatin1Char('\n') << SummaryText(rows);
    }
    streams.out.flush();
    streams.err.flush();
    co_return ToProcessCode(code);
}
