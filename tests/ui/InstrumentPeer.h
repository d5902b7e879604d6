// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

#include "common/Hex.h"
#include "common/PtyPair.h"
#include "link/Crc16.h"

#include <QByteArray>
#include <QList>

#include <bit>
#include <cstdint>
#include <functional>

// Register values as they travel: words and wider integers high byte first.
class RegisterBytes {
public:
    RegisterBytes& u16(std::uint16_t value) { return put(value, 2); }
    RegisterBytes& u32(std::uint32_t value) { return put(value, 4); }
    RegisterBytes& u64(std::uint64_t value) { return put(value, 8); }
    RegisterBytes& f32(float value) { return put(std::bit_cast<std::uint32_t>(value), 4); }
    RegisterBytes& raw(const char* hex)
    {
        bytes_ += Raw(hex);
        return *this;
    }
    RegisterBytes& zeros(int count)
    {
        bytes_ += QByteArray(count, '\0');
        return *this;
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    RegisterBytes& put(std::uint64_t value, int width)
    {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            bytes_ += static_cast<char>((value >> shift) & 0xFF);
        return *this;
    }
    QByteArray bytes_;
};

// The reply PDU of a function 3 or 4 read carrying `data`.
inline QByteArray ReadReplyPdu(std::uint8_t function, const QByteArray& data)
{
    return QByteArray(1, static_cast<char>(function)) + static_cast<char>(data.size()) + data;
}

// The reply PDU of a function 16 write: the request's first five bytes echoed.
inline QByteArray WriteReplyPdu(const QByteArray& requestPdu)
{
    return requestPdu.left(5);
}

// `pdu` framed for the serial line: address in front, CRC behind.
inline QByteArray RtuFrameOf(std::uint8_t address, const QByteArray& pdu)
{
    QByteArray frame = QByteArray(1, static_cast<char>(address)) + pdu + QByteArray(2, '\0');
    if (!AppendCrc16(std::span(reinterpret_cast<std::uint8_t*>(frame.data()), std::size_t(frame.size())),
            static_cast<std::size_t>(frame.size() - 2)))
        return {};
    return frame;
}

// The instrument at the far end of a pseudo-terminal, answering whole request
// frames through `answer` (request PDU in, reply PDU out; empty means silence).
class RtuInstrumentPeer {
public:
    using Answer = std::function<QByteArray(const QByteArray& requestPdu)>;

    explicit RtuInstrumentPeer(PtyPair& pty, Answer answer = {})
        : pty_(pty)
        , answer_(std::move(answer))
    {
        pty_.respond([this](const QByteArray& bytes) { take(bytes); });
    }
    void setAnswer(Answer answer) { answer_ = std::move(answer); }
    // Replies go out with their last CRC byte flipped.
    void setCorruptCrc(bool corrupt) { corruptCrc_ = corrupt; }
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void take(const QByteArray& bytes)
    {
        pending_ += bytes;
        while (pending_.size() >= 8) {
            const bool write = static_cast<std::uint8_t>(pending_[1]) == 0x10;
            const int length = write ? 9 + static_cast<std::uint8_t>(pending_[6]) : 8;
            if (pending_.size() < length) return;
            const QByteArray frame = pending_.left(length);
            pending_.remove(0, length);
            requests_ << frame;
            const QByteArray reply = answer_ ? answer_(frame.mid(1, length - 3)) : QByteArray();
            if (reply.isEmpty()) continue;
            QByteArray replyFrame = RtuFrameOf(static_cast<std::uint8_t>(frame[0]), reply);
            if (corruptCrc_) replyFrame.back() = static_cast<char>(replyFrame.back() ^ 0x5A);
            pty_.send(replyFrame);
        }
    }

    PtyPair& pty_;
    Answer answer_;
    QByteArray pending_;
    bool corruptCrc_ = false;
    QList<QByteArray> requests_;
};
