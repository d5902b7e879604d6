// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LinkMeterReader.h"

#include "app/SerialPortSetup.h"
#include "cli/MeterReads.h"
#include "cli/RetryWorth.h"
#include "cli/SerialDeviceName.h"
#include "instrument/OperatorTexts.h"
#include "link/ModemAnswer.h"

#include <QTimer>

#include <algorithm>

namespace {

// Reported for a dial ended by Ctrl-C; such a failure is not retried.
const QString kStoppedByOperator = QStringLiteral("Прервано пользователем");

// "60 с", "0,5 с" would need the locale; a time under a second or not whole says its milliseconds.
QString DialTimeText(int ms)
{
    // 60000 gives "60 с"; 500 and 1500 are not whole seconds and give "500 мс" and "1500 мс".
    return ms % 1000 == 0 ? QStringLiteral("%1 с").arg(ms / 1000) : QStringLiteral("%1 мс").arg(ms);
}

} // namespace

LinkMeterReader::LinkMeterReader(StopRequest& stop, QChar decimalPoint)
    : decimalPoint_(decimalPoint)
{
    // A stop request calls onStop, which only aborts a connect or a dial under way.
    stopListening_ = stop.listen([this] { onStop(); });
    // Keeps the reason the line went; dial and read put it into their messages, and connect clears
    // it for each meter.
    QObject::connect(&session_, &LinkSession::linkLost, &session_,
        [this](LinkKind, const LinkFailure& failure) { lostReason_ = LinkFailureReason(failure); });
}

void LinkMeterReader::applyTiming(const MeterTarget& meter)
{
    // Starts from LinkTiming's defaults on every call, so a meter without its own values does not
    // inherit the previous meter's.
    LinkTiming timing;
    if (meter.modemGuardMs) timing.modemHangupPauseMs = *meter.modemGuardMs;
    if (meter.replyTimeoutMs) {
        const int timeout = *meter.replyTimeoutMs;
        timing.tcpReplyTimeoutMs = timeout;
        // One bound for the whole reply: at the line speeds in use a reply takes a fraction of it.
        timing.serial.readTotalConstantMs = timeout;
        timing.serial.readTotalPerByteMs = 0;
        // A timeout shorter than the default gap between bytes lowers that gap to it, so no wait
        // outlasts the whole-reply bound.
        timing.serial.readIntervalMs = std::min(timing.serial.readIntervalMs, timeout);
        timing.networkRtuIntervalMs = std::min(timing.networkRtuIntervalMs, timeout);
    }
    session_.setTiming(timing);
}

Task<std::optional<ConnectFailure>> LinkMeterReader::connect(const MeterTarget& meter)
{
    lostReason_.clear();
    applyTiming(meter);
    startTrace(meter.name);
    // Type 0 is the serial line; any other type goes over TCP, plain Modbus TCP or RTU frames by
    // RtuOverTcp.
    if (meter.settings.Type != 0) co_return co_await connectTcp(meter);
    co_return co_await openSerial(meter);
}

Task<std::optional<ConnectFailure>> LinkMeterReader::connectTcp(const MeterTarget& meter)
{
    const ConnectionSettingsData& s = meter.settings;
    const QString target = QStringLiteral("%1, порт:%2").arg(s.IP_Addr).arg(s.EthernetPort);
    // Only the low byte of the address is kept: 511 (0x1FF) becomes 255.
    session_.setSerialAddress(static_cast<std::uint8_t>(s.NetAddr & 0xFF));
    session_.setUnitId(static_cast<std::uint8_t>(s.UnitId & 0xFF));
    // The session's connect time-out ends every attempt, and Ctrl-C ends the wait.
    session_.connectTcp(s.IP_Addr, static_cast<quint16>(s.EthernetPort), s.RtuOverTcp);
    // Suspends until the attempt ends; no failure means the socket is connected.
    const std::optional<LinkFailure> failure = co_await session_.connection();
    if (!failure) co_return std::nullopt;
    // An attempt ended by abort, as onStop does on Ctrl-C, has its TCP side closed here.
    if (failure->cause == LinkFailure::Cause::Aborted) session_.closeTcp();
    co_return ConnectFailure {
        QStringLiteral("Не удалось подключиться к %1: %2").arg(target, LinkFailureReason(*failure)),
        LineFailed(*failure)
    };
}

Task<std::optional<ConnectFailure>> LinkMeterReader::openSerial(const MeterTarget& meter)
{
    const ConnectionSettingsData& s = meter.settings;
    // A device missing, not a serial line or not ours to open stays so for the round.
    if (const std::optional<QString> reason = OpenSerialPort(session_, meter.serialDevice))
        co_return ConnectFailure { SerialPortNotOpenText(meter.serialDevice, *reason), false };
    session_.setSerialAddress(static_cast<std::uint8_t>(s.NetAddr & 0xFF));
    ConfigureSerialPort(session_, s.Baudrate, s.Bits, s.Parity, s.StopBits);
    // Dials only when the settings name a modem and the meter gives a number; otherwise the opened
    // line is used as it is.
    if (s.Modem && !meter.modemNumber.isEmpty())
        co_return co_await dial(meter.modemNumber, meter.dialTimeoutMs.value_or(kDialTimeoutMs));
    co_return std::nullopt;
}

Task<std::optional<ConnectFailure>> LinkMeterReader::dial(const QString& number, int timeoutMs)
{
    // The number holds dialing characters only; the option check saw to that.
    const QByteArray command = QByteArrayLiteral("ATD") + number.toLatin1() + '\r';
    // Cleared so a previous dial's timeout cannot mark this dial's abort as one.
    dialTimedOut_ = false;
    QTimer limit;
    limit.setSingleShot(true);
    // Both the timer and Ctrl-C abort the session and end the dial as DialEnd::Aborted; the flag
    // set here tells the two apart.
    QObject::connect(&limit, &QTimer::timeout, &session_, [this] {
        dialTimedOut_ = true;
        session_.abort();
    });
    limit.start(timeoutMs);
    const DialResult result = co_await session_.dialModem(command);
    // Stopped as soon as the dial ends, so its timeout can no longer abort the session.
    limit.stop();

    switch (result.end) {
    case DialEnd::Answered: {
        const ModemVerdict verdict = JudgeModemAnswer(result.answer);
        if (verdict.connected) co_return std::nullopt;
        // `simplified` folds the answer's CR/LF and runs of spaces into single spaces for a
        // one-line message.
        const QString answer = QString::fromLatin1(result.answer).simplified();
        co_return ConnectFailure {
            QStringLiteral("Модем: %1 (ответ «%2»)")
                .arg(verdict.recognised ? ModemVerdictText(verdict) : QStringLiteral("нет соединения"), answer),
            DialWorthRetrying(result.answer)
        };
    }
    // A timeout is worth another attempt; a stop by the operator is not.
    case DialEnd::Aborted:
        if (dialTimedOut_)
            co_return ConnectFailure { QStringLiteral("Модем не ответил за ") + DialTimeText(timeoutMs), true };
        co_return ConnectFailure { kStoppedByOperator, false };
    case DialEnd::LineLost:
        co_return ConnectFailure { QStringLiteral("Порт не открыт: ") + lostReason_, false };
    case DialEnd::NotConnected:
        co_return ConnectFailure { QStringLiteral("Порт не открыт"), false };
    case DialEnd::Busy:
        co_return ConnectFailure { QStringLiteral("Порт занят другим обменом"), false };
    }
    // Reached only for a DialEnd value outside the cases above.
    co_return ConnectFailure { QStringLiteral("Модем: нет соединения"), false };
}

Task<MeterOutcome> LinkMeterReader::read(const ReadRequest& request, const MeterTarget& meter, const QString& outputDir,
    ReadingProgress& progress, StopRequest& stop)
{
    ReadContext context { session_, meter, outputDir, progress, stop, decimalPoint_, storeTurn_ };
    // RunRead does the exchange; the context shares this reader's session, locale decimal point
    // and store turn.
    MeterOutcome outcome = co_await RunRead(request, context);
    // A line that failed under the reading says more than the exchange's "line lost".
    if (outcome.result == MeterResult::InstrumentFailed && !lostReason_.isEmpty()) {
        outcome.message = QStringLiteral("Соединение с прибором разорвано: ") + lostReason_;
        // A lost line is retried unless the operator asked to stop.
        outcome.worthRetrying = !stop.requested();
    }
    co_return outcome;
}

Task<void> LinkMeterReader::disconnect()
{
    // Any kind other than Serial takes the TCP path.
    if (session_.kind() != LinkKind::Serial) {
        session_.closeTcp();
        endTrace();
        co_return;
    }
    // A dial that brought no call up was hung up as it ended; a call on line is ended here.
    if (session_.modemCall() != ModemCall::None && session_.serialOpen())
        co_await session_.hangUpModem([](ModemHangUpStep) {});
    session_.closeSerial();
    endTrace();
}

void LinkMeterReader::startTrace(const QString& meterName)
{
    // Ends the previous meter's trace first, so at most one trace is attached to the session.
    endTrace();
    // With no outputs, no trace is made and trace_ stays null.
    if (traceOutputs_.empty()) return;
    trace_ = std::make_unique<FrameTrace>(traceOutputs_, meterName);
    session_.attachObserver(trace_.get());
}

void LinkMeterReader::endTrace()
{
    if (!trace_) return;
    session_.detachObserver(trace_.get());
    trace_.reset();
}

void LinkMeterReader::onStop()
{
    // Only connecting or dialing is aborted; a read under way gets the stop request through its
    // own context.
    if (session_.connecting() || session_.dialing()) session_.abort();
}
