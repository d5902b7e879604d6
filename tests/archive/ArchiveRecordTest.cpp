// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveRecord.h"
#include "archive/ArchiveStore.h"
#include "common/Hex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Hour 14, 5.3.(20)09, AGC 1234, 2 failures, forward 789, reverse -2, 3600 s,
// fault 0xA5, reserved bytes set so that reading them would show, pressure 3.5.
constexpr const char* kRecordHex = "0E 05 03 09  04 D2  00 02"
                                   "  00 00 00 00 00 00 03 15"
                                   "  FF FF FF FF FF FF FF FE"
                                   "  00 00 0E 10  A5 77 77 77  40 60 00 00  99 99 99 99";

TEST(DecodeArchiveRecord, ReadsEveryFieldBigEndian)
{
    // Bytes parses the spaced hex above, and the parsed length must match one record exactly.
    const auto bytes = Bytes(kRecordHex);
    ASSERT_EQ(bytes.size(), kArchiveRecordBytes);
    const ArchiveRecord record = DecodeArchiveRecord(bytes);
    EXPECT_EQ(record.Hour, 14);
    EXPECT_EQ(record.Day, 5);
    EXPECT_EQ(record.Month, 3);
    EXPECT_EQ(record.Year, 9);
    EXPECT_EQ(record.AgcVoltage, 1234);
    EXPECT_EQ(record.FailureCount, 2);
    EXPECT_EQ(record.ForwardTotal, 789);
    EXPECT_EQ(record.ReverseTotal, -2);
    EXPECT_EQ(record.WorkTime, 3600);
    EXPECT_EQ(record.FaultCode, 0xA5);
    EXPECT_EQ(record.Pressure, 3.5f);
}

TEST(DecodeArchiveRecord, TakesTheHighBytesOfSixtyFourAndThirtyTwoBitFields)
{
    auto bytes = Bytes(kRecordHex);
    // Byte 8 becomes 0x01 and adds 2^56 to the forward total, so byte 8 is the top byte of that
    // eight-byte field.
    bytes[8] = 0x01; // 2^56 + 789
    // The top bit of byte 24 makes the work time negative, so the field decodes as a signed 32-bit
    // value.
    bytes[24] = 0x80; // the sign bit of the operating time
    const ArchiveRecord record = DecodeArchiveRecord(bytes);
    EXPECT_EQ(record.ForwardTotal, (std::int64_t { 1 } << 56) + 789);
    EXPECT_EQ(record.WorkTime, static_cast<std::int32_t>(0x80000E10u));
}

TEST(DecodeArchiveRecord, IgnoresTheReservedBytes)
{
    auto bytes = Bytes(kRecordHex);
    const ArchiveRecord before = DecodeArchiveRecord(bytes);
    // Zeroing bytes 29 to 31 and 36 to 39 leaves the decoded record equal to the one decoded
    // before.
    for (std::size_t reserved : { 29u, 30u, 31u, 36u, 37u, 38u, 39u })
        bytes[reserved] = 0x00;
    EXPECT_EQ(DecodeArchiveRecord(bytes), before);
}

TEST(DecodeArchiveRecord, BytesMissingFromAShortSourceDecodeAsZero)
{
    const auto bytes = Bytes(kRecordHex);
    // Only the first six bytes are given: hour and AGC voltage decode, and every later field comes
    // out zero. An empty source gives a default record.
    const ArchiveRecord record = DecodeArchiveRecord(std::span(bytes).first(6));
    EXPECT_EQ(record.Hour, 14);
    EXPECT_EQ(record.AgcVoltage, 1234);
    EXPECT_EQ(record.FailureCount, 0);
    EXPECT_EQ(record.ForwardTotal, 0);
    EXPECT_EQ(record.Pressure, 0.0f);
    EXPECT_EQ(DecodeArchiveRecord({}), ArchiveRecord {});
}

TEST(DecodeArchiveRecord, KeepsAPressureThatIsNotANumber)
{
    auto bytes = Bytes(kRecordHex);
    // Changing the top two pressure bytes gives a NaN, which the decoder passes through unchanged.
    bytes[32] = 0x7F;
    bytes[33] = 0xC0;
    EXPECT_TRUE(std::isnan(DecodeArchiveRecord(bytes).Pressure));
}

TEST(ArchiveStore, HasASlotForEverySixteenBitIndexAndNoneBeyond)
{
    ArchiveStore store;
    ArchiveRecord record;
    record.Hour = 7;
    // Indexes 0 to 65535 each have a slot that put fills and at returns.
    for (int index : { 0, 1199, 1200, 65534, 65535 }) {
        EXPECT_TRUE(store.put(index, record)) << index;
        ASSERT_NE(store.at(index), nullptr) << index;
        EXPECT_EQ(store.at(index)->Hour, 7) << index;
    }
    // Indexes outside that range make put return false and at return nullptr.
    for (int index : { -1, 65536, INT32_MAX, INT32_MIN }) {
        EXPECT_FALSE(store.put(index, record)) << index;
        EXPECT_EQ(store.at(index), nullptr) << index;
    }
}

TEST(ArchiveStore, StartsZeroAndOverwritesOnlyTheSlotsPut)
{
    ArchiveStore store;
    // A fresh store holds a default record in every slot, and put changes only the slot it names.
    EXPECT_EQ(*store.at(500), ArchiveRecord {});
    ArchiveRecord record;
    record.ForwardTotal = 42;
    store.put(500, record);
    EXPECT_EQ(store.at(500)->ForwardTotal, 42);
    EXPECT_EQ(*store.at(499), ArchiveRecord {});
    EXPECT_EQ(*store.at(501), ArchiveRecord {});
}

TEST(ArchiveStore, GivesARunOnlyWhenItLiesWhollyInside)
{
    ArchiveStore store;
    ArchiveRecord record;
    record.Day = 9;
    store.put(65535, record);
    // run(first, count) returns count records only when all of them lie inside the store.
    // run(65534, 2) returns the last two slots, so index 1 of the result is slot 65535.
    const auto last = store.run(65534, 2);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[1].Day, 9);
    EXPECT_EQ(store.run(0, ArchiveStore::kSlots).size(), static_cast<std::size_t>(ArchiveStore::kSlots));
    // One slot past the end, a negative first index, a negative count, or a first index plus count
    // beyond the int range each give an empty run.
    EXPECT_TRUE(store.run(65535, 2).empty());
    EXPECT_TRUE(store.run(-1, 2).empty());
    EXPECT_TRUE(store.run(0, -1).empty());
    EXPECT_TRUE(store.run(INT32_MAX, INT32_MAX).empty());
}

} // namespace
