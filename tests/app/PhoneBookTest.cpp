// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PhoneBook.h"
#include "common/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Raw file bytes and the entries ParsePhoneBook must split them into.
struct ParseCase {
    const char* name;
    QByteArray bytes;
    QStringList entries;
};

class PhoneBookParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(PhoneBookParse, SplitsIntoEntries)
{
    EXPECT_EQ(ParsePhoneBook(GetParam().bytes), GetParam().entries);
}

// The cases fix the rules: CR, LF and CR LF each end a line; LF then CR is two ends; a last line
// end adds no empty entry, yet a lone CR LF gives one; blanks stay; a zero byte ends the text,
// keeping the partial line before it. The explicit lengths carry the zero bytes past where a char
// pointer alone would stop, and the split literals keep the following digit out of the escape.
INSTANTIATE_TEST_SUITE_P(PhoneBook, PhoneBookParse,
    ::testing::Values(ParseCase { "EmptyFile", QByteArray(), {} },
        ParseCase { "EmptyMiddleLineAndNoFinalEnd", QByteArray("111\r\n\r\n222"), { "111", "", "222" } },
        ParseCase { "NoEntryAfterTheLastLineEnd", QByteArray("111\r\n222\r\n"), { "111", "222" } },
        ParseCase { "LoneLf", QByteArray("111\n222\n"), { "111", "222" } },
        ParseCase { "LoneCr", QByteArray("111\r222\r"), { "111", "222" } },
        ParseCase { "LfCrIsTwoLineEnds", QByteArray("111\n\r222"), { "111", "", "222" } },
        ParseCase { "MixedEnds", QByteArray("1\r\n2\n3\r4"), { "1", "2", "3", "4" } },
        ParseCase { "OnlyALineEnd", QByteArray("\r\n"), { "" } },
        ParseCase { "BlanksKept", QByteArray(" 8 800 \r\n"), { " 8 800 " } },
        ParseCase { "ZeroByteEndsTheText",
            QByteArray("111\r\n22\0"
                       "2\r\n333\r\n",
                15),
            { "111", "22" } },
        ParseCase { "ZeroByteAfterALineEnd",
            QByteArray("111\r\n\0"
                       "222",
                9),
            { "111" } },
        ParseCase { "Cp1251Text", QByteArray("\xC4\xEE\xEC 123\r\n"), { QString::fromUtf8("Дом 123") } }),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(PhoneBook, SerializesEachEntryWithCrLf)
{
    // Every entry ends in CR LF, the last one too, and an empty list gives no bytes.
    EXPECT_EQ(SerializePhoneBook({ "111", "", "222" }), QByteArray("111\r\n\r\n222\r\n"));
    EXPECT_EQ(SerializePhoneBook({}), QByteArray());
    EXPECT_EQ(SerializePhoneBook({ QString::fromUtf8("Офис 8-800") }), QByteArray("\xCE\xF4\xE8\xF1 8-800\r\n"));
}

TEST(PhoneBook, FileRoundTripKeepsCyrillicInCp1251)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tel_numbers.ini");
    // The entries include an empty one and Cyrillic letters, all of which must come back as
    // written.
    const QStringList entries { QString::fromUtf8("Склад 8(495)123-45-67"), "", "112", QString::fromUtf8("ёЁ№") };

    ASSERT_TRUE(WritePhoneBookFile(path, entries));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds single-byte characters, not UTF-8, with CR LF after each entry.
    EXPECT_EQ(file.readAll(), QByteArray("\xD1\xEA\xEB\xE0\xE4 8(495)123-45-67\r\n\r\n112\r\n\xB8\xA8\xB9\r\n"));
    file.close();

    EXPECT_EQ(ReadPhoneBookFile(path), entries);
}

TEST(PhoneBook, SavingAnEmptyListCutsTheFileToNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tel_numbers.ini");
    ASSERT_TRUE(WritePhoneBookFile(path, { "111", "222" }));
    // An empty list still writes, cutting the file to zero bytes, and reading it gives an empty
    // list, not a failure.
    ASSERT_TRUE(WritePhoneBookFile(path, {}));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(ReadPhoneBookFile(path), QStringList());
}

TEST(PhoneBook, UnwritableOrUnreadablePathFails)
{
    QTemporaryDir dir;
    // A directory where the file should be: neither readable as a phone book nor replaceable.
    const QString blocked = dir.filePath("tel_numbers.ini");
    ASSERT_TRUE(QDir().mkdir(blocked));
    EXPECT_FALSE(WritePhoneBookFile(blocked, { "111" }));
    // A failed read is an empty optional, unlike the empty list of an empty file.
    EXPECT_FALSE(ReadPhoneBookFile(blocked).has_value());

    // A missing parent folder fails the write; a missing file fails the read.
    EXPECT_FALSE(WritePhoneBookFile(dir.filePath("no/such/dir/tel_numbers.ini"), { "111" }));
    EXPECT_FALSE(ReadPhoneBookFile(dir.filePath("missing.ini")).has_value());
}

// The phone book is written whole or not at all, and always in its own folder.
TEST(PhoneBook, ASaveOnAFullDiskKeepsTheEarlierBookAndALinkStays)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    ASSERT_TRUE(dir.isValid() && outside.isValid());
    const QString path = dir.filePath("tel_numbers.ini");
    // A phone book kept elsewhere behind a link of its name: the book it names is written.
    ASSERT_TRUE(QFile::link(outside.filePath("shared.ini"), path));
    ASSERT_TRUE(WritePhoneBookFile(path, { "111", "222" }));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(ReadPhoneBookFile(outside.filePath("shared.ini")), QStringList({ "111", "222" }));

    {
        // While limit is in scope and active, the save of the new entries must fail.
        FileSizeLimit limit(4);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(WritePhoneBookFile(path, { "333", "444" }));
    }
    // After the failed save, the earlier two entries still read back through the link.
    EXPECT_EQ(ReadPhoneBookFile(path), QStringList({ "111", "222" }));
    // Neither folder is left with any other entry, hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "tel_numbers.ini" });
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "shared.ini" });
}

} // namespace
