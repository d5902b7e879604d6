// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Exchange.h"

#include <QMetaType>
#include <QString>

// How the exchange under way is going, for status panel 2. The operator's
// words for each are made above the link.
struct LinkProgress {
    enum class Step {
        Cleared, // an exchange begins: nothing to show yet
        Sending, // the request goes out on the serial line
        Waiting, // the request is out; the reply is awaited
        Received, // the serial reply ended with `count` bytes
        BytesArrived, // `count` bytes wait on the TCP socket
        Refused, // the TCP reply's header was refused: `error` says which check
    };
    Step step = Step::Cleared;
    int count = 0;
    ExchangeError error = ExchangeError::None;

    bool operator==(const LinkProgress&) const = default;
};

// Why a connection could not be made, or was lost.
struct LinkFailure {
    enum class Cause {
        Refused, // the far end refused the connection
        ClosedByPeer, // the instrument (or converter) closed it
        HostNotFound,
        TimedOut, // no connection within the connect time-out
        Network,
        System, // the system's own words in `systemText` (a serial adapter pulled, ...)
        Aborted, // the attempt was given up on the operator's word
    };
    Cause cause = Cause::System;
    QString systemText;
};

// What the modem acknowledged while hanging up.
enum class ModemHangUpStep { CommandMode, Disconnected };

Q_DECLARE_METATYPE(LinkProgress)
Q_DECLARE_METATYPE(LinkFailure)
