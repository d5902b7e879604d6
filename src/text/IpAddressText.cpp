// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/IpAddressText.h"

#include <QStringView>

#include <algorithm>
#include <optional>

namespace {

constexpr qsizetype kMaxTextLength = 19;
constexpr int kMaxOctet = 255;

// Reads the address from left to right; every step either consumes what it
// expects or reports that the text does not fit.
class AddressReader {
public:
    explicit AddressReader(QStringView text)
        : text_(text)
    {
    }

    void skipBlanks()
    {
        while (pos_ < text_.size() && (text_[pos_] == u' ' || text_[pos_] == u'\t'))
            ++pos_;
    }

    bool take(char16_t expected)
    {
        if (pos_ >= text_.size() || text_[pos_] != expected) return false;
        ++pos_;
        return true;
    }

    bool atEnd() const { return pos_ == text_.size(); }

    // Whether a number read so far was octal with a value its digits would not have in decimal.
    bool octalChangedValue() const { return octalChangedValue_; }

    // One number in "%i" notation; nothing when no digit stands here or the
    // value is outside 0 to 255.
    std::optional<std::uint8_t> number()
    {
        bool negative = false;
        if (take(u'-'))
            negative = true;
        else
            (void)take(u'+');

        int base = 10;
        if (peek() == u'0' && (peek(1) == u'x' || peek(1) == u'X') && digitValue(peek(2), 16)) {
            base = 16;
            pos_ += 2;
        } else if (peek() == u'0') {
            base = 8; // the leading 0 is itself an octal digit
        }

        int value = 0;
        int decimalValue = 0; // the same digits read in decimal
        bool anyDigit = false;
        while (const std::optional<int> digit = digitValue(peek(), base)) {
            anyDigit = true;
            // Past 255 the exact value no longer matters; keeping it bounded avoids overflow.
            value = std::min(value * base + *digit, kMaxOctet + 1);
            decimalValue = std::min(decimalValue * 10 + *digit, 10 * kMaxOctet);
            ++pos_;
        }
        if (!anyDigit) return std::nullopt;
        if (base == 8 && decimalValue != value) octalChangedValue_ = true;
        if (negative && value != 0) return std::nullopt;
        if (value > kMaxOctet) return std::nullopt;
        return static_cast<std::uint8_t>(value);
    }

private:
    char16_t peek(qsizetype ahead = 0) const
    {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead].unicode() : u'\0';
    }

    static std::optional<int> digitValue(char16_t c, int base)
    {
        int value = -1;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            value = c - u'A' + 10;
        if (value < 0 || value >= base) return std::nullopt;
        return value;
    }

    QStringView text_;
    qsizetype pos_ = 0;
    bool octalChangedValue_ = false;
};

} // namespace

std::optional<IpAddressReading> ReadIpAddress(const QString& text)
{
    if (text.size() > kMaxTextLength) return std::nullopt;

    AddressReader reader(text);
    std::array<std::uint8_t, 4> parsed {};
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        reader.skipBlanks();
        if (i > 0) {
            if (!reader.take(u'.')) return std::nullopt;
            reader.skipBlanks();
        }
        const std::optional<std::uint8_t> octet = reader.number();
        if (!octet) return std::nullopt;
        parsed[i] = *octet;
    }
    reader.skipBlanks();
    if (!reader.atEnd()) return std::nullopt;
    return IpAddressReading { parsed, reader.octalChangedValue() };
}

bool ParseIpAddress(const QString& text, std::array<std::uint8_t, 4>& octets)
{
    const std::optional<IpAddressReading> reading = ReadIpAddress(text);
    if (!reading) return false;
    octets = reading->octets;
    return true;
}

QString IpOctetsText(const std::array<std::uint8_t, 4>& octets)
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

QString OctalAddressQuestion(const QString& text)
{
    const std::optional<IpAddressReading> reading = ReadIpAddress(text);
    if (!reading || !reading->octalChangesValue) return {};
    return QStringLiteral("Адрес %1 будет понят как %2. Продолжить?")
        .arg(text.trimmed(), IpOctetsText(reading->octets));
}
