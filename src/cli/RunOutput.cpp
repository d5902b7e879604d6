// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunOutput.h"

#include "cli/JsonLines.h"
#include "cli/ReadingOutput.h"
#include "cli/SummaryTable.h"

namespace {

// The fleet line is redrawn at most this often while records come in; a
// meter's end redraws it at once.
constexpr qint64 kRedrawIntervalMs = 100;

// Anything short of a full read counts as failed, a meter that never started included, so
// NotStarted rows also raise failed_ in meterEnded.
bool MeterFailed(const MeterSummary& row)
{
    return row.outcome.result != MeterResult::Read;
}

QString FailureLine(const MeterSummary& row)
{
    // A row without a name, as in a single-meter run, is reported under the program's name; the
    // outcome's message, when there is one, replaces the generic result text.
    const QString who = row.name.isEmpty() ? QStringLiteral("mirat-read") : row.name;
    const QString why = row.outcome.message.isEmpty() ? MeterResultText(row.outcome.result) : row.outcome.message;
    return QStringLiteral("%1: %2\n").arg(who, why);
}

// Only used for successful meters in a many-meter run with line-style progress; a meter with 240
// records and no message gives its name, its result text and ", записей 240".
QString ReadLine(const MeterSummary& row)
{
    QString line = QStringLiteral("%1: %2").arg(row.name, MeterResultText(row.outcome.result));
    if (row.outcome.records > 0) line += QStringLiteral(", записей %1").arg(row.outcome.records);
    if (!row.outcome.message.isEmpty()) line += QStringLiteral(" (%1)").arg(row.outcome.message);
    return line + QLatin1Char('\n');
}

} // namespace

RunOutput::RunOutput(const ReadOptions& options, QTextStream& out, QTextStream& err, bool errorIsTerminal)
    : options_(options)
    , out_(out)
    , err_(err)
    , style_(ChooseProgressStyle(options.quiet, errorIsTerminal))
{
}

RunOutput::~RunOutput() = default;

// A single meter gets one bar on the error stream, replaced on each call; in a fleet each meter's
// progress only reports record counts back through recordsAdvanced, so the one fleet line shows
// everything.
ReadingProgress& RunOutput::meterStarted(const MeterTarget&, std::size_t index)
{
    if (!options_.manyMeters) {
        singleProgress_ = std::make_unique<ReadingProgress>(err_, style_);
        return *singleProgress_;
    }
    // Registered at zero before the first draw, so the meter counts as running in the fleet line
    // at once.
    recordsOfRunning_[index] = 0;
    auto progress = std::make_unique<ReadingProgress>([this, index](int read) { recordsAdvanced(index, read); });
    ReadingProgress& shown = *progress;
    meterProgress_[index] = std::move(progress);
    drawFleetLine(true);
    return shown;
}

void RunOutput::meterEnded(const MeterSummary& row, std::size_t index)
{
    // Destroys the progress object handed out by meterStarted, so the runner must not touch that
    // reference after the meter ends.
    meterProgress_.erase(index);
    recordsOfRunning_.erase(index);
    if (options_.manyMeters) {
        ++ended_;
        if (MeterFailed(row)) ++failed_;
        recordsOfEnded_ += row.outcome.records;
        // Wiped before the meter's own line goes out on the same stream, then redrawn after it, so
        // the redrawn line always stays last on the terminal.
        clearFleetLine();
    }
    // An index past the configured meters falls back to a default target, giving an empty zone and
    // tags in its JSON line.
    static const MeterTarget kUnknown;
    printEnded(row, index < options_.meters.size() ? options_.meters[index] : kUnknown);
    if (options_.manyMeters) drawFleetLine(true);
}

void RunOutput::meterToRetry(const MeterSummary& row, std::size_t index)
{
    // Counters are left alone: the meter will end again after its retry, and it is counted once,
    // then.
    meterProgress_.erase(index);
    recordsOfRunning_.erase(index);
    clearFleetLine();
    const QString who = row.name.isEmpty() ? QStringLiteral("mirat-read") : row.name;
    const QString why = row.outcome.message.isEmpty() ? MeterResultText(row.outcome.result) : row.outcome.message;
    err_ << QStringLiteral("%1: %2; будет прочитан ещё раз в конце обхода\n").arg(who, why);
    err_.flush();
    drawFleetLine(true);
}

void RunOutput::finish()
{
    clearFleetLine();
    err_.flush();
}

void RunOutput::recordsAdvanced(std::size_t index, int read)
{
    // Holds the latest total for the running meter, not an increment, so the sum in drawFleetLine
    // stays right however often it is called.
    recordsOfRunning_[index] = read;
    drawFleetLine(false);
}

// Error stream: failures always, successes only as text lines in a line-style fleet run. Standard
// output: with --json every meter's line, failed ones too; otherwise one meter's values only when
// read, and a fleet meter's block whenever it has values, even after a failure.
void RunOutput::printEnded(const MeterSummary& row, const MeterTarget& meter)
{
    // A meter that never began has its line in the summary only.
    if (row.outcome.result == MeterResult::NotStarted) {
    } else if (MeterFailed(row)) {
        err_ << FailureLine(row);
    } else if (options_.manyMeters && style_ == ProgressStyle::Lines) {
        err_ << ReadLine(row);
    }
    err_.flush();

    if (options_.json) {
        if (options_.jsonRecords) out_ << RecordJsonLines(row);
        out_ << MeterJsonLine(row, meter.zone, meter.tags);
    } else if (!options_.manyMeters && !MeterFailed(row)) {
        printValues(row);
    } else if (options_.manyMeters && !row.outcome.values.empty()) {
        out_ << QStringLiteral("[%1]\n").arg(row.name);
        printValues(row);
    }
    out_.flush();
}

void RunOutput::printValues(const MeterSummary& row)
{
    out_ << ReadingText(row.outcome.values);
    for (const QString& file : row.outcome.files)
        out_ << QStringLiteral("Файл отчёта: %1\n").arg(file);
}

void RunOutput::drawFleetLine(bool now)
{
    // Only the bar style of a fleet run draws it; in every other case drawnWidth_ stays 0, so
    // clearFleetLine does nothing either.
    if (style_ != ProgressStyle::Bar || !options_.manyMeters) return;
    // Throttles only the record-driven redraws; sinceDrawn_ is invalid before the first draw, so
    // that first one always goes out.
    if (!now && sinceDrawn_.isValid() && sinceDrawn_.elapsed() < kRedrawIntervalMs) return;
    sinceDrawn_.start();
    long long records = recordsOfEnded_;
    // Finished meters' records plus each running meter's latest count, so a meter's records are
    // never counted twice when it moves from running to ended.
    for (const auto& [index, read] : recordsOfRunning_)
        records += read;
    const QString line = QStringLiteral("Опрошено %1 из %2, с ошибкой %3, идёт %4; записей прочитано %5")
                             .arg(ended_)
                             .arg(options_.meters.size())
                             .arg(failed_)
                             .arg(recordsOfRunning_.size())
                             .arg(records);
    // Spaces wipe what a longer line left behind.
    err_ << '\r' << line.leftJustified(drawnWidth_);
    // Remembered so the next draw pads to at least this width (a 60-character line followed by a
    // 58-character one gets 2 trailing spaces) and so clearFleetLine knows how much to blank.
    drawnWidth_ = line.size();
    err_.flush();
}

void RunOutput::clearFleetLine()
{
    if (drawnWidth_ == 0) return;
    // Overwrites the line with spaces and returns to column 0, so the next text starts at the
    // line's beginning; the callers flush after writing.
    err_ << '\r' << QString(drawnWidth_, QLatin1Char(' ')) << '\r';
    drawnWidth_ = 0;
}
