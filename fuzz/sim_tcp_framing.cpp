// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's Modbus TCP framing: requests cut from a received stream, and
// the reply frames built for them.
#include "FuzzCheck.h"

#include "sim/TcpFraming.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArrayView stream(data, static_cast<qsizetype>(size));
    while (true) {
        const sim::tcp::Cut cut = sim::tcp::CutRequest(stream);
        if (cut.kind == sim::tcp::CutKind::NeedMore) {
            // Only a stream that truly ends early waits for more.
            if (stream.size() >= sim::tcp::kHeaderSize)
                FUZZ_REQUIRE(stream.size()
                    < 6 + (static_cast<std::uint8_t>(stream[4]) << 8 | static_cast<std::uint8_t>(stream[5])));
            break;
        }
        if (cut.kind == sim::tcp::CutKind::LostFraming) break;

        FUZZ_REQUIRE(cut.size >= sim::tcp::kHeaderSize + 1 && cut.size <= 6 + sim::tcp::kMaxLengthField);
        FUZZ_REQUIRE(cut.size <= stream.size());
        const QByteArrayView request = stream.first(cut.size);
        const QByteArray pdu = sim::tcp::RequestPdu(request);
        FUZZ_REQUIRE(pdu.size() == cut.size - sim::tcp::kHeaderSize);

        // The reply keeps the request's identifiers and states its own length.
        const QByteArray reply = sim::tcp::ReplyFrame(request, pdu);
        FUZZ_REQUIRE(reply.size() == sim::tcp::kHeaderSize + pdu.size());
        FUZZ_REQUIRE(reply.first(4) == request.first(4) && reply[6] == request[6]);
        const int length = static_cast<std::uint8_t>(reply[4]) << 8 | static_cast<std::uint8_t>(reply[5]);
        FUZZ_REQUIRE(length == reply.size() - 6);
        FUZZ_REQUIRE(sim::tcp::CutRequest(reply).kind == sim::tcp::CutKind::Request);

        stream = stream.sliced(cut.size);
    }
    return 0;
}
