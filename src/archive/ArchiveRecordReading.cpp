#include "archive/ArchiveRecordReading.h"

#include "archive/ArchiveReader.h"
#include "instrument/OperatorTexts.h"
#include "link/ReplyCheck.h"

namespace {

// How one attempt at a record ended.
enum class AttemptEnd {
    Read,
    Failed, // worth asking again; `finalMessage` is shown if it was the last attempt
    Fatal, // asking again cannot help; `finalMessage` is shown at once
    Interrupted, // the link went away under the exchange; end quietly
};

struct Attempt {
    AttemptEnd end = AttemptEnd::Failed;
    QString finalMessage;
};

QString ProgressStatus(int index, int recordCount)
{
    return QStringLiteral("Идет чтение архива: ") + QString::number(index) + QLatin1Char(':')
        + QString::number(recordCount - 1);
}

// The serial line's boxes as always; over TCP, where a failed exchange speaks
// in panel 2 alone, the last of five failures still gets a box saying why.
QString FinalExchangeMessage(ExchangeError error)
{
    const QString message = ExchangeFailureMessage(error);
    return message.isEmpty() ? ExchangeErrorText(error) : message;
}

const QString kRefusedRecordMessage = QStringLiteral("Ошибка чтения архива!");

Task<Attempt> AskForRecord(Exchange& exchange, ArchiveKind kind, int index, ArchiveReadingReport& report,
    std::array<std::uint8_t, kArchiveRecordBytes>& bytes)
{
    const auto request = ArchiveRequestPdu(kind, index);
    const ExchangeResult result = co_await exchange.exchange(request, kArchiveReplyPduLength);
    switch (result.error) {
    case ExchangeError::None:
        break;
    case ExchangeError::Interrupted:
    case ExchangeError::LineLost:
        co_return Attempt { AttemptEnd::Interrupted, {} };
    case ExchangeError::Busy:
    case ExchangeError::BadRequest:
        co_return Attempt { AttemptEnd::Fatal, FinalExchangeMessage(result.error) };
    default:
        co_return Attempt { AttemptEnd::Failed, FinalExchangeMessage(result.error) };
    }

    // A fresh buffer per attempt: a refused or short reply leaves nothing behind.
    std::array<std::uint8_t, kArchiveRecordBytes> recordBytes {};
    ReplyVerdict verdict = CheckReply(result.pdu, recordBytes);
    if (!verdict.refused() && verdict.copied != kArchiveRecordBytes) verdict = { ReplyProblem::WrongLength };
    // A reply of another function is no record of this archive, whatever it carries.
    if (!verdict.refused() && result.pdu[0] != request[0]) verdict = { ReplyProblem::OtherFunction };
    if (verdict.refused()) {
        report.message(ReplyProblemMessage(verdict.problem, verdict.exceptionCode));
        co_return Attempt { AttemptEnd::Failed, kRefusedRecordMessage };
    }
    bytes = recordBytes;
    co_return Attempt { AttemptEnd::Read, {} };
}

} // namespace

Task<RecordRead> ReadArchiveRecord(
    Exchange& exchange, ArchiveKind kind, int index, int recordCount, int delayMs, ArchiveReadingReport& report)
{
    RecordRead read;
    for (int failedAttempts = 0;; ++failedAttempts) {
        if (report.abortRequested()) {
            read.end = RecordReadEnd::Aborted;
            co_return read;
        }
        report.status(ProgressStatus(index, recordCount));
        const bool paced = co_await exchange.paceArchiveRequest(delayMs);
        if (!paced) {
            read.end = RecordReadEnd::Interrupted;
            co_return read;
        }
        // A click during the pause stops the reading before the request goes out.
        if (report.abortRequested()) {
            read.end = RecordReadEnd::Aborted;
            co_return read;
        }

        const Attempt attempt = co_await AskForRecord(exchange, kind, index, report, read.bytes);
        if (attempt.end == AttemptEnd::Read) {
            read.end = RecordReadEnd::Read;
            co_return read;
        }
        if (attempt.end == AttemptEnd::Interrupted) {
            read.end = RecordReadEnd::Interrupted;
            co_return read;
        }
        if (attempt.end == AttemptEnd::Fatal || failedAttempts >= kArchiveAttemptsPerRecord - 1) {
            report.message(attempt.finalMessage);
            report.status(QStringLiteral("Ошибка чтения архива"));
            read.end = RecordReadEnd::Failed;
            co_return read;
        }
    }
}
