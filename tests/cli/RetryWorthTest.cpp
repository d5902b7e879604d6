// SPDX-License-Identifier: GPL-3.0-or-later
// Which failures --retry asks again: the line's, not the instrument's refusals
// nor the run's own setup.

#include "cli/RetryWorth.h"

#include <gtest/gtest.h>

namespace {

// The table splits exchange failures in two: no answer, CRC error, timeout, wrong transaction id
// and a lost line count as line failures, while an operator interrupt, a busy link, a bad request
// and every kind of refusal in the reply do not.
TEST(RetryWorth, ExchangesFailedOnTheLineAreWorthAskingAgain)
{
    struct Case {
        const char* what;
        OperationOutcome failure;
        bool worth;
    };
    // Builds an outcome with only the exchange error set, so that LineFailed is judged on that one
    // field, with no reply problem and a zero exception code.
    const auto exchange = [](ExchangeError error) {
        return OperationOutcome { .exchangeError = error, .replyProblem = ReplyProblem::None, .exceptionCode = 0 };
    };
    // Builds a refusal with a clean exchange and exception code 2, so that the verdict rests on
    // the reply problem alone.
    const auto refused = [](ReplyProblem problem) {
        return OperationOutcome { .exchangeError = ExchangeError::None, .replyProblem = problem, .exceptionCode = 2 };
    };
    for (const Case& c : {
             Case { "no answer", exchange(ExchangeError::NoAnswer), true },
             Case { "crc", exchange(ExchangeError::CrcError), true },
             Case { "tcp timeout", exchange(ExchangeError::Timeout), true },
             Case { "wrong transaction id", exchange(ExchangeError::WrongTransactionId), true },
             Case { "line lost", exchange(ExchangeError::LineLost), true },
             Case { "interrupted by the operator", exchange(ExchangeError::Interrupted), false },
             Case { "busy link", exchange(ExchangeError::Busy), false },
             Case { "bad request", exchange(ExchangeError::BadRequest), false },
             Case { "exception reply", refused(ReplyProblem::Exception), false },
             Case { "reply of another function", refused(ReplyProblem::OtherFunction), false },
             Case { "reply of a wrong length", refused(ReplyProblem::WrongLength), false },
         })
        EXPECT_EQ(LineFailed(c.failure), c.worth) << c.what;
}

// Connection failures are handled the same way: Refused, TimedOut, ClosedByPeer and Network count
// as line failures, while HostNotFound and Aborted do not.
TEST(RetryWorth, ConnectionsRefusedOrTimedOutAreWorthTryingAgain)
{
    using Cause = LinkFailure::Cause;
    struct Case {
        Cause cause;
        bool worth;
    };
    for (const Case& c :
        { Case { Cause::Refused, true }, Case { Cause::TimedOut, true }, Case { Cause::ClosedByPeer, true },
            Case { Cause::Network, true }, Case { Cause::HostNotFound, false }, Case { Cause::Aborted, false } }) {
        // Only the cause is set and the other fields keep their defaults, so the cause alone
        // decides.
        LinkFailure failure;
        failure.cause = c.cause;
        // The cause is printed as its integer, so a failing case can be told apart in the log.
        EXPECT_EQ(LineFailed(failure), c.worth) << int(c.cause);
    }
}

// Dial answers are passed as raw modem text with its CR LF framing. BUSY, NO CARRIER and NO
// DIALTONE earn another dial, but ERROR does not.
TEST(RetryWorth, AModemThatCouldNotGetThroughIsTriedAgainButNotOneThatRefusedTheCommand)
{
    EXPECT_TRUE(DialWorthRetrying("\r\nBUSY\r\n"));
    EXPECT_TRUE(DialWorthRetrying("\r\nNO CARRIER\r\n"));
    EXPECT_TRUE(DialWorthRetrying("\r\nNO DIALTONE\r\n"));
    EXPECT_FALSE(DialWorthRetrying("\r\nERROR\r\n"));
}

} // namespace
