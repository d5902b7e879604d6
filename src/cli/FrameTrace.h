// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/FrameSequence.h"
#include "link/FrameObserver.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class TraceFileWriter;

// Where --trace and --trace-file put their lines: standard error, or a file
// opened for appending so that the runs of a night follow each other.
class TraceOutput {
public:
    // Standard error, through the stream the program's other messages use.
    explicit TraceOutput(QTextStream& errorStream);
    // The file, appended to (see OpenTraceFile); why it cannot be opened.
    static std::variant<std::unique_ptr<TraceOutput>, QString> OpenFile(const QString& path);
    ~TraceOutput();

    // One line; it goes to the terminal, or to the file's own writer, at once,
    // so a run that is stopped still leaves every frame it saw, and a slow
    // disk never holds up the links.
    void writeLine(const QString& line);
    // Called from the event loop when a line could not be written to the file.
    void onWriteFailure(std::function<void()> listener);
    // Waits until every line reached the file; why one could not, if so.
    std::optional<QString> finish();

private:
    explicit TraceOutput(std::unique_ptr<TraceFileWriter> file);

    std::unique_ptr<TraceFileWriter> file_;
    QTextStream* stream_ = nullptr;
};

// The frames of one meter's link as the traffic monitor's lines, each led by
// the meter's name in a --targets run.
class FrameTrace : public FrameObserver {
public:
    FrameTrace(std::vector<TraceOutput*> outputs, const QString& meterName);

    void frameSeen(const FrameRecord& frame) override;

private:
    std::vector<TraceOutput*> outputs_;
    QString prefix_;
    FrameSequence sequence_;
};
