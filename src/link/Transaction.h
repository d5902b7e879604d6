#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

// What became of one request/reply exchange.
enum class ExchangeOutcome {
    Ok, // `pdu` holds the reply PDU, function code first
    NoAnswer, // serial: nothing arrived
    CrcError, // serial: the frame failed its CRC (or held no PDU)
    Failed, // TCP: no reply in time or a bad header (panel 2 says which)
    Interrupted, // the line was closed, the wait aborted or the program is quitting
};

struct ExchangeResult {
    ExchangeOutcome outcome = ExchangeOutcome::Failed;
    std::span<const std::uint8_t> pdu;
};

// Shows a progress text in status panel 2 and lets pending window events run.
using ProgressText = std::function<void(const QString&)>;

// The request and reply buffers all exchanges share.
struct FrameBuffers {
    std::array<std::uint8_t, 256>& TxFrame;
    std::array<std::uint8_t, 256>& RxFrame;
    std::int32_t& TxLength;
    std::int32_t& RxLength;
};

// One exchange with the instrument, whichever interface carries it, so every
// operation is written once for both.
class Transaction {
public:
    virtual ~Transaction() = default;
    // The request PDU stands at TxFrame[1], `pduLength` bytes long; byte 0 is
    // left for the serial address. `expectedReplyFrameLength` is the whole RTU
    // reply the request calls for (the serial line waits for that many bytes).
    virtual ExchangeResult exchange(int pduLength, int expectedReplyFrameLength) = 0;
};
