// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace sim {

// The server's side of the Modbus TCP framing, apart from the socket.
namespace tcp {

inline constexpr int kHeaderSize = 7; // transaction (2), protocol (2), length (2), unit (1)
inline constexpr int kMaxLengthField = 254; // unit identifier and a PDU of at most 253 bytes

enum class CutKind {
    NeedMore, // the header or the bytes its length owes have not all come
    Request, // a whole request of `size` bytes stands at the front
    LostFraming, // the length field is impossible; no later request can be found
};

struct Cut {
    CutKind kind = CutKind::NeedMore;
    int size = 0; // the whole request, header included, when kind is Request
    bool modbusProtocol = false; // protocol identifier 0; others are skipped unanswered
};

// Looks at the front of the received stream.
Cut CutRequest(QByteArrayView stream);

// The request's PDU: what follows its header.
QByteArray RequestPdu(QByteArrayView request);

// The reply frame: the request's header with the length set for `replyPdu`
// (plus `extraLength`, a fault the simulator may inject), then the PDU.
QByteArray ReplyFrame(QByteArrayView request, QByteArrayView replyPdu, int extraLength = 0);

} // namespace tcp
} // namespace sim
