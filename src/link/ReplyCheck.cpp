#include "link/ReplyCheck.h"

#include "link/RtuFrame.h"

#include <algorithm>

namespace {

constexpr std::size_t kArchiveRecordSize = 40;
constexpr std::size_t kArchiveRecordOffset = 3;
constexpr std::size_t kArchiveMinimumPdu = kArchiveRecordOffset + kArchiveRecordSize;

ReplyVerdict refuse(const QString& message)
{
    return { true, message };
}
ReplyVerdict wrongLength()
{
    return refuse(QStringLiteral("Неправильная длина ответа!"));
}

} // namespace

QString ExceptionMessage(std::uint8_t code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Функция не поддерживается!");
    case 2:
        return QStringLiteral("Недопустимый адрес данных!");
    case 3:
        return QStringLiteral("Ошибка в данных!");
    case 4:
        return QStringLiteral("Ошибка устройства!");
    case 6:
        return QStringLiteral("Устройство не готово!");
    default:
        break;
    }
    // The "х" after the zero is Cyrillic, as the instrument's documentation writes it.
    return QStringLiteral("Ошибка: 0х") + QString::number(code, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

ReplyVerdict CheckReply(std::span<const std::uint8_t> pdu, std::span<std::uint8_t> destination)
{
    if (pdu.empty()) return wrongLength();
    const std::uint8_t function = pdu[0];

    if (function & Modbus::ExceptionFlag) {
        if (pdu.size() < 2) return wrongLength();
        return refuse(ExceptionMessage(pdu[1]));
    }

    switch (function) {
    case Modbus::ReadHoldingRegisters:
    case Modbus::ReadInputRegisters: {
        if (pdu.size() < 2) return wrongLength();
        const std::size_t byteCount = pdu[1];
        // The destination is exactly what the request asked for; any other count
        // would leave stale bytes to be decoded as fresh ones.
        if (byteCount == 0 || byteCount % 2 != 0 || byteCount != destination.size() || byteCount > pdu.size() - 2)
            return wrongLength();
        std::copy_n(pdu.begin() + 2, byteCount, destination.begin());
        return { false, {}, byteCount };
    }
    case Modbus::WriteMultipleRegisters:
        return {};
    case Modbus::ReadHourlyRecord:
    case Modbus::ReadDailyRecord:
    case Modbus::ReadMonthlyRecord:
        if (pdu.size() < kArchiveMinimumPdu || destination.size() < kArchiveRecordSize) return wrongLength();
        std::copy_n(pdu.begin() + kArchiveRecordOffset, kArchiveRecordSize, destination.begin());
        return { false, {}, kArchiveRecordSize };
    default:
        return refuse(QStringLiteral("Неизвестный тип функции в ответе!"));
    }
}
