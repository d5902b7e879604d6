// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TcpReplyAssembler.h"
#include "common/Hex.h"

#include <gtest/gtest.h>

namespace {

// A reply frame with identifier `id` (low byte first) carrying `pdu`.
QByteArray frame(std::uint16_t id, const char* pduHex)
{
    const QByteArray pdu = Raw(pduHex);
    QByteArray bytes;
    bytes.append(static_cast<char>(id & 0xFF));
    bytes.append(static_cast<char>(id >> 8));
    bytes.append(Raw("00 00"));
    bytes.append(static_cast<char>((pdu.size() + 1) >> 8));
    bytes.append(static_cast<char>((pdu.size() + 1) & 0xFF));
    bytes.append(static_cast<char>(0xFF));
    return bytes + pdu;
}

TcpReplyStatus feed(TcpReplyAssembler& assembler, const QByteArray& bytes)
{
    return assembler.take(
        { reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()) });
}

QByteArray pduOf(const TcpReplyAssembler& assembler)
{
    return Raw({ assembler.pdu().begin(), assembler.pdu().end() });
}

TEST(TcpReplyAssembler, CollectsAReplyOverSegments)
{
    TcpReplyAssembler assembler;
    assembler.begin(7, kDirectTcpUnitId, 256);
    const QByteArray reply = frame(7, "03 02 12 34");
    EXPECT_EQ(feed(assembler, reply.left(3)), TcpReplyStatus::Incomplete);
    EXPECT_EQ(feed(assembler, reply.mid(3, 6)), TcpReplyStatus::Incomplete);
    EXPECT_EQ(feed(assembler, reply.mid(9)), TcpReplyStatus::Ok);
    EXPECT_EQ(HexOf(pduOf(assembler)), "03 02 12 34");
}

TEST(TcpReplyAssembler, LateRepliesToUnansweredRequestsAreDroppedWhateverTheirSegments)
{
    struct Case {
        const char* name;
        std::vector<int> cuts; // where the byte stream is split into segments
    };
    const Case cases[] = {
        { "all at once", {} },
        { "late frame split", { 5 } },
        { "split at the frame boundary", { 11 } },
        { "byte by byte", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 } },
    };
    for (const Case& c : cases) {
        TcpReplyAssembler assembler;
        assembler.begin(4, kDirectTcpUnitId, 256); // requests 4 and 5 got no reply
        assembler.begin(5, kDirectTcpUnitId, 256);
        assembler.begin(6, kDirectTcpUnitId, 256);
        const QByteArray stream = frame(5, "03 02 AA BB") + frame(6, "03 02 12 34");
        TcpReplyStatus status = TcpReplyStatus::Incomplete;
        int from = 0;
        std::vector<int> cuts = c.cuts;
        cuts.push_back(static_cast<int>(stream.size()));
        for (const int cut : cuts) {
            if (cut <= from) continue;
            status = feed(assembler, stream.mid(from, cut - from));
            from = cut;
        }
        EXPECT_EQ(status, TcpReplyStatus::Ok) << c.name;
        EXPECT_EQ(HexOf(pduOf(assembler)), "03 02 12 34") << c.name;
        EXPECT_EQ(assembler.lateFramesDropped(), 1u) << c.name;
    }
}

TEST(TcpReplyAssembler, AnIdentifierNeverSentIsRefusedAndDroppedWholeWhenAllOfItCame)
{
    TcpReplyAssembler assembler;
    assembler.begin(4, kDirectTcpUnitId, 256);
    assembler.begin(6, kDirectTcpUnitId, 256);
    const QByteArray stray = frame(9, "03 02 AA BB");
    EXPECT_EQ(feed(assembler, stray), TcpReplyStatus::WrongId);
    EXPECT_TRUE(assembler.pdu().empty());
    EXPECT_FALSE(assembler.outOfStep());
    assembler.begin(7, kDirectTcpUnitId, 256);
    EXPECT_EQ(feed(assembler, frame(7, "03 02 12 34")), TcpReplyStatus::Ok);
    EXPECT_EQ(HexOf(pduOf(assembler)), "03 02 12 34");
}

// Only the length field says where a refused frame ends, and a server that
// misbehaves may send anything there: the stream is out of step, and nothing
// held is ever joined to what comes next.
TEST(TcpReplyAssembler, AFrameRefusedBeforeAllOfItCameLeavesTheStreamOutOfStep)
{
    TcpReplyAssembler assembler;
    assembler.begin(6, kDirectTcpUnitId, 256);
    const QByteArray stray = frame(9, "03 02 AA BB");
    EXPECT_EQ(feed(assembler, stray.left(8)), TcpReplyStatus::WrongId);
    EXPECT_TRUE(assembler.outOfStep());
    EXPECT_EQ(assembler.held(), 0u);
    assembler.reset(); // a new connection
    EXPECT_FALSE(assembler.outOfStep());
    assembler.begin(1, kDirectTcpUnitId, 256);
    EXPECT_EQ(feed(assembler, frame(1, "03 02 12 34")), TcpReplyStatus::Ok);
}

TEST(TcpReplyAssembler, ANewConnectionForgetsTheUnansweredRequests)
{
    TcpReplyAssembler assembler;
    assembler.begin(5, kDirectTcpUnitId, 256);
    assembler.reset();
    assembler.begin(6, kDirectTcpUnitId, 256);
    EXPECT_EQ(feed(assembler, frame(5, "03 02 AA BB")), TcpReplyStatus::WrongId);
}

TEST(TcpReplyAssembler, EveryUnansweredRequestOfTheConnectionIsRemembered)
{
    TcpReplyAssembler assembler;
    for (std::uint16_t id = 1; id <= 2000; ++id)
        assembler.begin(id, kDirectTcpUnitId, 256);
    assembler.begin(2001, kDirectTcpUnitId, 256);
    EXPECT_EQ(feed(assembler, frame(1, "03 02 AA BB") + frame(1999, "03 02 AA BB") + frame(2001, "03 02 12 34")),
        TcpReplyStatus::Ok);
    EXPECT_EQ(assembler.lateFramesDropped(), 2u);
    // An answered request is answered: its identifier again is a fault.
    assembler.begin(2002, kDirectTcpUnitId, 256);
    EXPECT_EQ(feed(assembler, frame(2001, "03 02 AA BB")), TcpReplyStatus::WrongId);
}

// A reply cut by the time-out whose tail follows it on the stream: the frame is
// dropped once all of it came, and the next reply is taken whole.
TEST(TcpReplyAssembler, AnAbandonedReplyIsDroppedWholeOnceItsTailCame)
{
    for (const int cut : { 3, 6, 7, 9 }) {
        TcpReplyAssembler assembler;
        assembler.begin(1, kDirectTcpUnitId, 256);
        const QByteArray abandoned = frame(1, "03 04 AA BB CC DD");
        EXPECT_EQ(feed(assembler, abandoned.left(cut)), TcpReplyStatus::Incomplete) << cut;
        assembler.begin(2, kDirectTcpUnitId, 256); // the time-out passed; the next attempt goes out
        EXPECT_EQ(feed(assembler, abandoned.mid(cut)), TcpReplyStatus::Incomplete) << cut;
        EXPECT_EQ(assembler.received(), 0u) << cut;
        EXPECT_EQ(assembler.held(), 0u) << cut;
        EXPECT_EQ(feed(assembler, frame(2, "03 04 01 02 03 04")), TcpReplyStatus::Ok) << cut;
        EXPECT_EQ(HexOf(pduOf(assembler)), "03 04 01 02 03 04") << cut;
    }
}

// A server that answers the next request before it finished the last reply
// (the head of one, all of the other, then the tail of the first): whatever
// the assembler makes of it, it never takes a frame made of both.
TEST(TcpReplyAssembler, RepliesInterleavedByTheServerAreNeverJoinedIntoOne)
{
    for (const int cut : { 3, 6, 7, 9, 12 }) {
        TcpReplyAssembler assembler;
        assembler.begin(1, kDirectTcpUnitId, 256);
        const QByteArray first = frame(1, "03 04 AA BB CC DD");
        const QByteArray second = frame(2, "03 04 01 02 03 04");
        feed(assembler, first.left(cut));
        assembler.begin(2, kDirectTcpUnitId, 256);
        TcpReplyStatus status = feed(assembler, second);
        if (status == TcpReplyStatus::Incomplete) status = feed(assembler, first.mid(cut));
        if (status == TcpReplyStatus::Ok)
            EXPECT_EQ(HexOf(pduOf(assembler)), "03 04 01 02 03 04") << cut;
        else
            EXPECT_TRUE(assembler.pdu().empty()) << cut;
    }
}

TEST(TcpReplyAssembler, LengthsOutsideAPduAndBeyondTheBufferAreRefused)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::size_t capacity;
    };
    const Case cases[] = {
        { "length field 0", Raw("01 00 00 00 00 00 FF"), 256 },
        { "length field 255", Raw("01 00 00 00 00 FF FF") + QByteArray(254, '\x01'), 256 },
        { "more than the caller holds", frame(1, "03 04 01 02 03 04"), 4 },
        { "bytes beyond the length", frame(1, "03 02 12 34") + Raw("00"), 256 },
    };
    for (const Case& c : cases) {
        TcpReplyAssembler assembler;
        assembler.begin(1, kDirectTcpUnitId, c.capacity);
        EXPECT_EQ(feed(assembler, c.bytes), TcpReplyStatus::WrongLength) << c.name;
        EXPECT_TRUE(assembler.pdu().empty()) << c.name;
    }
}

TEST(TcpReplyAssembler, NeverTakesMoreThanItsBuffer)
{
    TcpReplyAssembler assembler;
    assembler.begin(2, kDirectTcpUnitId, 256);
    assembler.begin(1, kDirectTcpUnitId, 256);
    // A late frame that claims the largest length, its rest never coming, and far more bytes offered.
    const QByteArray flood = Raw("02 00 00 00 00 FE FF") + QByteArray(4000, '\x07');
    feed(assembler, flood);
    EXPECT_LE(assembler.received(), TcpReplyAssembler::kCapacity);
    EXPECT_TRUE(assembler.freeSpace().size() <= TcpReplyAssembler::kCapacity);
}

} // namespace
