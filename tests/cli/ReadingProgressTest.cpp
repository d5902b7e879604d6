// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ReadingProgress.h"

#include <gtest/gtest.h>

namespace {

// The first argument is quiet and the second is whether the stream is a terminal; quiet gives
// Silent either way.
TEST(ReadingProgress, StyleFollowsQuietAndTheTerminal)
{
    EXPECT_EQ(ChooseProgressStyle(false, true), ProgressStyle::Bar);
    EXPECT_EQ(ChooseProgressStyle(false, false), ProgressStyle::Lines);
    EXPECT_EQ(ChooseProgressStyle(true, true), ProgressStyle::Silent);
    EXPECT_EQ(ChooseProgressStyle(true, false), ProgressStyle::Silent);
}

TEST(ReadingProgress, BarRedrawsInPlaceOnlyWhenItChangesAndEndsTheLine)
{
    QString text;
    QTextStream stream(&text);
    // A bar of 10 cells, so each cell stands for a tenth of the 100 records.
    ReadingProgress progress(stream, ProgressStyle::Bar, 10);
    progress.begin(QStringLiteral("boiler"), 100);
    for (int read = 1; read <= 100; ++read)
        progress.advance(read);
    progress.end(100);
    // The empty bar, then one drawing per tenth.
    EXPECT_EQ(text.count(QLatin1Char('\r')), 11);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\rboiler [..........] 0/100")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\rboiler [##########] 100/100\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\rboiler [#####.....] 50/100")));
}

TEST(ReadingProgress, BarShowsTheLastCountOfAShortReading)
{
    QString text;
    QTextStream stream(&text);
    ReadingProgress progress(stream, ProgressStyle::Bar, 10);
    progress.begin(QString(), 100);
    // 35 of 100 fills three of ten cells and 37 still does, so 37 draws nothing new. end draws the
    // last count anyway, and the empty name is shown as "Архив".
    progress.advance(35);
    progress.advance(37);
    progress.end(37);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\rАрхив [###.......] 37/100\n"))) << text.toStdString();
}

TEST(ReadingProgress, LinesModeWritesOneLineAMeter)
{
    QString text;
    QTextStream stream(&text);
    // Built without a width; this style draws no bar.
    ReadingProgress progress(stream, ProgressStyle::Lines);
    progress.begin(QStringLiteral("boiler"), 24);
    for (int read = 1; read <= 24; ++read)
        progress.advance(read);
    progress.end(24);
    progress.begin(QStringLiteral("pump"), 10);
    progress.advance(3);
    progress.end(3);
    // Only end writes, one line per meter with the records read and the count expected, whether or
    // not the meter finished.
    EXPECT_EQ(text, QStringLiteral("boiler: прочитано записей 24 из 24\npump: прочитано записей 3 из 10\n"));
}

TEST(ReadingProgress, SilentWritesNothing)
{
    QString text;
    QTextStream stream(&text);
    ReadingProgress progress(stream, ProgressStyle::Silent);
    progress.begin(QStringLiteral("boiler"), 5);
    progress.advance(5);
    progress.end(5);
    // Flushing first makes the empty string prove that nothing was written, not that it is still
    // buffered.
    stream.flush();
    EXPECT_TRUE(text.isEmpty());
}

TEST(ReadingProgress, AnEmptyArchiveShowsAFullBar)
{
    QString text;
    QTextStream stream(&text);
    ReadingProgress progress(stream, ProgressStyle::Bar, 4);
    // An archive of zero records shows 0/0 with all four cells filled, as finished.
    progress.begin(QStringLiteral("m"), 0);
    progress.end(0);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\rm [####] 0/0\n"))) << text.toStdString();
}

} // namespace
