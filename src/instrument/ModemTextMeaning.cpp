// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ModemTextMeaning.h"

#include <QByteArrayView>

namespace {

// A result word, the meaning shown for it, and whether it flags ModemRefused.
struct ModemWord {
    const char* word;
    const char* meaning;
    bool refusal;
};

// The modem's result words. When an answer holds several (an echo, then a
// result), the one that came last decides.
constexpr ModemWord kAnswers[] = {
    { "CONNECT", "соединение установлено", false },
    { "NO CARRIER", "нет несущей", true },
    { "NO DIALTONE", "нет гудка", true },
    { "NO ANSWER", "абонент не отвечает", true },
    { "BUSY", "занято", true },
    { "ERROR", "ошибка команды", true },
    { "OK", "команда принята", false },
};

// Finds each word's last position and keeps the word found furthest on; a tie keeps the earlier
// table entry since the test is strict. In "ATD5\r\r\nNO CARRIER\r\nOK" the "OK" is later and
// wins. Null when no word appears, because lastIndexOf then gives -1, which is not above -1.
const ModemWord* lastAnswerWord(QByteArrayView text)
{
    const ModemWord* last = nullptr;
    qsizetype lastAt = -1;
    for (const ModemWord& answer : kAnswers) {
        const qsizetype at = text.lastIndexOf(QByteArrayView(answer.word));
        if (at > lastAt) {
            lastAt = at;
            last = &answer;
        }
    }
    return last;
}

QString commandMeaning(QByteArrayView text)
{
    // The escape sequence is checked first; otherwise the first three bytes are upper-cased, so
    // "atd" and "ATD" both mean dialling, and text shorter than three bytes matches nothing.
    if (text.startsWith("+++")) return QStringLiteral("переход в командный режим");
    const QByteArray upper = text.first(std::min<qsizetype>(text.size(), 3)).toByteArray().toUpper();
    if (upper == "ATD") return QStringLiteral("набор номера");
    if (upper == "ATH") return QStringLiteral("разъединение");
    return {};
}

} // namespace

QString VisibleText(std::span<const std::uint8_t> bytes)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    QString text;
    // One character per byte; every escape makes the text longer than that.
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const std::uint8_t byte : bytes) {
        switch (byte) {
        case '\r':
            text += QLatin1String("\\r");
            break;
        case '\n':
            text += QLatin1String("\\n");
            break;
        case '\t':
            text += QLatin1String("\\t");
            break;
        case '\\':
            text += QLatin1String("\\\\");
            break;
        case '"':
            text += QLatin1String("\\\"");
            break;
        default:
            // Printable ASCII is 0x20 to 0x7E; DEL and every byte from 0x80 are escaped, as 0x1B
            // becomes "\x1B".
            if (byte >= 0x20 && byte < 0x7F) {
                text += QLatin1Char(static_cast<char>(byte));
            } else {
                text += QLatin1String("\\x");
                text += QLatin1Char(kHexDigits[byte >> 4]);
                text += QLatin1Char(kHexDigits[byte & 0x0F]);
            }
        }
    }
    return text;
}

void DescribeModemText(std::span<const std::uint8_t> bytes, FrameDirection direction, FrameMeaning& meaning)
{
    // Added before the empty check, so an empty frame still shows `модем: ""` with its Malformed
    // flag.
    meaning.add(QStringLiteral("модем: \"") + VisibleText(bytes) + QLatin1Char('"'));
    if (bytes.empty()) {
        meaning.flag(FrameFault::Malformed);
        return;
    }
    const QByteArrayView text(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // A sent frame is only matched against commands, a received one only against result words.
    if (direction == FrameDirection::Sent) {
        meaning.add(commandMeaning(text));
        return;
    }
    if (const ModemWord* answer = lastAnswerWord(text)) {
        meaning.add(QString::fromUtf8(answer->meaning));
        if (answer->refusal) meaning.flag(FrameFault::ModemRefused);
    }
}
