// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/TcpFraming.h"

#include <gtest/gtest.h>

#include <ostream>

namespace sim::tcp {
// Failure messages name the cut instead of printing its number.
void PrintTo(CutKind kind, std::ostream* out)
{
    // Google Test finds this PrintTo by argument lookup in the enum's namespace. A value outside
    // the three named ones falls through to its number.
    switch (kind) {
    case CutKind::NeedMore:
        *out << "NeedMore";
        return;
    case CutKind::Request:
        *out << "Request";
        return;
    case CutKind::LostFraming:
        *out << "LostFraming";
        return;
    }
    *out << "CutKind(" << static_cast<int>(kind) << ")";
}
} // namespace sim::tcp

using namespace simtest;

namespace {

struct StreamCase {
    const char* name;
    const char* stream;
    sim::tcp::CutKind kind;
    // Bytes the cut takes from the front, counted as the 6 bytes up to the length field plus that
    // field's value.
    int size;
    // Whether the header's protocol id is 0.
    bool modbus;
};

class SimTcpCut : public ::testing::TestWithParam<StreamCase> { };

TEST_P(SimTcpCut, FindsTheRequestAtTheFront)
{
    const sim::tcp::Cut cut = sim::tcp::CutRequest(Hex(GetParam().stream));
    EXPECT_EQ(cut.kind, GetParam().kind);
    EXPECT_EQ(cut.size, GetParam().size);
    EXPECT_EQ(cut.modbusProtocol, GetParam().modbus);
}

// WholeRead has length 6, so 6 + 6 = 12 bytes, and trailing bytes are left. OtherProtocol's length
// 2 gives 8 bytes with modbus false. Length 1 holds only the unit id with no function code, and
// 0x00FF is past the largest Modbus PDU; both lose framing.
INSTANTIATE_TEST_SUITE_P(SimTcpFraming, SimTcpCut,
    ::testing::Values(StreamCase { "Empty", "", sim::tcp::CutKind::NeedMore, 0, false },
        StreamCase { "HalfAHeader", "0100 0000 00", sim::tcp::CutKind::NeedMore, 0, false },
        StreamCase { "HeaderWithoutItsPdu", "0100 0000 0006 FF 04", sim::tcp::CutKind::NeedMore, 0, false },
        StreamCase { "WholeRead", "0100 0000 0006 FF 04 1000 002D", sim::tcp::CutKind::Request, 12, true },
        StreamCase { "WholeReadAndMore", "0100 0000 0006 FF 04 1000 002D 02", sim::tcp::CutKind::Request, 12, true },
        StreamCase { "OtherProtocol", "0100 0001 0002 FF 04", sim::tcp::CutKind::Request, 8, false },
        StreamCase { "LengthOne", "0100 0000 0001 FF", sim::tcp::CutKind::LostFraming, 0, false },
        StreamCase { "LengthBeyondAnyPdu", "0100 0000 00FF FF", sim::tcp::CutKind::LostFraming, 0, false }),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(SimTcpFraming, ReplyKeepsTheRequestHeaderAndStatesItsOwnLength)
{
    const QByteArray request = Hex("3412 0000 0006 07 04 1000 0001");
    EXPECT_EQ(sim::tcp::RequestPdu(request), Hex("04 1000 0001"));
    // The length field counts the unit id plus the PDU, 1 + 4 = 5. The transaction id 3412 is
    // copied back.
    EXPECT_EQ(sim::tcp::ReplyFrame(request, Hex("04 02 ABCD")), Hex("3412 0000 0005 07 04 02 ABCD"));
    // The last argument is added to the true length: 1 + 2 + 1 = 4.
    EXPECT_EQ(sim::tcp::ReplyFrame(request, Hex("84 02"), 1), Hex("3412 0000 0004 07 84 02"))
        << "a wrong length on purpose";
}

} // namespace
