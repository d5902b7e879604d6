// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Output is compact, with no spaces. "type" comes first in every object, also in nested objects
// and objects inside arrays, and the other keys follow in name order. JsonLineText adds one
// newline.
TEST(JsonText, TypeComesFirstInEveryObjectAndTheOtherKeysByName)
{
    const QJsonObject inner { { QStringLiteral("zeta"), 1 }, { QStringLiteral("type"), QStringLiteral("record") },
        { QStringLiteral("alpha"), true } };
    const QJsonObject outer { { QStringLiteral("values"), inner }, { QStringLiteral("type"), QStringLiteral("meter") },
        { QStringLiteral("list"), QJsonArray { inner, QJsonValue() } } };
    EXPECT_EQ(JsonText(outer),
        QStringLiteral("{\"type\":\"meter\",\"list\":[{\"type\":\"record\",\"alpha\":true,\"zeta\":1},null],"
                       "\"values\":{\"type\":\"record\",\"alpha\":true,\"zeta\":1}}"));
    EXPECT_EQ(JsonLineText(QJsonObject { { QStringLiteral("a"), 1 } }), QStringLiteral("{\"a\":1}\n"));
}

// 9007199254740993 is 2^53+1, which a double cannot hold, so it must be written from the integer.
// Whole doubles get no ".0", and 1e21 gets an exponent. Control characters and U+2028 are escaped.
TEST(JsonText, NumbersAndTextsAreWhatJsonReadersTakeBack)
{
    const struct {
        QJsonValue value;
        const char* text;
    } cases[] = {
        { QJsonValue(qint64(9007199254740993LL)), "9007199254740993" },
        { QJsonValue(-7), "-7" },
        { QJsonValue(3.33), "3.33" },
        { QJsonValue(1.0), "1" },
        { QJsonValue(-0.5), "-0.5" },
        { QJsonValue(1e21), "1e+21" },
        { QJsonValue(std::numeric_limits<double>::infinity()), "null" },
        { QJsonValue(QStringLiteral("котельная \"А\"\\\n\t\x01")), "\"котельная \\\"А\\\"\\\\\\n\\t\\u0001\"" },
        { QJsonValue(QStringLiteral("a\u2028b")), "\"a\\u2028b\"" },
    };
    for (const auto& c : cases) {
        const QString text = JsonText(c.value);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        // What Qt's own reader makes of it is the value given (non-finite numbers become null).
        const QJsonDocument back = QJsonDocument::fromJson(("[" + text + "]").toUtf8());
        ASSERT_TRUE(back.isArray()) << c.text;
        // Infinity has no JSON form, so it is written as null and must read back as null.
        if (c.value.isDouble() && !std::isfinite(c.value.toDouble()))
            EXPECT_TRUE(back.array().at(0).isNull());
        else
            EXPECT_EQ(back.array().at(0), c.value) << c.text;
    }
}

// The float the instrument sent, in the fewest digits that give it back.
TEST(JsonText, AFloatIsItsShortestDecimal)
{
    // A float is written in the fewest digits that strtof reads back to the same float. 3.3f is
    // written "3.3", not the longer digits of the nearest double.
    const struct {
        float value;
        const char* text;
    } cases[] = { { 0.012f, "0.012" }, { 4.389669f, "4.389669" }, { 3.3f, "3.3" }, { 16.0f, "16" }, { -1.25f, "-1.25" },
        { 1e-7f, "1e-07" }, { 3.4028235e38f, "3.4028235e+38" } };
    for (const auto& c : cases) {
        const QString text = JsonText(JsonFloat(c.value));
        EXPECT_EQ(text, QLatin1String(c.text));
        EXPECT_EQ(std::strtof(text.toLatin1().constData(), nullptr), c.value) << c.text;
    }
    // A NaN or infinite float becomes a JSON null.
    EXPECT_TRUE(JsonFloat(std::numeric_limits<float>::quiet_NaN()).isNull());
    EXPECT_TRUE(JsonFloat(-std::numeric_limits<float>::infinity()).isNull());
}

} // namespace
