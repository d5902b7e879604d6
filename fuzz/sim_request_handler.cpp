// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated instrument's request handler, with the program's own reply
// check as the other reading: whatever the instrument says to a request must
// be a reply the program takes, or an exception it reports.
#include "FuzzCheck.h"

#include "link/ModbusFunctions.h"
#include "link/ReplyCheck.h"
#include "sim/BuiltInInstrument.h"
#include "sim/Instrument.h"
#include "sim/RequestHandler.h"

#include <QDateTime>

#include <cstdint>
#include <vector>

namespace {

// Built once; each input gets a fresh copy, so a write by one input cannot change the answer to the next.
const sim::Instrument& StillInstrument()
{
    static const sim::Instrument instrument = [] {
        sim::InstrumentState state = sim::BuiltInInstrument(QDateTime(QDate(2024, 5, 14), QTime(10, 20, 30), Qt::UTC));
        state.clockRunning = false;
        state.liveData = false;
        return sim::Instrument(state, [] { return qint64 { 0 }; });
    }();
    return instrument;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const QByteArrayView request(data, static_cast<qsizetype>(size));
    sim::Instrument instrument = StillInstrument();
    const QByteArray reply = sim::HandleRequest(instrument, request);

    // Every request gets an answer that fits a serial frame, under its own function code.
    FUZZ_REQUIRE(!reply.isEmpty() && reply.size() <= 253);
    const auto function = static_cast<std::uint8_t>(reply[0]);
    FUZZ_REQUIRE((function & 0x7F) == (data[0] & 0x7F));
    if (function & Modbus::ExceptionFlag) {
        FUZZ_REQUIRE(reply.size() == 2 && reply[1] >= 1 && reply[1] <= 4);
        return 0;
    }

    const auto* pdu = reinterpret_cast<const std::uint8_t*>(reply.constData());
    const std::span<const std::uint8_t> replyPdu(pdu, static_cast<std::size_t>(reply.size()));
    std::vector<std::uint8_t> destination;
    switch (data[0]) {
    case Modbus::ReadHoldingRegisters:
    case Modbus::ReadInputRegisters:
        FUZZ_REQUIRE(size == 5);
        destination.resize(2 * static_cast<std::size_t>(data[3] << 8 | data[4]));
        break;
    case Modbus::ReadHourlyRecord:
    case Modbus::ReadDailyRecord:
    case Modbus::ReadMonthlyRecord:
        FUZZ_REQUIRE(size == 3);
        destination.resize(40);
        break;
    case Modbus::WriteMultipleRegisters:
        FUZZ_REQUIRE(reply.size() == 5 && QByteArrayView(reply) == request.first(5));
        break;
    default:
        FUZZ_REQUIRE(!"a function the instrument does not know was answered");
    }
    const ReplyVerdict verdict = CheckReply(replyPdu, destination);
    FUZZ_REQUIRE(!verdict.refused());
    FUZZ_REQUIRE(verdict.copied == destination.size());
    return 0;
}
