// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ReadingProgress.h"

#include <algorithm>

ProgressStyle ChooseProgressStyle(bool quiet, bool errorStreamIsTerminal)
{
    // --quiet wins even on a terminal; otherwise a terminal gets the redrawn bar, a file or pipe
    // one line at the end.
    if (quiet) return ProgressStyle::Silent;
    return errorStreamIsTerminal ? ProgressStyle::Bar : ProgressStyle::Lines;
}

ReadingProgress::ReadingProgress(QTextStream& stream, ProgressStyle style, int barWidth)
    : stream_(&stream)
    , style_(style)
    , barWidth_(std::max(1, barWidth))
{
}

// stream_ stays null in this form; each public method returns before reaching it because
// recordsRead_ is set.
ReadingProgress::ReadingProgress(std::function<void(int recordsRead)> recordsRead)
    : recordsRead_(std::move(recordsRead))
{
}

void ReadingProgress::begin(const QString& meter, int wanted)
{
    if (recordsRead_) {
        // A fleet line is told 0 at the start, so this meter is counted from zero.
        recordsRead_(0);
        return;
    }
    meter_ = meter.isEmpty() ? QStringLiteral("Архив") : meter;
    // A negative count becomes 0; resetting the drawn values makes the first drawBar paint.
    wanted_ = std::max(0, wanted);
    drawnCells_ = -1;
    drawnRead_ = -1;
    if (style_ == ProgressStyle::Bar) drawBar(0, false);
}

void ReadingProgress::advance(int read)
{
    if (recordsRead_) {
        recordsRead_(read);
        return;
    }
    if (style_ == ProgressStyle::Bar) drawBar(read, false);
}

void ReadingProgress::end(int read)
{
    if (recordsRead_) {
        recordsRead_(read);
        return;
    }
    switch (style_) {
    case ProgressStyle::Bar:
        drawBar(read, true);
        *stream_ << '\n';
        break;
    case ProgressStyle::Lines:
        *stream_ << QStringLiteral("%1: прочитано записей %2 из %3\n").arg(meter_).arg(read).arg(wanted_);
        break;
    case ProgressStyle::Silent:
        return;
    }
    stream_->flush();
}

void ReadingProgress::drawBar(int read, bool last)
{
    const int shown = std::clamp(read, 0, wanted_);
    // Example: wanted 168, width 30, read 100 gives 100*30/168 = 17 cells; the qint64 product
    // keeps large counts from overflowing; wanted 0 draws a full bar.
    const int cells = wanted_ > 0 ? static_cast<int>(qint64(shown) * barWidth_ / wanted_) : barWidth_;
    // A repaint per record would cost more than the record on a fast line.
    const bool countMatters = last || shown == wanted_;
    // Skipped when the cells are unchanged, unless a final or full count differs from what was
    // drawn.
    if (cells == drawnCells_ && (shown == drawnRead_ || !countMatters)) return;
    drawnCells_ = cells;
    drawnRead_ = shown;
    *stream_ << '\r' << meter_ << QStringLiteral(" [") << QString(cells, QLatin1Char('#'))
             << QString(barWidth_ - cells, QLatin1Char('.')) << QStringLiteral("] ") << shown << '/' << wanted_;
    stream_->flush();
}
