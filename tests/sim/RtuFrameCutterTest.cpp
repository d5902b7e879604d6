// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/RtuFrameCutter.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

struct CutCase {
    const char* name;
    QByteArray line; // the bytes between two pauses
    QList<QByteArray> early; // frames cut before the pause
    QByteArray atPause; // the frame the pause ends
    bool awaitsMore = false; // bytes its function's length still owes may come (on a stream, the pause waits)
};

class RtuFrameCutting : public ::testing::TestWithParam<CutCase> { };

TEST_P(RtuFrameCutting, CutsByLengthAndCrcElseAtThePause)
{
    sim::RtuFrameCutter cutter;
    QList<QByteArray> early;
    for (const QByteArray& frame : cutter.feed(GetParam().line))
        early << frame;
    EXPECT_EQ(early, GetParam().early);
    EXPECT_EQ(cutter.awaitsMore(), GetParam().awaitsMore);
    EXPECT_EQ(cutter.endAtSilence(), GetParam().atPause);
    EXPECT_FALSE(cutter.hasPending());
}

const QByteArray kRead = WithCrc(Hex("01 04 1000 002D"));
const QByteArray kArchive = WithCrc(Hex("01 46 012C"));
const QByteArray kReadOneByteLong = WithCrc(Hex("01 03 0008 0007 00"));
const QByteArray kReadOneByteShort = WithCrc(Hex("01 03 0008 00"));

INSTANTIATE_TEST_SUITE_P(SimRtuFraming, RtuFrameCutting,
    ::testing::Values(CutCase { "OneRead", kRead, { kRead }, {} },
        CutCase { "BackToBack", kRead + kArchive, { kRead, kArchive }, {} },
        // The fuzzer's finding: a request longer than its function allows was cut at the
        // nominal length, failed its CRC and got silence instead of an exception reply.
        CutCase { "ReadOneByteTooLongWaitsForThePause", kReadOneByteLong, {}, kReadOneByteLong },
        CutCase { "ReadOneByteTooShortWaitsForThePause", kReadOneByteShort, {}, kReadOneByteShort, true },
        CutCase { "DamagedReadWaitsForThePause", Hex("01 04 1000 002D 34 D6"), {}, Hex("01 04 1000 002D 34 D6") },
        CutCase {
            "UnknownFunctionWaitsForThePause", WithCrc(Hex("01 2B 0E 01 00")), {}, WithCrc(Hex("01 2B 0E 01 00")) },
        CutCase { "GoodReadThenAFragment", kRead + Hex("01 04"), { kRead }, Hex("01 04"), true },
        CutCase { "OneByteCannotTellItsLength", Hex("01"), {}, Hex("01"), true },
        CutCase { "MoreThan256BytesAreDropped", QByteArray(300, '\x01'), {}, {} }),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(SimRtuFraming, AfterAnOverflowNothingCountsUntilThePause)
{
    sim::RtuFrameCutter cutter;
    EXPECT_TRUE(cutter.feed(QByteArray(257, '\x05')).empty());
    EXPECT_TRUE(cutter.feed(kRead).empty()) << "the line is still one garbled burst";
    EXPECT_TRUE(cutter.hasPending());
    EXPECT_TRUE(cutter.endAtSilence().isEmpty());
    ASSERT_EQ(cutter.feed(kRead).size(), 1u);
}

TEST(SimRtuFraming, ARequestInPiecesIsCutWhenItsLastByteComes)
{
    sim::RtuFrameCutter cutter;
    for (qsizetype i = 0; i + 1 < kArchive.size(); ++i)
        EXPECT_TRUE(cutter.feed(kArchive.mid(i, 1)).empty()) << i;
    const std::vector<QByteArray> frames = cutter.feed(kArchive.right(1));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], kArchive);
}

} // namespace
