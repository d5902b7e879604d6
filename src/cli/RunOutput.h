// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterRunner.h"
#include "cli/ReadOptions.h"
#include "cli/ReadingProgress.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <QTimeZone>

#include <cstddef>
#include <map>
#include <memory>

// What a run prints while it goes. One meter: its archive progress bar, and
// its failure on the error stream. A --targets run: on a terminal one line,
// redrawn, with the meters done, running and failed and the records read;
// elsewhere one line a finished meter. Values go to standard output as each
// meter finishes: a block for people, or with --json one JSON line a meter.
class RunOutput : public RunObserver {
public:
    RunOutput(const ReadOptions& options, QTextStream& out, QTextStream& err, bool errorIsTerminal);
    ~RunOutput() override;

    ReadingProgress& meterStarted(const MeterTarget& meter, std::size_t index) override;
    void meterEnded(const MeterSummary& row, std::size_t index) override;
    void meterToRetry(const MeterSummary& row, std::size_t index) override;

    // Clears the redrawn line before the summary goes out.
    void finish();

private:
    void recordsAdvanced(std::size_t index, int read);
    void printEnded(const MeterSummary& row, const MeterTarget& meter);
    void printValues(const MeterSummary& row);
    void drawFleetLine(bool now);
    void clearFleetLine();

    const ReadOptions& options_;
    QTextStream& out_;
    QTextStream& err_;
    const ProgressStyle style_;
    std::unique_ptr<ReadingProgress> singleProgress_;
    std::map<std::size_t, std::unique_ptr<ReadingProgress>> meterProgress_;
    std::map<std::size_t, int> recordsOfRunning_;
    int ended_ = 0;
    int failed_ = 0;
    long long recordsOfEnded_ = 0;
    qsizetype drawnWidth_ = 0;
    QElapsedTimer sinceDrawn_;
};
