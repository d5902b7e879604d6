#include "archive/ArchiveReader.h"

#include "instrument/OperatorTexts.h"
#include "link/ReplyCheck.h"
#include "text/IntegerText.h"

#include <algorithm>
#include <climits>

namespace {

// How one attempt at a record ended.
enum class AttemptEnd {
    Stored,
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

Task<Attempt> AskForRecord(
    Exchange& exchange, ArchiveStore& store, ArchiveKind kind, int index, ArchiveReadingReport& report)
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
    // The reader never asks past the store, so the slot is there.
    store.put(index, DecodeArchiveRecord(recordBytes));
    co_return Attempt { AttemptEnd::Stored, {} };
}

} // namespace

int ArchiveStartIndex(int recordCount, int requested)
{
    const long long count = recordCount;
    if (requested >= count - 1) return 0;
    return static_cast<int>(std::min<long long>(count - requested - 1, INT_MAX));
}

std::array<std::uint8_t, 3> ArchiveRequestPdu(ArchiveKind kind, int index)
{
    return { ArchiveFunctionCode(kind), static_cast<std::uint8_t>((index >> 8) & 0xFF),
        static_cast<std::uint8_t>(index & 0xFF) };
}

Task<ArchiveReadOutcome> ReadArchive(
    Exchange& exchange, ArchiveStore& store, const ArchiveReadRequest& request, ArchiveReadingReport& report)
{
    ArchiveReadOutcome outcome;
    // Blanks around, a sign, decimal or "0x"/"$" hexadecimal, as the toolkit's conversion reads an edit.
    const std::optional<int> requested = StrToInt(request.requestedText);
    if (!requested) {
        report.message(QStringLiteral("Ошибка ввода числа записей!"));
        co_return outcome;
    }

    // Counts come from a 16-bit register; every index below one has its slot.
    const int count = std::clamp(request.recordCount, 0, ArchiveStore::kSlots);
    outcome.startIndex = ArchiveStartIndex(count, *requested);
    outcome.recordsWanted = std::max(0, count - outcome.startIndex);
    outcome.end = ArchiveReadEnd::Completed;
    report.readingStarted();
    report.progress(0, outcome.recordsWanted);

    int failedAttempts = 0;
    int index = outcome.startIndex;
    while (index < count) {
        if (report.abortRequested()) {
            outcome.end = ArchiveReadEnd::Aborted;
            break;
        }
        report.status(ProgressStatus(index, count));
        const bool paced = co_await exchange.paceArchiveRequest(request.delayMs);
        if (!paced) {
            outcome.end = ArchiveReadEnd::Interrupted;
            break;
        }
        // A click during the pause stops the reading before the request goes out.
        if (report.abortRequested()) {
            outcome.end = ArchiveReadEnd::Aborted;
            break;
        }

        const Attempt attempt = co_await AskForRecord(exchange, store, request.kind, index, report);
        if (attempt.end == AttemptEnd::Stored) {
            ++outcome.recordsRead;
            ++index;
            failedAttempts = 0;
            report.progress(outcome.recordsRead, outcome.recordsWanted);
            continue;
        }
        if (attempt.end == AttemptEnd::Interrupted) {
            outcome.end = ArchiveReadEnd::Interrupted;
            break;
        }
        if (attempt.end == AttemptEnd::Fatal || failedAttempts >= kArchiveAttemptsPerRecord - 1) {
            report.message(attempt.finalMessage);
            report.status(QStringLiteral("Ошибка чтения архива"));
            outcome.end = ArchiveReadEnd::Failed;
            break;
        }
        ++failedAttempts;
    }

    report.status(QStringLiteral("Чтение архива закончено"));
    report.readingEnded();
    co_return outcome;
}
