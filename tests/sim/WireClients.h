// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One client for each way the simulator is reached, behind one face, and a log of the
// bytes that come back with the time each part came: for tests that hold on every wire.

#include "SimTestSupport.h"

#include "sim/Simulator.h"

#include <QElapsedTimer>

#include <memory>
#include <vector>

namespace simtest {

enum class Wire { ModbusTcp, RtuPty, RtuOverTcp };

inline const char* WireName(Wire wire)
{
    switch (wire) {
    case Wire::ModbusTcp:
        return "ModbusTcp";
    case Wire::RtuPty:
        return "RtuPseudoTerminal";
    case Wire::RtuOverTcp:
        return "RtuOverTcp";
    }
    return "Unknown";
}

class WireClient {
public:
    virtual ~WireClient() = default;
    virtual bool isOpen() const = 0;
    virtual void send(const QByteArray& bytes) = 0;
    // Whatever has come, without waiting.
    virtual QByteArray drain() = 0;
};

class SocketWireClient : public WireClient {
public:
    explicit SocketWireClient(quint16 port)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        open_ = socket_.waitForConnected(kReplyTimeoutMs);
    }
    bool isOpen() const override { return open_; }
    void send(const QByteArray& bytes) override
    {
        socket_.write(bytes);
        socket_.flush();
    }
    QByteArray drain() override { return socket_.readAll(); }

private:
    QTcpSocket socket_;
    bool open_ = false;
};

class PtyWireClient : public WireClient {
public:
    explicit PtyWireClient(const QString& path)
        : line_(path)
    {
    }
    bool isOpen() const override { return line_.isOpen(); }
    void send(const QByteArray& bytes) override { line_.write(bytes); }
    QByteArray drain() override
    {
        QByteArray bytes;
        char chunk[512];
        ssize_t count;
        while ((count = ::read(line_.fd, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, count);
        return bytes;
    }

private:
    PtyClient line_;
};

// Starts the simulator on `wire` and returns a client of it (not open on failure).
inline std::unique_ptr<WireClient> StartAndConnect(sim::Simulator& simulator, Wire wire, quint8 address = 1)
{
    switch (wire) {
    case Wire::ModbusTcp:
        return std::make_unique<SocketWireClient>(simulator.startTcp());
    case Wire::RtuOverTcp:
        return std::make_unique<SocketWireClient>(simulator.startRtuOverTcp());
    case Wire::RtuPty:
        break;
    }
    return std::make_unique<PtyWireClient>(simulator.startRtuOnPty(address, false));
}

// The current-data request on a wire (`identifier` is the Modbus TCP transaction's), and its reply's size.
inline QByteArray CurrentDataRequest(Wire wire, quint16 identifier = 1)
{
    if (wire != Wire::ModbusTcp) return Hex("01 04 10 00 00 2D 34 D7");
    QByteArray request = Hex("00 00 00 00 00 06 FF 04 10 00 00 2D");
    request[0] = static_cast<char>(identifier >> 8);
    request[1] = static_cast<char>(identifier & 0xFF);
    return request;
}

inline int CurrentDataReplySize(Wire wire)
{
    return wire == Wire::ModbusTcp ? 7 + 92 : 95;
}

// The bytes a client receives, in the parts they came in, each with the time since the log began.
class ArrivalLog {
public:
    struct Part {
        qint64 atMs;
        QByteArray bytes;
    };

    explicit ArrivalLog(WireClient& client)
        : client_(client)
    {
        clock_.start();
    }

    void restart()
    {
        parts.clear();
        clock_.restart();
    }

    // Runs the event loop until `total` bytes have come since the last restart, or `timeoutMs` passes.
    bool waitFor(int total, int timeoutMs = kReplyTimeoutMs)
    {
        return QTest::qWaitFor(
            [&] {
                poll();
                return all().size() >= total;
            },
            timeoutMs);
    }

    // Everything that comes within `ms`.
    void listenFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        (void)QTest::qWaitFor(
            [&] {
                poll();
                return timer.elapsed() >= ms;
            },
            ms + 1000);
        poll();
    }

    QByteArray all() const
    {
        QByteArray bytes;
        for (const Part& part : parts)
            bytes += part.bytes;
        return bytes;
    }

    // When the byte at `offset` (counted from the last restart) came; -1 if it has not.
    qint64 timeOfByte(int offset) const
    {
        int seen = 0;
        for (const Part& part : parts) {
            seen += static_cast<int>(part.bytes.size());
            if (seen > offset) return part.atMs;
        }
        return -1;
    }

    std::vector<Part> parts;

private:
    void poll()
    {
        const QByteArray bytes = client_.drain();
        if (!bytes.isEmpty()) parts.push_back({ clock_.elapsed(), bytes });
    }

    WireClient& client_;
    QElapsedTimer clock_;
};

} // namespace simtest
