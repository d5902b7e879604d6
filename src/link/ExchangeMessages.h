#pragma once

#include "link/Exchange.h"

#include <QString>

// The message box an operation shows when its exchange failed, as the
// operator has always seen it: the serial line's "no answer" and CRC boxes and
// the busy notice. Empty where nothing is shown in a box: over TCP the header
// checks speak in status panel 2 and a time-out is silent, an interrupted
// exchange was the operator's own doing, and a lost line is reported once by
// whoever watches the link.
QString ExchangeFailureMessage(ExchangeError error);

// A text for every failure, for logs and the command line.
QString ExchangeErrorText(ExchangeError error);

// Shown when an operation would start while another exchange runs.
QString ExchangeBusyMessage();

#include <QAbstractSocket>

// Why a TCP connection failed or dropped, in the operator's words;
// `systemText` when there is no better one.
QString SocketErrorReason(QAbstractSocket::SocketError error, const QString& systemText);
