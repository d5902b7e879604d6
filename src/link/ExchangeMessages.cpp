/*
 * Turns an ExchangeError into the operator's words. ExchangeFailureMessage gives the text of a
 * message box, or an empty string when no box is shown. ExchangeErrorText reuses those box texts
 * and adds a text for the remaining failures. SocketErrorReason words five socket errors itself
 * and passes any other through as the system's text.
 */
#include "link/ExchangeMessages.h"

QString ExchangeBusyMessage()
{
    return QStringLiteral("Идет обмен с прибором. Дождитесь его окончания.");
}

QString ExchangeFailureMessage(ExchangeError error)
{
    switch (error) {
    // Both share one box, so an unopened port and a silent device read the same to the operator.
    case ExchangeError::NotConnected:
    case ExchangeError::NoAnswer:
        return QStringLiteral("Устройство не отвечает!");
    case ExchangeError::CrcError:
        return QStringLiteral("Ошибка CRC!");
    case ExchangeError::Busy:
        return ExchangeBusyMessage();
    // Every enumerator is listed and there is no default, so one added to ExchangeError shows up
    // under the compiler's unhandled-switch warning instead of silently falling through.
    case ExchangeError::None:
    case ExchangeError::Timeout:
    case ExchangeError::WrongTransactionId:
    case ExchangeError::WrongProtocolId:
    case ExchangeError::WrongUnitId:
    case ExchangeError::WrongLength:
    case ExchangeError::Interrupted:
    case ExchangeError::LineLost:
    case ExchangeError::BadRequest:
        break;
    }
    // Empty: the caller shows no box.
    return {};
}

QString ExchangeErrorText(ExchangeError error)
{
    // Where the window shows a box, the same words.
    if (const QString boxed = ExchangeFailureMessage(error); !boxed.isEmpty() && error != ExchangeError::NotConnected)
        return boxed;
    // Only NotConnected and the errors without a box reach this switch; NotConnected is held back
    // above so that logs tell an unopened port apart from a silent device.
    switch (error) {
    case ExchangeError::NotConnected:
        return QStringLiteral("Порт не открыт");
    // A TCP time-out shows no box but is logged with the same words as the serial line's
    // no-answer.
    case ExchangeError::Timeout:
        return ExchangeFailureMessage(ExchangeError::NoAnswer);
    case ExchangeError::WrongTransactionId:
        return QStringLiteral("Неправильный идентификатор пакета!");
    case ExchangeError::WrongProtocolId:
        return QStringLiteral("Неправильный идентификатор протокола!");
    case ExchangeError::WrongUnitId:
        return QStringLiteral("Неправильный идентификатор устройства!");
    case ExchangeError::WrongLength:
        return QStringLiteral("Неправильная длина пакета!");
    case ExchangeError::Interrupted:
        return QStringLiteral("Обмен прерван");
    case ExchangeError::LineLost:
        return QStringLiteral("Соединение с прибором разорвано");
    case ExchangeError::BadRequest:
        return QStringLiteral("Запрос не помещается в кадр");
    // By now only None is left here, so it has no text.
    default:
        return {};
    }
}

// Any error not listed, including unknown ones, gives `systemText` unchanged, which may be empty.
QString SocketErrorReason(QAbstractSocket::SocketError error, const QString& systemText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("подключение отклонено");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("соединение закрыто прибором");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("адрес не найден");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("истекло время ожидания");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("ошибка сети");
    default:
        return systemText;
    }
}
