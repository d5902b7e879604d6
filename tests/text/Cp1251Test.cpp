// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/Cp1251.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// One row of the table: a text given as UTF-8 and the exact code page bytes it must become. The
// name only labels the generated test.
struct Cp1251Case {
    const char* name;
    const char* utf8;
    QByteArray bytes;
};

class Cp1251Pairs : public ::testing::TestWithParam<Cp1251Case> { };

// Each row is checked in both directions, so a mapping that encodes right but decodes a byte to
// some other character fails here.
TEST_P(Cp1251Pairs, EncodesAndDecodesBothWays)
{
    const Cp1251Case& c = GetParam();
    const QString text = QString::fromUtf8(c.utf8);
    EXPECT_EQ(ToCp1251(text), c.bytes);
    EXPECT_EQ(FromCp1251(c.bytes), text);
}

// The name lambda makes each instance's suffix the row's name in place of its index, so a failure
// names the group of characters it came from.
INSTANTIATE_TEST_SUITE_P(Cp1251, Cp1251Pairs,
    ::testing::Values(Cp1251Case { "Ascii", "ATD 8-800 #1", QByteArray("ATD 8-800 #1") },
        Cp1251Case { "CapitalAlphabetEnds", "АЯ", QByteArray("\xC0\xDF") },
        Cp1251Case { "SmallAlphabetEnds", "ая", QByteArray("\xE0\xFF") },
        Cp1251Case { "YoOutsideTheAlphabetBlock", "Ёё", QByteArray("\xA8\xB8") },
        Cp1251Case { "UkrainianAndBelarusian", "ЄєІіЇїЎўҐґ", QByteArray("\xAA\xBA\xB2\xB3\xAF\xBF\xA1\xA2\xA5\xB4") },
        Cp1251Case { "SerbianAndMacedonian", "ЂђЉљЊњЋћЏџЌќЃѓ",
            QByteArray("\x80\x90\x8A\x9A\x8C\x9C\x8E\x9E\x8F\x9F\x8D\x9D\x81\x83") },
        Cp1251Case {
            "Punctuation", "№€…–—«»“”„‘’•™", QByteArray("\xB9\x88\x85\x96\x97\xAB\xBB\x93\x94\x84\x91\x92\x95\x99") },
        Cp1251Case { "Symbols", "\xC2\xA0°±µ¶·§©®¤¦¬\xC2\xAD",
            QByteArray("\xA0\xB0\xB1\xB5\xB6\xB7\xA7\xA9\xAE\xA4\xA6\xAC\xAD") },
        Cp1251Case { "Phrase", "Не могу сохранить номера телефонов",
            QByteArray("\xCD\xE5 \xEC\xEE\xE3\xF3 \xF1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC "
                       "\xED\xEE\xEC\xE5\xF0\xE0 \xF2\xE5\xEB\xE5\xF4\xEE\xED\xEE\xE2") }),
    [](const ::testing::TestParamInfo<Cp1251Case>& info) { return std::string(info.param.name); });

// The 256 byte values are decoded and then encoded again.
TEST(Cp1251, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromCp1251(all);
    // Exactly one QChar per byte: no byte is dropped and none decodes to a surrogate pair.
    ASSERT_EQ(text.size(), 256);
    // Encoding gives the same 256 bytes back only if encoding is the exact inverse of decoding
    // over the whole table.
    EXPECT_EQ(ToCp1251(text), all);
    // Bytes of the upper half never decode to one and the same character.
    EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), 256);
}

// A character the code page has no byte for is written as '?', and the text around it is kept.
TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // The literal is split before "b" because a C++ hex escape is greedy; "\xA9b" would be read as
    // one escape \xA9b, not \xA9 followed by 'b'.
    EXPECT_EQ(ToCp1251(QString::fromUtf8("a\xC3\xA9"
                                         "b")),
        QByteArray("a?b")); // é
    EXPECT_EQ(ToCp1251(QString::fromUtf8("\xE2\x98\x8E 1")), QByteArray("? 1")); // ☎
    // One character beyond the BMP is one '?', not one per UTF-16 half.
    EXPECT_EQ(ToCp1251(QString::fromUtf8("x\xF0\x9F\x93\x9Ey")), QByteArray("x?y"));
}

} // namespace
