// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/FrameLine.h"

#include <QDateTime>

namespace {

constexpr qsizetype kLinkColumnWidth = 7; // "RTU/TCP"

} // namespace

QString FrameTimeText(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString FrameClockText(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString FrameDirectionText(FrameDirection direction)
{
    switch (direction) {
    case FrameDirection::Sent:
        return QStringLiteral("→");
    case FrameDirection::Received:
        return QStringLiteral("←");
    case FrameDirection::Unanswered:
        return QStringLiteral("×");
    }
    return QStringLiteral("?");
}

QString FrameLinkText(LinkKind link)
{
    switch (link) {
    case LinkKind::Serial:
        return QStringLiteral("COM");
    case LinkKind::Tcp:
        return QStringLiteral("TCP");
    case LinkKind::RtuOverTcp:
        return QStringLiteral("RTU/TCP");
    }
    return QStringLiteral("?");
}

QString FrameFaultText(FrameFault fault)
{
    switch (fault) {
    case FrameFault::None:
        return {};
    case FrameFault::NoAnswer:
        return QStringLiteral("нет ответа");
    case FrameFault::Malformed:
        return QStringLiteral("неправильный кадр");
    case FrameFault::CrcError:
        return QStringLiteral("ошибка CRC");
    case FrameFault::WrongAddress:
        return QStringLiteral("ответ с другого адреса");
    case FrameFault::WrongTransactionId:
        return QStringLiteral("неправильный идентификатор пакета");
    case FrameFault::WrongProtocolId:
        return QStringLiteral("неправильный идентификатор протокола");
    case FrameFault::WrongUnitId:
        return QStringLiteral("неправильный идентификатор устройства");
    case FrameFault::WrongLength:
        return QStringLiteral("неправильная длина");
    case FrameFault::WrongFunction:
        return QStringLiteral("ответ на другую функцию");
    case FrameFault::Exception:
        return QStringLiteral("исключение");
    case FrameFault::ModemRefused:
        return QStringLiteral("отказ модема");
    }
    return {};
}

QString HexText(std::span<const std::uint8_t> bytes)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() * 3));
    for (const std::uint8_t byte : bytes) {
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += QLatin1Char(kHexDigits[byte >> 4]);
        text += QLatin1Char(kHexDigits[byte & 0x0F]);
    }
    return text;
}

QString FrameLine(const DecodedFrame& frame)
{
    QString line = FrameTimeText(frame.msecsSinceEpoch);
    line += QLatin1Char(' ');
    line += FrameDirectionText(frame.direction);
    line += QLatin1Char(' ');
    line += FrameLinkText(frame.link).leftJustified(kLinkColumnWidth);
    line += frame.isError() ? QLatin1String(" ! ") : QLatin1String("   ");
    line += frame.meaning;
    if (frame.direction == FrameDirection::Received && frame.roundTripMs >= 0)
        line += QStringLiteral(", ответ через %1 мс").arg(frame.roundTripMs);
    if (!frame.hex.isEmpty()) {
        line += QLatin1String(" | ");
        line += frame.hex;
    }
    return line;
}
