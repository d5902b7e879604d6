#include "link/TcpReplyAssembler.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kHeaderSize = 7;
constexpr std::size_t kLengthFieldEnd = 6; // the length field counts the bytes behind it

} // namespace

void TcpReplyAssembler::forgetUnanswered()
{
    unansweredCount_ = 0;
    unansweredNext_ = 0;
}

void TcpReplyAssembler::markUnanswered(std::uint16_t transactionId)
{
    unanswered_[unansweredNext_] = transactionId;
    unansweredNext_ = (unansweredNext_ + 1) % unanswered_.size();
    unansweredCount_ = std::min(unansweredCount_ + 1, unanswered_.size());
}

bool TcpReplyAssembler::wasUnanswered(std::uint16_t transactionId) const
{
    return std::find(
               unanswered_.begin(), unanswered_.begin() + static_cast<std::ptrdiff_t>(unansweredCount_), transactionId)
        != unanswered_.begin() + static_cast<std::ptrdiff_t>(unansweredCount_);
}

void TcpReplyAssembler::begin(std::uint16_t transactionId, std::size_t replyCapacity)
{
    transactionId_ = transactionId;
    replyCapacity_ = replyCapacity;
    size_ = 0;
    lateDropped_ = 0;
    status_ = TcpReplyStatus::Incomplete;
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
    const std::size_t count = std::min(bytes.size(), buffer_.size() - size_);
    std::copy_n(bytes.begin(), count, buffer_.begin() + static_cast<std::ptrdiff_t>(size_));
    return commit(count);
}

TcpReplyStatus TcpReplyAssembler::judge()
{
    if (status_ != TcpReplyStatus::Incomplete) return status_;
    for (;;) {
        if (size_ < kHeaderSize) break;
        const std::uint16_t id = static_cast<std::uint16_t>(buffer_[0] | buffer_[1] << 8);
        if (id != transactionId_ && wasUnanswered(id)) {
            const std::size_t lengthField = static_cast<std::size_t>(buffer_[4] << 8 | buffer_[5]);
            if (lengthField == 0 || lengthField > kMaxTcpLengthField) break; // not a frame: judged below
            const std::size_t lateFrame = kLengthFieldEnd + lengthField;
            if (size_ < lateFrame) return status_; // the rest of the late frame is still on its way
            std::memmove(buffer_.data(), buffer_.data() + lateFrame, size_ - lateFrame);
            size_ -= lateFrame;
            ++lateDropped_;
            continue;
        }
        break;
    }
    status_ = CheckTcpReply({ buffer_.data(), size_ }, transactionId_, replyCapacity_);
    // A full buffer that still owes bytes can never complete.
    if (status_ == TcpReplyStatus::Incomplete && size_ == buffer_.size()) status_ = TcpReplyStatus::WrongLength;
    return status_;
}

std::span<const std::uint8_t> TcpReplyAssembler::pdu() const
{
    if (status_ != TcpReplyStatus::Ok) return {};
    return { buffer_.data() + kHeaderSize, size_ - kHeaderSize };
}
