// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/TcpFraming.h"

#include <algorithm>
#include <cstdint>

namespace sim::tcp {

Cut CutRequest(QByteArrayView stream)
{
    if (stream.size() < kHeaderSize) return {};
    const auto byteAt = [stream](int i) { return static_cast<std::uint8_t>(stream[i]); };
    const int protocol = byteAt(2) << 8 | byteAt(3);
    const int length = byteAt(4) << 8 | byteAt(5);
    if (length < 2 || length > kMaxLengthField) return { CutKind::LostFraming, 0, false };
    if (stream.size() < 6 + length) return {};
    return { CutKind::Request, 6 + length, protocol == 0 };
}

QByteArray RequestPdu(QByteArrayView request)
{
    if (request.size() <= kHeaderSize) return {};
    return request.sliced(kHeaderSize).toByteArray();
}

QByteArray ReplyFrame(QByteArrayView request, QByteArrayView replyPdu, int extraLength)
{
    QByteArray frame = request.first(std::min<qsizetype>(request.size(), kHeaderSize)).toByteArray();
    frame.resize(kHeaderSize, '\0');
    const int length = static_cast<int>(replyPdu.size()) + 1 + extraLength;
    frame[4] = static_cast<char>((length >> 8) & 0xFF);
    frame[5] = static_cast<char>(length & 0xFF);
    frame.append(replyPdu);
    return frame;
}

} // namespace sim::tcp
