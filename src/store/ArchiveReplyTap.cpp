// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveReplyTap.h"

#include "archive/ArchiveReader.h"

#include <algorithm>

ArchiveReplyTap::ArchiveReplyTap(Exchange& inner, ArchiveKind kind)
    : inner_(inner)
    , kind_(kind)
{
}

Task<ExchangeResult> ArchiveReplyTap::exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength)
{
    const ExchangeResult result = co_await inner_.exchange(requestPdu, expectedReplyPduLength);
    // A record request of this archive: its function code, then the index high byte first.
    const auto recordRequest = ArchiveRequestPdu(kind_, 0);
    const bool asksForRecord = requestPdu.size() == recordRequest.size() && requestPdu[0] == recordRequest[0];
    // The reply's function, two bytes the reading does not use, then the record, as the reading takes it.
    constexpr std::size_t recordOffset = 3;
    if (asksForRecord && result.ok() && result.pdu.size() >= recordOffset + kArchiveRecordBytes
        && result.pdu[0] == requestPdu[0]) {
        const int index = (int(requestPdu[1]) << 8) | int(requestPdu[2]);
        ArchiveRecordBytes bytes {};
        std::copy_n(result.pdu.begin() + recordOffset, bytes.size(), bytes.begin());
        records_[index] = bytes;
    }
    co_return result;
}

std::optional<ArchiveRecordBytes> ArchiveReplyTap::recordAt(int index) const
{
    const auto found = records_.find(index);
    if (found == records_.end()) return std::nullopt;
    return found->second;
}
