// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConnectionValues.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <array>

namespace {

// Text for refusals: {50, 4000000} becomes "50..4000000".
QString RangeText(IntRange range)
{
    return QStringLiteral("%1..%2").arg(range.min).arg(range.max);
}

// Searches the table in order, and the first name equal to `text` sets `index` to its paired
// value. On no match, every name is joined with '|' in table order for the refusal, and `index` is
// left untouched.
template <std::size_t N>
std::optional<UsageError> PickChoice(const QString& option, const QString& text,
    const std::array<std::pair<const char*, std::int32_t>, N>& choices, std::int32_t& index)
{
    QStringList names;
    for (const auto& [name, value] : choices) {
        if (text == QLatin1String(name)) {
            index = value;
            return std::nullopt;
        }
        names << QLatin1String(name);
    }
    return Refusal(UsageProblem::UnknownChoice, option, text, names.join(QLatin1Char('|')));
}

bool IsHostName(const QString& host)
{
    // Anchored at the very end: "$" would also match before a final newline.
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9.-]{0,252})")));
    return name.match(host).hasMatch();
}

} // namespace

std::optional<UsageError> ParseInteger(const QString& option, const QString& text, IntRange range, int& out)
{
    // At most nine digits keeps toInt within int before the range check. Signs, spaces, empty text
    // and a ten-digit number are refused as not a number rather than as out of range.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
    if (!digits.match(text).hasMatch()) return Refusal(UsageProblem::NotANumber, option, text, RangeText(range));
    const int value = text.toInt();
    if (value < range.min || value > range.max)
        return Refusal(UsageProblem::OutOfRange, option, text, RangeText(range));
    // `out` is written only after both checks pass.
    out = value;
    return std::nullopt;
}

std::optional<UsageError> ParseDataBits(const QString& option, const QString& text, std::int32_t& index)
{
    int bits = 0;
    if (auto error = ParseInteger(option, text, { 5, 8 }, bits)) return error;
    // 5 bits maps to index 0 and 8 bits to index 3.
    index = bits - 5;
    return std::nullopt;
}

std::optional<UsageError> ParseParity(const QString& option, const QString& text, std::int32_t& index)
{
    // Table order fixes the order of names in the refusal. The paired numbers are the settings'
    // indexes, not positions.
    static constexpr std::array<std::pair<const char*, std::int32_t>, 5> kParity { { { "none", 2 }, { "odd", 1 },
        { "even", 0 }, { "mark", 3 }, { "space", 4 } } };
    return PickChoice(option, text, kParity, index);
}

std::optional<UsageError> ParseStopBits(const QString& option, const QString& text, std::int32_t& index)
{
    static constexpr std::array<std::pair<const char*, std::int32_t>, 3> kStopBits { { { "1", 0 }, { "1.5", 1 },
        { "2", 2 } } };
    return PickChoice(option, text, kStopBits, index);
}

std::optional<UsageError> ParseTcpEndpoint(const QString& option, const QString& text, QString& host, int& port)
{
    // `host` and `port` are assigned only at the end, so a refusal leaves both unchanged.
    QString hostPart = text;
    QString portPart;
    // Bracketed form: "[::1]:502" gives host "::1" and port text "502". "[::1]" alone keeps the
    // default port, and any text after "]" must start with ':'.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) return Refusal(UsageProblem::BadHost, option, text, QStringLiteral("нет закрывающей скобки"));
        hostPart = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return Refusal(UsageProblem::BadHost, option, text, QStringLiteral("после «]» ожидается «:ПОРТ»"));
        if (!rest.isEmpty()) portPart = rest.mid(1);
        // Only an IPv6 literal is accepted in brackets; an IPv4 address or a name there is
        // refused.
        if (QHostAddress(hostPart).protocol() != QAbstractSocket::IPv6Protocol)
            return Refusal(UsageProblem::BadHost, option, text, QStringLiteral("в скобках ожидается адрес IPv6"));
    } else {
        // Unbracketed text may hold one colon, the port separator. More than one means a bare IPv6
        // address, which is refused.
        if (text.count(QLatin1Char(':')) > 1)
            return Refusal(UsageProblem::BadHost, option, text,
                QStringLiteral("адрес IPv6 пишется в квадратных скобках: [::1]:502"));
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            hostPart = text.left(colon);
            portPart = text.mid(colon + 1);
            // "host:" with nothing after the colon is refused rather than given the default port.
            if (portPart.isEmpty())
                return Refusal(UsageProblem::BadHost, option, text, QStringLiteral("после «:» нет порта"));
        }
        if (!IsHostName(hostPart))
            return Refusal(UsageProblem::BadHost, option, text,
                QStringLiteral("ожидается IP-адрес или имя узла (латинские буквы, цифры, «.» и «-»)"));
    }
    // A given port goes through the same digit and 1..65535 checks. When none is given, 502 stays.
    int parsedPort = kDefaultTcpPort;
    if (!portPart.isEmpty()) {
        if (auto error = ParseInteger(option, portPart, kTcpPortRange, parsedPort)) return error;
    }
    host = hostPart;
    port = parsedPort;
    return std::nullopt;
}

std::optional<UsageError> CheckDialNumber(const QString& option, const QString& text)
{
    static const QRegularExpression dialable(
        QRegularExpression::anchoredPattern(QStringLiteral("(?=.*[0-9])[0-9+*#,PTWptw -]{1,40}")));
    if (!dialable.match(text).hasMatch()) return Refusal(UsageProblem::BadDialNumber, option, text);
    return std::nullopt;
}

std::optional<UsageError> CheckNoControlCharacter(const QString& option, const QString& text)
{
    // Unicode's control category covers CR, LF and TAB, so any of them refuses the value.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return Refusal(UsageProblem::ControlCharacter, option, text);
    return std::nullopt;
}
