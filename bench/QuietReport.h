// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveReadingReport.h"

#include <cstdio>

// An archive reading's report with nothing to show but its messages, for the benchmarks.
class QuietReport : public ArchiveReadingReport {
public:
    void status(const QString&) override { }
    void message(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void readingStarted() override { }
    void progress(int, int) override { }
    bool abortRequested() override { return false; }
    void readingEnded() override { }
};
