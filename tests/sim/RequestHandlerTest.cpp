// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/Instrument.h"
#include "sim/RequestHandler.h"
#include "sim/WireBytes.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

// Every test builds the instrument from the still scenario with a clock that always returns 0 ms,
// so the clock registers and totals come out the same on each run.
sim::Instrument StillInstrument()
{
    return sim::Instrument(StillScenario().instrument, [] { return qint64(0); });
}

// Reads the reply as unsigned bytes so that values above 0x7F compare as numbers rather than as
// negative chars.
const std::uint8_t* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// One table row: a request and its expected reply, both as spaced hex of a bare PDU with no
// address or CRC; `name` becomes the test's name.
struct ReplyCase {
    const char* name;
    const char* request;
    const char* reply;
};

class HandlerReply : public ::testing::TestWithParam<ReplyCase> { };

// A refused request gets its function with the high bit set and a Modbus exception code. The codes
// are 01 for an unknown function, 02 for an address or record outside the map, and 03 for a zero
// count, a short request, a disagreeing byte count or an impossible value. The record counts 01E0
// 003E 0018 are 480, 62 and 24, so hourly index 0x01E0 is one past the newest record, 479.
TEST_P(HandlerReply, IsTheInstrumentsAnswer)
{
    sim::Instrument instrument = StillInstrument();
    // Both sides go through Hex and back through toHex(' ') so that a mismatch prints as readable
    // spaced hex rather than raw bytes.
    EXPECT_EQ(sim::HandleRequest(instrument, Hex(GetParam().request)).toHex(' '), Hex(GetParam().reply).toHex(' '));
}

// Built-in instrument at 2024-05-14 10:20:30 (a Tuesday): 480 hourly, 62 daily, 24 monthly records.
INSTANTIATE_TEST_SUITE_P(Requests, HandlerReply,
    ::testing::Values(
        ReplyCase { "CommunicationParameters", "03 0000 0008", "03 10 0001 0503 0000 0000 0000 01F6 A8C0 0A00" },
        ReplyCase { "Clock", "03 0008 0007", "03 0E 001E 0014 000A 000E 0002 0005 07E8" },
        ReplyCase { "SerialNumberAndDecimalsInCurrentData", "04 101D 0001", "04 02 04D2" },
        ReplyCase { "RecordCounts", "04 101E 0003", "04 06 01E0 003E 0018" },
        ReplyCase { "CurrentDataClock", "04 1025 0006", "04 0C 001E 0014 000A 000E 0005 07E8" },
        ReplyCase { "ConfigurationWriteIsEchoed",
            "10 000F 0017 2E 3F800000 42480000 00000000 00000000 00000000 00000000 0003 0002 0002 0001 0000 0002 04D2 "
            "0000 0001 41800000",
            "10 000F 0017" },
        ReplyCase { "UnknownFunction", "05 0000 FF00", "85 01" },
        ReplyCase { "UnknownFunctionWithoutData", "2B", "AB 01" },
        ReplyCase { "HoldingReadPastTheMap", "03 0020 0008", "83 02" },
        ReplyCase { "HoldingReadBehindTheMap", "03 0026 0001", "83 02" },
        ReplyCase { "InputReadBeforeTheMap", "04 0FFF 0001", "84 02" },
        ReplyCase { "InputReadPastTheMap", "04 1000 002E", "84 02" },
        ReplyCase { "InputFunctionOnHoldingAddresses", "04 0000 0008", "84 02" },
        ReplyCase { "ZeroRegisters", "03 0000 0000", "83 03" }, ReplyCase { "ReadRequestTooShort", "03 0000", "83 03" },
        ReplyCase { "WritePastTheMap", "10 0025 0002 04 0000 0000", "90 02" },
        ReplyCase { "WriteByteCountDisagrees", "10 000F 0001 04 0000 0000", "90 03" },
        ReplyCase { "ClockWriteWithMonth13", "10 0008 0007 0E 0005 0007 0009 000E 0003 000D 07DE", "90 03" },
        ReplyCase { "HourlyIndexBeyondTheArchive", "46 01E0", "C6 02" },
        ReplyCase { "DailyIndexBeyondTheArchive", "47 003E", "C7 02" },
        ReplyCase { "MonthlyIndexBeyondTheArchive", "48 0018", "C8 02" },
        ReplyCase { "ArchiveRequestTooShort", "46 00", "C6 03" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandlerCurrentData, FullBlockIsFunctionByteCountAndNinetyBytes)
{
    sim::Instrument instrument = StillInstrument();
    const QByteArray reply = sim::HandleRequest(instrument, Hex("04 1000 002D"));
    // 92 bytes are the function byte, the byte count and 90 data bytes, which are the 45 input
    // registers from 0x1000.
    ASSERT_EQ(reply.size(), 92);
    EXPECT_EQ(Bytes(reply)[0], 4);
    EXPECT_EQ(Bytes(reply)[1], 90);
    // Byte offset n in `data` is register 0x1000 + n/2. So offset 58 is 0x101D, the serial number,
    // and offset 84 is 0x102A, the year, which is the last of the six clock registers from 0x1025.
    const std::uint8_t* data = Bytes(reply) + 2;
    EXPECT_EQ(sim::GetU16(data + 12), 2) << "forward decimals";
    EXPECT_EQ(sim::GetU16(data + 18), 2) << "reverse decimals";
    EXPECT_EQ(sim::GetU16(data + 58), sim::kBuiltInSerialNumber);
    EXPECT_EQ(sim::GetU16(data + 84), 2024);
    EXPECT_GT(sim::GetFloat(data + 4), 0.0f) << "flow rate";
    EXPECT_GT(sim::GetFloat(data + 86), 1.0f) << "pressure";

    // The totals continue from the newest hourly record, never fall behind it.
    const auto newest = sim::ArchiveEntry::decode(*instrument.record(sim::ArchiveKind::Hourly, 479));
    // Offset 34 is register 0x1011, the 64-bit forward total; offset 42 is 0x1015, the reverse
    // total; offset 50 is 0x1019, the work time.
    EXPECT_GE(sim::GetU64(data + 34), static_cast<std::uint64_t>(newest.forwardTotal));
    EXPECT_GE(sim::GetU64(data + 42), static_cast<std::uint64_t>(newest.reverseTotal));
    EXPECT_GE(sim::GetU32(data + 50), static_cast<std::uint32_t>(newest.workTimeSeconds));
}

TEST(HandlerArchive, ReplyEchoesTheIndexThenCarriesTheRecord)
{
    sim::Instrument instrument = StillInstrument();
    // Functions 70, 71 and 72 read one record of the hourly, daily and monthly archive. The
    // indices are the newest hourly record (479 of 480), the oldest daily one and the newest
    // monthly one (23 of 24).
    for (const auto& [function, kind, index] : { std::tuple { 70, sim::ArchiveKind::Hourly, 479 },
             std::tuple { 71, sim::ArchiveKind::Daily, 0 }, std::tuple { 72, sim::ArchiveKind::Monthly, 23 } }) {
        QByteArray request;
        request.append(char(function)).append(char(index >> 8)).append(char(index & 0xFF));
        const QByteArray reply = sim::HandleRequest(instrument, request);
        // 43 bytes are the three request bytes echoed back, then the 40-byte record exactly as the
        // instrument stores it.
        ASSERT_EQ(reply.size(), 43) << function;
        EXPECT_EQ(reply.left(3), request);
        const auto record = instrument.record(kind, index);
        ASSERT_TRUE(record);
        EXPECT_EQ(reply.mid(3), QByteArray(reinterpret_cast<const char*>(record->data()), 40));
    }
}

TEST(HandlerWrite, StoredRegistersReadBack)
{
    sim::Instrument instrument = StillInstrument();
    // Writes eight registers from address 0 with byte count 0x10 = 16; the write reply holds only
    // the function, the start address and the count.
    ASSERT_EQ(sim::HandleRequest(instrument, Hex("10 0000 0008 10 0007 0204 0001 0000 0001 0200 0A0A 0B0B")).toHex(),
        QByteArray("1000000008"));
    EXPECT_EQ(sim::HandleRequest(instrument, Hex("03 0000 0008")).toHex(' '),
        Hex("03 10 0007 0204 0001 0000 0001 0200 0A0A 0B0B").toHex(' '));
    // Holding register 0 is the network address, so the 0x0007 just written takes effect at once.
    EXPECT_EQ(instrument.networkAddress(), 7) << "the instrument takes on a new network number";
}

TEST(HandlerWrite, ClockWriteReadsBack)
{
    sim::Instrument instrument = StillInstrument();
    // The registers run seconds, minutes, hour, day, weekday, month and year.
    const QByteArray clock = Hex("0005 0007 0009 000E 0005 0002 07DE"); // 09:07:05 Friday 14.02.2014
    ASSERT_EQ(sim::HandleRequest(instrument, Hex("10 0008 0007 0E") + clock), Hex("10 0008 0007"));
    EXPECT_EQ(sim::HandleRequest(instrument, Hex("03 0008 0007")), Hex("03 0E") + clock);
    // The current-data clock at 0x1025 carries the same time without the weekday, in six registers
    // rather than seven.
    EXPECT_EQ(sim::HandleRequest(instrument, Hex("04 1025 0006")), Hex("04 0C 0005 0007 0009 000E 0002 07DE"));
}

TEST(HandlerWrite, RefusedClockWriteChangesNothing)
{
    sim::Instrument instrument = StillInstrument();
    // 0x26 = 38 registers, the whole holding map from 0x0000 to 0x0025, so a change anywhere in it
    // would show.
    const QByteArray before = sim::HandleRequest(instrument, Hex("03 0000 0026"));
    // The 31st of February: the whole write is refused.
    EXPECT_EQ(sim::HandleRequest(instrument, Hex("10 0008 0007 0E 0000 0000 0000 001F 0000 0002 07E8")), Hex("90 03"));
    EXPECT_EQ(sim::HandleRequest(instrument, Hex("03 0000 0026")), before);
}

} // namespace
