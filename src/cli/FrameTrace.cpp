#include "cli/FrameTrace.h"

#include "instrument/FrameDecoder.h"
#include "instrument/FrameLine.h"

TraceOutput::TraceOutput(QTextStream& errorStream)
    : stream_(&errorStream)
{
}

TraceOutput::TraceOutput(std::unique_ptr<QFile> file)
    : file_(std::move(file))
{
}

std::variant<std::unique_ptr<TraceOutput>, QString> TraceOutput::OpenFile(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) return file->errorString();
    return std::unique_ptr<TraceOutput>(new TraceOutput(std::move(file)));
}

void TraceOutput::writeLine(const QString& line)
{
    if (file_) {
        // Unbuffered in effect: one write per line, so lines of several runs never mix mid-line.
        file_->write((line + QLatin1Char('\n')).toUtf8());
        file_->flush();
        return;
    }
    *stream_ << line << QLatin1Char('\n');
    stream_->flush();
}

FrameTrace::FrameTrace(std::vector<TraceOutput*> outputs, const QString& meterName)
    : outputs_(std::move(outputs))
    , prefix_(meterName.isEmpty() ? QString() : meterName + QStringLiteral(": "))
{
}

void FrameTrace::frameSeen(const FrameRecord& frame)
{
    const FrameContext context = sequence_.follow(frame);
    const QString line = prefix_ + FrameLine(DecodeFrame(frame, context));
    for (TraceOutput* output : outputs_)
        output->writeLine(line);
}
