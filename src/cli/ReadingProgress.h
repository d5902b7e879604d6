#pragma once

#include <QString>
#include <QTextStream>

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

    void begin(const QString& meter, int wanted);
    // Records read so far; the bar is redrawn only when it would look different.
    void advance(int read);
    void end(int read);

private:
    // Between the ends only a changed bar is drawn; the last call shows the exact count.
    void drawBar(int read, bool last);

    QTextStream& stream_;
    ProgressStyle style_;
    int barWidth_;
    QString meter_;
    int wanted_ = 0;
    int drawnCells_ = -1;
    int drawnRead_ = -1;
};
