// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextStream>

#include <functional>

enum class ProgressStyle {
    Bar, // redrawn in place on a terminal
    Lines, // one line per meter when the error stream goes to a file or a pipe
    Silent, // --quiet
};

ProgressStyle ChooseProgressStyle(bool quiet, bool errorStreamIsTerminal);

// An archive reading's progress on the error stream, so that standard output
// carries only the values.
class ReadingProgress {
public:
    ReadingProgress(QTextStream& stream, ProgressStyle style, int barWidth = 30);
    // Draws nothing and hands each count of records read on: a fleet run
    // shows them, all meters together, in its own line.
    explicit ReadingProgress(std::function<void(int recordsRead)> recordsRead);

    void begin(const QString& meter, int wanted);
    // Records read so far; the bar is redrawn only when it would look different.
    void advance(int read);
    void end(int read);

private:
    // Between the ends only a changed bar is drawn; the last call shows the exact count.
    void drawBar(int read, bool last);

    QTextStream* stream_ = nullptr;
    std::function<void(int)> recordsRead_;
    ProgressStyle style_ = ProgressStyle::Silent;
    int barWidth_ = 1;
    QString meter_;
    int wanted_ = 0;
    int drawnCells_ = -1;
    int drawnRead_ = -1;
};
