// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/OperationResult.h"
#include "link/LinkEvents.h"

#include <QByteArrayView>

// Whether a failure came from the line rather than from the instrument or the
// run's setup, so that reading the meter again later in the round may succeed
// (--retry). The instrument's own refusal (an exception, a reply of another
// shape) would be the same next time; so would a host name nobody knows.

// An exchange: no answer, a garbled, cut or misaddressed reply, a lost line.
bool LineFailed(const OperationOutcome& failure);

// A connection attempt: refused, timed out, closed by the far end.
bool LineFailed(const LinkFailure& failure);

// A modem's answer to the dial that brought no call: busy, no carrier, no
// answer, no dial tone may clear; an ERROR (the command refused) will not.
bool DialWorthRetrying(QByteArrayView answer);
