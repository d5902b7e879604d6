// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/RegisterExchange.h"

#include "instrument/OperatorTexts.h"
#include "link/ReplyCheck.h"
#include "link/RtuFrame.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kWriteReplyPduLength = 5; // function, start register, register count

OperationOutcome exchangeFailed(OperationReport& report, ExchangeError error, const OperationTexts& texts)
{
    const QString message = ExchangeFailureMessage(error);
    if (!message.isEmpty()) report.message(message);
    if (ExchangeFailureEndsOperation(error)) report.status(QString::fromUtf8(texts.failure));
    return { error };
}

OperationOutcome replyRefused(OperationReport& report, const ReplyVerdict& verdict, const OperationTexts& texts)
{
    report.message(ReplyProblemMessage(verdict.problem, verdict.exceptionCode));
    report.status(QString::fromUtf8(texts.failure));
    return { ExchangeError::None, verdict.problem, verdict.exceptionCode };
}

// Runs the request and checks the reply into `checked` (sized as the data the
// request asked for); `checked` keeps the reply's data only on success.
Task<OperationOutcome> run(Exchange& exchange, OperationReport& report, std::span<const std::uint8_t> request,
    int expectedReplyPduLength, std::span<std::uint8_t> checked, const OperationTexts& texts)
{
    report.status(QString::fromUtf8(texts.progress));
    const ExchangeResult result = co_await exchange.exchange(request, expectedReplyPduLength);
    if (!result.ok()) co_return exchangeFailed(report, result.error, texts);

    const ReplyVerdict verdict = CheckReply(result.pdu, checked);
    if (verdict.refused()) co_return replyRefused(report, verdict, texts);
    // A reply that carries less than the block asked for is refused, never decoded over stale bytes.
    if (verdict.copied < checked.size()) co_return replyRefused(report, { ReplyProblem::WrongLength }, texts);

    report.status(QString::fromUtf8(texts.success));
    co_return OperationOutcome {};
}

} // namespace

Task<OperationOutcome> ReadRegisterBlock(Exchange& exchange, OperationReport& report, std::uint8_t function,
    std::uint16_t first, std::span<std::uint8_t> destination, const OperationTexts& texts)
{
    std::array<std::uint8_t, 5> request {};
    const auto count = static_cast<std::uint16_t>(destination.size() / 2);
    const int length = BuildReadRegisters(request, function, first, count);

    // Checked into a scratch copy, so a refused reply leaves the caller's bytes as they were.
    std::vector<std::uint8_t> checked(destination.size());
    const OperationOutcome outcome = co_await run(
        exchange, report, std::span(request).first(static_cast<std::size_t>(length)), 2 + 2 * count, checked, texts);
    if (outcome.ok()) std::copy(checked.begin(), checked.end(), destination.begin());
    co_return outcome;
}

Task<OperationOutcome> WriteRegisterBlock(Exchange& exchange, OperationReport& report, std::uint16_t first,
    std::span<const std::uint8_t> values, const OperationTexts& texts)
{
    std::array<std::uint8_t, 256> request {};
    const int length = BuildWriteRegisters(request, first, values);
    if (length <= 0) co_return exchangeFailed(report, ExchangeError::BadRequest, texts);
    co_return co_await run(
        exchange, report, std::span(request).first(static_cast<std::size_t>(length)), kWriteReplyPduLength, {}, texts);
}
