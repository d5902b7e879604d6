// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Exchange.h"
#include "link/LinkEvents.h"
#include "link/ModemAnswer.h"
#include "link/ReplyCheck.h"

#include <QString>

#include <cstdint>

// The operator's words for what the link reports as values: every text the
// window and the command-line reader show for an exchange, a refused reply,
// the progress of an exchange, a failed connection and the modem, made here
// and nowhere else.

// The message box an operation shows when its exchange failed: "no answer"
// for a silent instrument on either transport, the serial line's CRC box and
// the busy notice. Empty where nothing is shown in a box: over TCP the header
// checks speak in status panel 2, an interrupted exchange was the operator's
// own doing, and a lost line is reported once by whoever watches the link.
QString ExchangeFailureMessage(ExchangeError error);

// Whether an operation whose exchange failed so puts its failure text in
// status panel 1 ("Ошибка чтения"), so that the panel never keeps saying the
// operation runs. Not for an interrupted exchange or a lost line (whoever
// ended them says so) nor for a busy link, which refused before anything was
// shown.
bool ExchangeFailureEndsOperation(ExchangeError error);

// A text for every failure, for logs and the command line.
QString ExchangeErrorText(ExchangeError error);

// Shown when an operation would start while another exchange runs.
QString ExchangeBusyMessage();

// Why a reply was refused ("Ошибка в данных!", "Неправильная длина ответа!", ...).
QString ReplyProblemMessage(ReplyProblem problem, std::uint8_t exceptionCode);
// The text of a Modbus exception code.
QString ExceptionMessage(std::uint8_t code);

// Status panel 2 while an exchange runs.
QString LinkProgressText(const LinkProgress& progress);

// Why a connection failed or dropped, in the operator's words.
QString LinkFailureReason(const LinkFailure& failure);

// The dialer's status for the modem's answer.
QString ModemVerdictText(const ModemVerdict& verdict);
// Status panel 1 as the modem hangs up.
QString ModemHangUpText(ModemHangUpStep step);

// The window's values of an earlier connection, shown greyed until this one
// reads them: the mark after the box's title and the tip on each value.
QString StaleValuesTitleMark();
QString StaleValuesTip();
// The questions before writing values this connection never read.
QString UnreadCommParamsWriteQuestion();
QString UnreadConfigWriteQuestion();
