#pragma once

#include "link/SerialLine.h"
#include "link/Transaction.h"

#include <cstdint>
#include <span>

// One exchange over the serial line: discard stale bytes, send the finished
// frame, read up to reply.size() bytes under the line's time-outs. Returns the
// number of bytes read; 0 at once when the port is not open.
int SerialTransaction(SerialLine& port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
    const ProgressText& progress);

// The serial side of Transaction: frames the PDU with address and CRC, runs
// SerialTransaction and checks the reply frame.
class SerialExchange : public Transaction {
public:
    SerialExchange(SerialLine& port, FrameBuffers buffers, const std::int32_t& netAddr, ProgressText progress);
    ExchangeResult exchange(int pduLength, int expectedReplyFrameLength) override;

private:
    SerialLine& port_;
    FrameBuffers buffers_;
    const std::int32_t& netAddr_;
    ProgressText progress_;
};
