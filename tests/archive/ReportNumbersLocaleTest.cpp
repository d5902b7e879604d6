// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveNumberText.h"
#include "text/CNumbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// The reports are the instrument's files, byte for byte: a decimal comma of the
// user's locale has no place in them, whatever locale the program was started in.

namespace {

class UnderARussianLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* now = std::setlocale(LC_NUMERIC, nullptr);
        before_ = now ? now : "C";
        if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) GTEST_SKIP() << "no ru_RU.UTF-8 locale here";
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, before_.c_str()); }

private:
    std::string before_;
};

TEST_F(UnderARussianLocale, TheProgramsKeepTheReportsPressureWithAPoint)
{
    ASSERT_EQ(PressureText(4.1f), " 4,10") << "the locale as Qt leaves it at start-up";
    KeepPrintfNumbersInC();
    EXPECT_EQ(PressureText(4.1f), " 4.10");
    EXPECT_EQ(PressureText(4.125f), " 4.13") << "an exact eighth, as every other value";
}

} // namespace
