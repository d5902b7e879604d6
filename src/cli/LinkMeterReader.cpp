#include "cli/LinkMeterReader.h"

#include "app/SerialPortSetup.h"
#include "cli/MeterReads.h"
#include "cli/SerialDeviceName.h"
#include "link/ModemAnswer.h"

#include <QTimer>

#include <algorithm>

namespace {

const QString kStoppedByOperator = QStringLiteral("Прервано пользователем");

} // namespace

LinkMeterReader::LinkMeterReader(StopRequest& stop, QChar decimalPoint)
    : decimalPoint_(decimalPoint)
{
    stop.onRequest([this] { onStop(); });
    QObject::connect(&session_, &LinkSession::linkLost, &session_,
        [this](LinkKind, const QString& reason) { lostReason_ = reason; });
}

void LinkMeterReader::applyTiming(const MeterTarget& meter)
{
    LinkTiming& timing = session_.timing();
    timing = LinkTiming {};
    if (!meter.replyTimeoutMs) return;
    const int timeout = *meter.replyTimeoutMs;
    timing.tcpReplyTimeoutMs = timeout;
    // One bound for the whole reply: at the line speeds in use a reply takes a fraction of it.
    timing.serial.readTotalConstantMs = timeout;
    timing.serial.readTotalPerByteMs = 0;
    timing.serial.readIntervalMs = std::min(timing.serial.readIntervalMs, timeout);
}

std::optional<QString> LinkMeterReader::connect(const MeterTarget& meter)
{
    lostReason_.clear();
    modemCalled_ = false;
    applyTiming(meter);
    if (meter.settings.Type != 0) return connectTcp(meter);
    return openSerial(meter);
}

std::optional<QString> LinkMeterReader::connectTcp(const MeterTarget& meter)
{
    session_.setKind(LinkKind::Tcp);
    const QString target = QStringLiteral("%1, порт:%2").arg(meter.settings.IP_Addr).arg(meter.settings.EthernetPort);
    bool done = false;
    std::optional<QString> failure;
    QEventLoop loop;
    QObject::connect(&session_, &LinkSession::connected, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&session_, &LinkSession::connectFailed, &loop, [&](const QString& reason) {
        done = true;
        failure = reason;
        loop.quit();
    });
    stoppedConnecting_ = false;
    connecting_ = &loop;
    // The session's connect time-out ends every attempt, so this loop always returns.
    session_.connectTcp(meter.settings.IP_Addr, static_cast<quint16>(meter.settings.EthernetPort));
    if (!done) loop.exec();
    connecting_ = nullptr;
    if (stoppedConnecting_ && !done) {
        session_.closeTcp();
        failure = kStoppedByOperator;
    }
    if (failure) return QStringLiteral("Не удалось подключиться к %1: %2").arg(target, *failure);
    return std::nullopt;
}

std::optional<QString> LinkMeterReader::openSerial(const MeterTarget& meter)
{
    const ConnectionSettingsData& s = meter.settings;
    session_.setKind(LinkKind::Serial);
    session_.setSerialAddress(static_cast<std::uint8_t>(s.NetAddr & 0xFF));
    SerialLine& line = session_.serialLine();
    // The line forgets why an open failed; the port's error report still carries the system's reason.
    QString reason;
    const QMetaObject::Connection watch = QObject::connect(
        &line.port(), &QSerialPort::errorOccurred, &session_, [&](QSerialPort::SerialPortError error) {
            if (error != QSerialPort::NoError && reason.isEmpty()) reason = line.port().errorString();
        });
    OpenSerialPort(line, meter.serialDevice);
    QObject::disconnect(watch);
    if (!line.isOpen()) return SerialPortNotOpenText(meter.serialDevice, reason);
    ConfigureSerialPort(line, s.Baudrate, s.Bits, s.Parity, s.StopBits);
    SetSerialTimeouts(line, session_.timing().serial);
    if (s.Modem && !meter.modemNumber.isEmpty()) return dial(meter.modemNumber);
    return std::nullopt;
}

std::optional<QString> LinkMeterReader::dial(const QString& number)
{
    // The number holds dialing characters only; the option check saw to that.
    const QByteArray command = QByteArrayLiteral("ATD") + number.toLatin1() + '\r';
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [&] {
        timedOut = true;
        session_.abort();
    });
    limit.start(kDialTimeoutMs);
    modemCalled_ = true;
    dialling_ = true;
    const DialResult result = session_.dialModem(command);
    dialling_ = false;
    limit.stop();

    switch (result.end) {
    case DialEnd::Answered: {
        const ModemVerdict verdict = JudgeModemAnswer(result.answer);
        if (verdict.connected) return std::nullopt;
        const QString answer = QString::fromLatin1(result.answer).simplified();
        return QStringLiteral("Модем: %1 (ответ «%2»)")
            .arg(verdict.recognised ? verdict.status : QStringLiteral("нет соединения"), answer);
    }
    case DialEnd::Aborted:
        return timedOut ? QStringLiteral("Модем не ответил за %1 с").arg(kDialTimeoutMs / 1000) : kStoppedByOperator;
    case DialEnd::LineLost:
        return QStringLiteral("Порт не открыт: ") + lostReason_;
    case DialEnd::NotConnected:
        return QStringLiteral("Порт не открыт");
    case DialEnd::Busy:
        return QStringLiteral("Порт занят другим обменом");
    }
    return QStringLiteral("Модем: нет соединения");
}

MeterOutcome LinkMeterReader::read(const ReadRequest& request, const MeterTarget& meter, const QString& outputDir,
    ArchiveProgress& progress, StopRequest& stop)
{
    ReadContext context { session_, session_.waits(), meter, outputDir, progress, stop, decimalPoint_ };
    MeterOutcome outcome = RunRead(request, context);
    // A line that failed under the reading says more than the exchange's "line lost".
    if (outcome.result == MeterResult::InstrumentFailed && !lostReason_.isEmpty())
        outcome.message = QStringLiteral("Соединение с прибором разорвано: ") + lostReason_;
    return outcome;
}

void LinkMeterReader::disconnect()
{
    if (session_.kind() == LinkKind::Tcp) {
        session_.closeTcp();
        return;
    }
    // Also after a failed dial: the modem may have gone off-hook all the same.
    if (modemCalled_ && session_.serialLine().isOpen()) session_.hangUpModem([](const QString&) {});
    modemCalled_ = false;
    session_.closeSerial();
}

void LinkMeterReader::onStop()
{
    if (connecting_) {
        stoppedConnecting_ = true;
        connecting_->quit();
    }
    if (dialling_) session_.abort();
}
