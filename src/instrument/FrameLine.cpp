// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/FrameLine.h"

#include <QDate>
#include <QDateTime>

#include <cstdlib>
#include <limits>
#include <string>

namespace {

// The width of "RTU/TCP", the longest link text: FrameLine pads "COM" and "TCP" to it, so the
// error mark and the meaning start in the same column on every line.
constexpr qsizetype kLinkColumnWidth = 7; // "RTU/TCP"

constexpr qint64 kMsecsPerMinute = 60'000;
constexpr qint64 kMsecsPerDay = 86'400'000;
// Adding a count of days since the epoch to this Julian day gives the QDate of that day, with no
// time zone involved: local day 0 gives 2 440 588, which is 1970-01-01.
constexpr qint64 kJulianDayOfEpoch = 2'440'588; // 1970-01-01

// Rounds toward minus infinity, where C++ `/` truncates toward zero, so instants before the epoch
// fall in the minute and day before them: FloorDiv(-1, 60000) gives 0 from `/`, then 0 > -1
// corrects it to -1. The correction holds only for a positive `by`.
qint64 FloorDiv(qint64 value, qint64 by)
{
    const qint64 quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

// The computer's offset from UTC at an instant. Qt asks the system for its zone
// at every conversion (a look at /etc/localtime), which was a system call for
// every time cell the monitor painted and every line of a journal; the offset
// is kept for the rest of its minute, or until TZ changes. Zones change their
// offset on whole minutes.
int LocalOffsetSeconds(qint64 msecsSinceEpoch)
{
    // The minute the offset was found for, whether TZ was set then and its text, and the offset;
    // the minute starts at the least qint64, which no real instant's minute equals, so the first
    // call always asks Qt.
    struct Kept {
        qint64 minute = std::numeric_limits<qint64>::min();
        bool tzSet = false;
        std::string tz;
        int offsetSeconds = 0;
    };
    // Each thread keeps its own copy, so callers on several threads share nothing and need no
    // lock.
    thread_local Kept kept;
    const qint64 minute = FloorDiv(msecsSinceEpoch, kMsecsPerMinute);
    const char* tz = std::getenv("TZ");
    const bool tzSet = tz != nullptr;
    // Both whether TZ is set and its text are compared, so setting, changing or clearing it makes
    // the next call ask Qt again even within the same minute.
    if (minute == kept.minute && tzSet == kept.tzSet && (!tzSet || kept.tz == tz)) return kept.offsetSeconds;
    kept.minute = minute;
    kept.tzSet = tzSet;
    kept.tz = tzSet ? tz : "";
    kept.offsetSeconds = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).offsetFromUtc();
    return kept.offsetSeconds;
}

// The last `digits` decimal digits of a value that is not negative, zeros in front.
void AppendDigits(QString& text, qint64 value, qsizetype digits)
{
    // Writes from the right end back, one digit per place: 7 with two digits gives "07", and 12345
    // with four gives "2345", its higher digits dropped.
    const qsizetype start = text.size();
    text.resize(start + digits);
    for (qsizetype at = start + digits - 1; at >= start; --at) {
        text[at] = QChar(u'0' + static_cast<char16_t>(value % 10));
        value /= 10;
    }
}

// "14:03:27.512" of the local time `localMsecs` after the epoch.
void AppendClock(QString& text, qint64 localMsecs)
{
    // Thanks to FloorDiv the time of day stays in [0, 86 400 000) before the epoch too: local -1
    // ms gives 86 399 999, written "23:59:59.999".
    const qint64 ofDay = localMsecs - FloorDiv(localMsecs, kMsecsPerDay) * kMsecsPerDay;
    AppendDigits(text, ofDay / 3'600'000, 2);
    text += u':';
    AppendDigits(text, ofDay / 60'000 % 60, 2);
    text += u':';
    AppendDigits(text, ofDay / 1000 % 60, 2);
    text += u'.';
    AppendDigits(text, ofDay % 1000, 3);
}

} // namespace

QString FrameTimeText(qint64 msecsSinceEpoch)
{
    // The offset is widened to qint64 before the multiplication by 1000; the local milliseconds
    // are then split into days and time of day as if they were UTC.
    const qint64 local = msecsSinceEpoch + qint64 { LocalOffsetSeconds(msecsSinceEpoch) } * 1000;
    const QDate date = QDate::fromJulianDay(kJulianDayOfEpoch + FloorDiv(local, kMsecsPerDay));
    // Years of four digits are written here; any other is left to Qt's own way of writing it.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString text;
    // 23 is the length of "yyyy-MM-dd HH:mm:ss.zzz", so the appends below never reallocate.
    text.reserve(23);
    AppendDigits(text, date.year(), 4);
    text += u'-';
    AppendDigits(text, date.month(), 2);
    text += u'-';
    AppendDigits(text, date.day(), 2);
    text += u' ';
    AppendClock(text, local);
    return text;
}

QString FrameClockText(qint64 msecsSinceEpoch)
{
    QString text;
    text.reserve(12);
    // The same local shift as FrameTimeText, but only the 12 characters of the time of day.
    AppendClock(text, msecsSinceEpoch + qint64 { LocalOffsetSeconds(msecsSinceEpoch) } * 1000);
    return text;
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
    // Reached only by a value outside the enumerators, for instance one cast from a number.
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
    // Three characters per byte, one more in all than the text needs, since the space goes only
    // between bytes.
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
    // Three characters either way, so the meaning column stays aligned whether or not the frame is
    // in error.
    line += frame.isError() ? QLatin1String(" ! ") : QLatin1String("   ");
    line += frame.meaning;
    // Only a reply with a known request shows the time since it; a request or an unanswered frame
    // shows none here.
    if (frame.direction == FrameDirection::Received && frame.roundTripMs >= 0)
        line += QStringLiteral(", ответ через %1 мс").arg(frame.roundTripMs);
    // A frame with no bytes gets no " | " either, so the line ends with its meaning.
    if (!frame.hex.isEmpty()) {
        line += QLatin1String(" | ");
        line += frame.hex;
    }
    return line;
}
