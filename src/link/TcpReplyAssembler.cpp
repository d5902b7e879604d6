// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TcpReplyAssembler.h"

#include <algorithm>
#include <cstring>

void TcpReplyAssembler::reset()
{
    outstanding_.reset();
    size_ = 0;
    judged_ = 0;
    outOfStep_ = false;
    awaiting_ = false;
    status_ = TcpReplyStatus::Incomplete;
}

TcpReplyStatus TcpReplyAssembler::begin(std::uint16_t transactionId, std::uint8_t unitId, std::size_t replyCapacity)
{
    // The frame judged last has been taken; the bytes behind it are the stream's next ones.
    dropHead(judged_);
    judged_ = 0;
    transactionId_ = transactionId;
    unitId_ = unitId;
    replyCapacity_ = replyCapacity;
    lateDropped_ = 0;
    status_ = TcpReplyStatus::Incomplete;
    awaiting_ = true;
    // An identifier comes round again after 65536 requests: it is this request's now.
    outstanding_.set(transactionId);
    return judge();
}

std::span<std::uint8_t> TcpReplyAssembler::freeSpace()
{
    return { buffer_.data() + size_, buffer_.size() - size_ };
}

TcpReplyStatus TcpReplyAssembler::commit(std::size_t count)
{
    size_ += std::min(count, buffer_.size() - size_);
    return judge();
}

TcpReplyStatus TcpReplyAssembler::take(std::span<const std::uint8_t> bytes)
{
    TcpReplyStatus status = judge();
    // Bytes beyond the buffer wait their turn, as they would on the socket; once
    // the reply is judged, the rest stays for the next one.
    while (!bytes.empty() && status == TcpReplyStatus::Incomplete) {
        const std::span<std::uint8_t> space = freeSpace();
        if (space.empty()) break;
        const std::size_t count = std::min(bytes.size(), space.size());
        std::copy_n(bytes.begin(), count, space.begin());
        status = commit(count);
        bytes = bytes.subspan(count);
    }
    return status;
}

void TcpReplyAssembler::dropHead(std::size_t count)
{
    count = std::min(count, size_);
    std::memmove(buffer_.data(), buffer_.data() + count, size_ - count);
    size_ -= count;
}

void TcpReplyAssembler::dropAll()
{
    size_ = 0;
    outOfStep_ = true;
}

TcpReplyStatus TcpReplyAssembler::judge()
{
    if (!awaiting_ || status_ != TcpReplyStatus::Incomplete) return status_;
    for (;;) {
        if (size_ < kTcpLengthFieldEnd) return status_;
        const std::span<const std::uint8_t> held(buffer_.data(), size_);
        const std::uint16_t id = TcpTransactionId(held);
        const std::size_t lengthField = TcpLengthField(held);
        // A header no frame can have: where the next one starts is lost, so nothing held can be trusted.
        if (lengthField == 0 || lengthField > kMaxTcpLengthField) {
            if (setAside_) setAside_({ buffer_.data(), size_ });
            dropAll();
            status_ = TcpReplyStatus::WrongLength;
            break;
        }
        const std::size_t frameSize = kTcpLengthFieldEnd + lengthField;
        if (id != transactionId_ && outstanding_.test(id)) {
            // A late reply to an earlier request: off the stream once all of it is in.
            if (size_ < frameSize) return status_;
            if (setAside_) setAside_({ buffer_.data(), frameSize });
            dropHead(frameSize);
            ++lateDropped_;
            continue;
        }
        status_ = CheckTcpReply(held, transactionId_, unitId_, replyCapacity_);
        if (status_ == TcpReplyStatus::Incomplete) return status_;
        if (status_ == TcpReplyStatus::Ok) {
            judged_ = frameSize;
            outstanding_.reset(transactionId_);
            break;
        }
        // A refused frame: only when all of it is here, and nothing beyond its
        // length was sent as its own, does the stream stay in step.
        const bool bytesBeyondItsLength = size_ > frameSize && status_ == TcpReplyStatus::WrongLength
            && id == transactionId_ && lengthField - 1 <= replyCapacity_;
        if (size_ < frameSize || bytesBeyondItsLength) {
            if (setAside_) setAside_({ buffer_.data(), size_ });
            dropAll();
            break;
        }
        if (setAside_) setAside_({ buffer_.data(), frameSize });
        dropHead(frameSize);
        break;
    }
    awaiting_ = false;
    return status_;
}

std::size_t TcpReplyAssembler::received() const
{
    if (size_ >= 2) {
        const std::uint16_t id = TcpTransactionId({ buffer_.data(), size_ });
        if (id != transactionId_ && outstanding_.test(id)) return 0;
    }
    return size_;
}

std::span<const std::uint8_t> TcpReplyAssembler::frame() const
{
    if (status_ == TcpReplyStatus::Ok) return { buffer_.data(), judged_ };
    return { buffer_.data(), size_ };
}

std::span<const std::uint8_t> TcpReplyAssembler::pdu() const
{
    if (status_ != TcpReplyStatus::Ok) return {};
    return { buffer_.data() + kTcpHeaderSize, judged_ - kTcpHeaderSize };
}
