#include "link/ReplyCheck.h"
#include "common/Hex.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr std::uint8_t kUntouched = 0xEE;

struct Outcome {
    ReplyVerdict verdict;
    std::array<std::uint8_t, 90> destination;
};

Outcome check(const char* pduHex, std::size_t destinationSize = 90)
{
    Outcome out;
    out.destination.fill(kUntouched);
    const auto pdu = Bytes(pduHex);
    out.verdict = CheckReply(pdu, std::span(out.destination.data(), destinationSize));
    return out;
}

bool untouched(const Outcome& o)
{
    return std::all_of(o.destination.begin(), o.destination.end(), [](std::uint8_t b) { return b == kUntouched; });
}

TEST(CheckReply, ExceptionRepliesShowTheirMessageAndAreRefused)
{
    struct Case {
        const char* pdu;
        const char* message;
    };
    const Case cases[] = {
        { "84 01", "Функция не поддерживается!" },
        { "84 02", "Недопустимый адрес данных!" },
        { "83 03", "Ошибка в данных!" },
        { "90 04", "Ошибка устройства!" },
        { "C6 06", "Устройство не готово!" },
        { "84 05", "Ошибка: 0х05" },
        { "84 0B", "Ошибка: 0х0B" },
        { "84 00", "Ошибка: 0х00" },
        { "84 FF", "Ошибка: 0хFF" },
    };
    for (const Case& c : cases) {
        const Outcome o = check(c.pdu);
        EXPECT_TRUE(o.verdict.refused) << c.pdu;
        EXPECT_EQ(o.verdict.message, QString::fromUtf8(c.message)) << c.pdu;
        EXPECT_TRUE(untouched(o)) << c.pdu;
    }
}

TEST(CheckReply, TheXInTheGenericExceptionTextIsCyrillic)
{
    const QString message = check("84 0B").verdict.message;
    ASSERT_GE(message.size(), 10);
    EXPECT_EQ(message.at(9).unicode(), 0x0445);
}

TEST(CheckReply, RegisterReadsCopyTheirDataWhateverFunctionWasAsked)
{
    // A function-3 reply is taken as readily as a function-4 one.
    for (const char* pdu : { "04 04 01 02 03 04", "03 04 01 02 03 04" }) {
        const Outcome o = check(pdu);
        EXPECT_FALSE(o.verdict.refused) << pdu;
        EXPECT_EQ(HexOf(Raw({ o.destination.begin(), o.destination.begin() + 5 })), "01 02 03 04 EE") << pdu;
    }
}

TEST(CheckReply, WriteReplyIsAcceptedAndCopiesNothing)
{
    const Outcome o = check("10 00 0F 00 17");
    EXPECT_FALSE(o.verdict.refused);
    EXPECT_TRUE(untouched(o));
}

TEST(CheckReply, ArchiveReplyNeedsFortyThreeBytes)
{
    std::string pdu = "46 01 2C";
    for (int i = 0; i < 40; ++i)
        pdu += QStringLiteral(" %1").arg(i + 1, 2, 16, QLatin1Char('0')).toStdString();
    const Outcome full = check(pdu.c_str());
    EXPECT_FALSE(full.verdict.refused);
    EXPECT_EQ(full.destination[0], 1);
    EXPECT_EQ(full.destination[39], 40);
    EXPECT_EQ(full.destination[40], kUntouched);

    const std::string shortPdu = pdu.substr(0, pdu.size() - 3); // 42 bytes
    const Outcome cut = check(shortPdu.c_str());
    EXPECT_TRUE(cut.verdict.refused);
    EXPECT_EQ(cut.verdict.message, QStringLiteral("Неправильная длина ответа!"));
    EXPECT_TRUE(untouched(cut));
}

TEST(CheckReply, UnknownFunctionIsRefused)
{
    const Outcome o = check("05 00 01 FF 00");
    EXPECT_TRUE(o.verdict.refused);
    EXPECT_EQ(o.verdict.message, QStringLiteral("Неизвестный тип функции в ответе!"));
}

TEST(CheckReply, LengthsThatDoNotHoldAreRefusedWithoutTouchingTheDestination)
{
    struct Case {
        const char* pdu;
        std::size_t destinationSize;
    };
    const Case cases[] = {
        { "04 5A 01 02", 90 }, // claims 90 bytes, carries 2
        { "04 FF 01 02 03", 90 }, // claims more than any reply frame holds
        { "03 04 01 02 03 04", 2 }, // more than the destination holds
        { "04", 90 }, // no byte count at all
        { "84", 90 }, // exception without its code
        { "", 90 },
    };
    for (const Case& c : cases) {
        const Outcome o = check(c.pdu, c.destinationSize);
        EXPECT_TRUE(o.verdict.refused) << c.pdu;
        EXPECT_EQ(o.verdict.message, QStringLiteral("Неправильная длина ответа!")) << c.pdu;
        EXPECT_TRUE(untouched(o)) << c.pdu;
    }
}

} // namespace
