#pragma once

#include "link/Exchange.h"
#include "link/ExchangeGate.h"
#include "link/FrameObserver.h"
#include "link/LinkTiming.h"
#include "link/LinkWaits.h"
#include "link/SerialLine.h"
#include "link/TcpReplyAssembler.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

// How a modem dial ended.
enum class DialEnd { Answered, Aborted, LineLost, NotConnected, Busy };

struct DialResult {
    DialEnd end = DialEnd::NotConnected;
    QByteArray answer; // the bytes the modem sent, at most kDialReplyCapacity
};

// The connection to one instrument: the serial line (with its modem) or the
// Modbus TCP socket, the exchanges over them, the gate that lets one exchange
// run at a time, and the observers of the frames. It needs no window: the
// windows and the command-line reader drive it and show what it reports.
class LinkSession : public QObject, public Exchange {
    Q_OBJECT

public:
    static constexpr int kFrameBufferSize = 256;
    static constexpr int kDialReplyCapacity = 256;
    static constexpr int kDialReadChunk = 20;

    explicit LinkSession(QObject* parent = nullptr);
    ~LinkSession() override;

    LinkTiming& timing() { return timing_; }
    LinkWaits& waits() { return waits_; }
    // Held by an operation for its whole run (several exchanges and the pauses between them).
    ExchangeGate& operationGate() { return operationGate_; }
    void attachObserver(FrameObserver* observer) { observers_.attach(observer); }
    void detachObserver(FrameObserver* observer) { observers_.detach(observer); }

    void setKind(LinkKind kind) { kind_ = kind; }
    LinkKind kind() const override { return kind_; }
    // The Modbus address every serial request starts with.
    void setSerialAddress(std::uint8_t address) { serialAddress_ = address; }
    std::uint16_t& transactionId() { return transactionId_; }

    SerialLine& serialLine() { return serialLine_; }
    QTcpSocket& socket() { return socket_; }

    // Starts a TCP connection; connected() or connectFailed() follows, within
    // the connect time-out at the latest. An attempt under way is replaced.
    void connectTcp(const QString& host, quint16 port);
    bool tcpConnected() const { return tcpConnected_; }

    // Dials through the modem on the open serial line: sends `command` and
    // collects the answer up to its line end (or a full buffer).
    DialResult dialModem(const QByteArray& command);
    bool dialing() const { return dialing_; }
    // Puts the modem into command mode and hangs up; `status` receives
    // "Командный режим" and "Соединение разорвано" as the modem acknowledges.
    void hangUpModem(const std::function<void(const QString&)>& status);

    ExchangeResult exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) override;
    bool exchanging() const { return exchanging_; }
    // The whole request frame of the last exchange as sent, and what came back.
    std::span<const std::uint8_t> lastRequestFrame() const { return lastRequest_; }

    // Ends every wait of an exchange, a pause or a dial under way; it ends as interrupted.
    void abort() { waits_.abortAll(); }
    // Our own closing: no failure is reported for it.
    void closeSerial();
    void closeTcp();

signals:
    void progress(const QString& text); // status panel 2
    void tcpBytesWaiting(qint64 count); // bytes have arrived on the socket
    void connected();
    void connectFailed(const QString& reason);
    // The serial device or the TCP connection failed under an open link; it is closed now.
    void linkLost(LinkKind kind, const QString& reason);

private:
    ExchangeResult serialExchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength);
    ExchangeResult tcpExchange(std::span<const std::uint8_t> requestPdu);
    ExchangeError waitForTcpReply(LinkWaits::Ticket ticket);
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketDisconnected();
    void onConnectTimeout();
    void onSerialFailure(const QString& reason);
    void abortSocketQuietly();
    void say(const QString& text) { emit progress(text); }

    LinkTiming timing_;
    LinkWaits waits_;
    ExchangeGate operationGate_;
    FrameObservers observers_;
    SerialLine serialLine_;
    QTcpSocket socket_;
    QTimer connectTimer_;

    LinkKind kind_ = LinkKind::Serial;
    std::uint8_t serialAddress_ = 1;
    std::uint16_t transactionId_ = 0;
    bool tcpConnected_ = false;
    bool closingSocket_ = false;
    bool tcpLost_ = false;
    bool exchanging_ = false;
    bool dialing_ = false;

    std::array<std::uint8_t, kFrameBufferSize> txFrame_ {};
    std::span<const std::uint8_t> lastRequest_;
    std::array<std::uint8_t, kFrameBufferSize> rxFrame_ {};
    std::array<std::uint8_t, kTcpFrameBufferSize> tcpTxFrame_ {};
    TcpReplyAssembler tcpReply_;
};

Q_DECLARE_METATYPE(LinkKind)
