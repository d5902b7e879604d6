// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RetryWorth.h"

bool LineFailed(const OperationOutcome& failure)
{
    // A reply problem is taken as the instrument's own answer, never as the line's.
    if (failure.replyProblem != ReplyProblem::None) return false;
    switch (failure.exchangeError) {
    case ExchangeError::NoAnswer:
    case ExchangeError::CrcError:
    case ExchangeError::Timeout:
    case ExchangeError::WrongTransactionId:
    case ExchangeError::WrongProtocolId:
    case ExchangeError::WrongUnitId:
    case ExchangeError::WrongLength:
    case ExchangeError::LineLost:
    case ExchangeError::NotConnected:
        return true;
    // These are not counted as the line's, so a --retry round does not read the meter again for
    // them.
    case ExchangeError::None:
    case ExchangeError::Busy:
    case ExchangeError::Interrupted:
    case ExchangeError::BadRequest:
        return false;
    }
    // Reached only for a value outside the listed ones, which counts as not the line's.
    return false;
}

bool LineFailed(const LinkFailure& failure)
{
    switch (failure.cause) {
    case LinkFailure::Cause::Refused:
    case LinkFailure::Cause::ClosedByPeer:
    case LinkFailure::Cause::TimedOut:
    case LinkFailure::Cause::Network:
    case LinkFailure::Cause::System:
        return true;
    // An unknown host stays unknown next time; an aborted attempt is not the line's either.
    case LinkFailure::Cause::HostNotFound:
    case LinkFailure::Cause::Aborted:
        return false;
    }
    return false;
}

bool DialWorthRetrying(QByteArrayView answer)
{
    // Case-sensitive: "NO CARRIER" or "BUSY" is worth a retry, any answer containing "ERROR" is
    // not.
    return !QByteArrayView(answer).contains(QByteArrayView("ERROR"));
}
