// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveRecordReading.h"

#include "archive/ArchiveReader.h"
#include "instrument/OperatorTexts.h"
#include "link/ReplyCheck.h"

namespace {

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

// One attempt at the record; `finalMessage` is what the operator is shown if
// it was the last (a Failed one) or one that cannot be asked again (Fatal).
Task<AttemptEnd> AskForRecord(Exchange& exchange, ArchiveKind kind, int index, ArchiveReadingReport& report,
    std::array<std::uint8_t, kArchiveRecordBytes>& bytes, QString& finalMessage, OperationOutcome& failure)
{
    const auto request = ArchiveRequestPdu(kind, index);
    const ExchangeResult result = co_await exchange.exchange(request, kArchiveReplyPduLength);
    if (!result.ok()) {
        failure = { .exchangeError = result.error, .replyProblem = ReplyProblem::None, .exceptionCode = 0 };
        finalMessage = FinalExchangeMessage(result.error);
        co_return AttemptEndOf(result.error);
    }

    // A fresh buffer per attempt: a refused or short reply leaves nothing behind.
    std::array<std::uint8_t, kArchiveRecordBytes> recordBytes {};
    ReplyVerdict verdict = CheckReply(result.pdu, recordBytes);
    if (!verdict.refused() && verdict.copied != kArchiveRecordBytes) verdict = { ReplyProblem::WrongLength };
    // A reply of another function is no record of this archive, whatever it carries.
    if (!verdict.refused() && result.pdu[0] != request[0]) verdict = { ReplyProblem::OtherFunction };
    if (verdict.refused()) {
        report.message(ReplyProblemMessage(verdict.problem, verdict.exceptionCode));
        failure = { .exchangeError = ExchangeError::None,
            .replyProblem = verdict.problem,
            .exceptionCode = verdict.exceptionCode };
        finalMessage = kRefusedRecordMessage;
        co_return AttemptEnd::Failed;
    }
    bytes = recordBytes;
    co_return AttemptEnd::Read;
}

} // namespace

AttemptEnd AttemptEndOf(ExchangeError error)
{
    switch (error) {
    case ExchangeError::None:
        return AttemptEnd::Read;
    case ExchangeError::Interrupted:
    case ExchangeError::LineLost:
        return AttemptEnd::Interrupted;
    case ExchangeError::Busy:
    case ExchangeError::BadRequest:
        return AttemptEnd::Fatal;
    default:
        return AttemptEnd::Failed;
    }
}

Task<RecordReadEnd> RepeatArchiveRequest(Exchange& exchange, int delayMs, ArchiveReadingReport& report,
    const std::function<void()>& announce, const std::function<Task<AttemptEnd>()>& attempt)
{
    for (int failedAttempts = 0;; ++failedAttempts) {
        if (report.abortRequested()) co_return RecordReadEnd::Aborted;
        if (announce) announce();
        const bool paced = co_await exchange.paceArchiveRequest(delayMs);
        if (!paced) co_return RecordReadEnd::Interrupted;
        // A click during the pause stops the reading before the request goes out.
        if (report.abortRequested()) co_return RecordReadEnd::Aborted;

        const AttemptEnd end = co_await attempt();
        switch (end) {
        case AttemptEnd::Read:
            co_return RecordReadEnd::Read;
        case AttemptEnd::Interrupted:
            co_return RecordReadEnd::Interrupted;
        case AttemptEnd::Fatal:
            co_return RecordReadEnd::Failed;
        case AttemptEnd::Failed:
            if (failedAttempts >= kArchiveAttemptsPerRecord - 1) co_return RecordReadEnd::Failed;
            break;
        }
    }
}

Task<RecordRead> ReadArchiveRecord(
    Exchange& exchange, ArchiveKind kind, int index, int recordCount, int delayMs, ArchiveReadingReport& report)
{
    RecordRead read;
    QString finalMessage;
    read.end = co_await RepeatArchiveRequest(
        exchange, delayMs, report, [&] { report.status(ProgressStatus(index, recordCount)); },
        [&] { return AskForRecord(exchange, kind, index, report, read.bytes, finalMessage, read.failure); });
    if (read.end == RecordReadEnd::Failed) {
        report.message(finalMessage);
        report.status(QStringLiteral("Ошибка чтения архива"));
    }
    co_return read;
}
