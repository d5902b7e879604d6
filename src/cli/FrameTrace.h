#pragma once

#include "instrument/FrameSequence.h"
#include "link/FrameObserver.h"

#include <QFile>
#include <QString>
#include <QTextStream>

#include <memory>
#include <variant>
#include <vector>

// Where --trace and --trace-file put their lines: standard error, or a file
// opened for appending so that the runs of a night follow each other.
class TraceOutput {
public:
    // Standard error, through the stream the program's other messages use.
    explicit TraceOutput(QTextStream& errorStream);
    // The file, appended to; the system's reason when it cannot be opened.
    static std::variant<std::unique_ptr<TraceOutput>, QString> OpenFile(const QString& path);

    // One line; it reaches the file or the terminal at once, so a run that is
    // killed still leaves every frame it saw.
    void writeLine(const QString& line);

private:
    explicit TraceOutput(std::unique_ptr<QFile> file);

    std::unique_ptr<QFile> file_;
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
