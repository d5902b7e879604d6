// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/FrameTrace.h"

#include "cli/TraceFileOpen.h"
#include "cli/TraceFileWriter.h"
#include "instrument/FrameDecoder.h"
#include "instrument/FrameLine.h"

TraceOutput::TraceOutput(QTextStream& errorStream)
    : stream_(&errorStream)
{
}

TraceOutput::TraceOutput(std::unique_ptr<TraceFileWriter> file)
    : file_(std::move(file))
{
}

// Defaulted here, where TraceFileWriter is a complete type: the header only forward-declares it,
// and unique_ptr needs the full type to destroy file_.
TraceOutput::~TraceOutput() = default;

std::variant<std::unique_ptr<TraceOutput>, QString> TraceOutput::OpenFile(const QString& path)
{
    auto opened = OpenTraceFile(path);
    if (QString* reason = std::get_if<QString>(&opened)) return *reason;
    auto writer = std::make_unique<TraceFileWriter>(std::move(std::get<std::unique_ptr<QFile>>(opened)));
    // Built with new rather than make_unique because the file constructor is private, and
    // make_unique could not reach it.
    return std::unique_ptr<TraceOutput>(new TraceOutput(std::move(writer)));
}

void TraceOutput::writeLine(const QString& line)
{
    if (file_) {
        // Whole lines only: lines of several runs appending to one file never mix mid-line.
        file_->append((line + QLatin1Char('\n')).toUtf8());
        return;
    }
    *stream_ << line << QLatin1Char('\n');
    stream_->flush();
}

void TraceOutput::onWriteFailure(std::function<void()> listener)
{
    // On standard error there is no writer, so the listener is dropped and never called.
    if (file_) file_->onFailure(std::move(listener));
}

std::optional<QString> TraceOutput::finish()
{
    if (!file_) return std::nullopt;
    return file_->finish();
}

FrameTrace::FrameTrace(std::vector<TraceOutput*> outputs, const QString& meterName)
    : outputs_(std::move(outputs))
    , prefix_(meterName.isEmpty() ? QString() : meterName + QStringLiteral(": "))
{
}

void FrameTrace::frameSeen(const FrameRecord& frame)
{
    // sequence_ keeps state across calls, so it must follow every frame of this link once and in
    // order before that frame is decoded.
    const FrameContext context = sequence_.follow(frame);
    const QString line = prefix_ + FrameLine(DecodeFrame(frame, context));
    for (TraceOutput* output : outputs_)
        output->writeLine(line);
}
