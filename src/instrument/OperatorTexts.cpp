// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/OperatorTexts.h"

// The same words serve the busy notice an operation shows before it starts and the box
// ExchangeFailureMessage gives for ExchangeError::Busy.
QString ExchangeBusyMessage()
{
    return QStringLiteral("Идет обмен с прибором. Дождитесь его окончания.");
}

QString ExchangeFailureMessage(ExchangeError error)
{
    // Every enumerator is named and there is no default case. The cases that break reach the empty
    // return, which is the "no box" answer that callers test with isEmpty() before they show
    // anything.
    switch (error) {
    // A closed port, a silent line and a timeout all read the same to the operator: the instrument
    // did not answer.
    case ExchangeError::NotConnected:
    case ExchangeError::NoAnswer:
    case ExchangeError::Timeout:
        return QStringLiteral("Устройство не отвечает!");
    case ExchangeError::CrcError:
        return QStringLiteral("Ошибка CRC!");
    case ExchangeError::Busy:
        return ExchangeBusyMessage();
    case ExchangeError::None:
    case ExchangeError::WrongTransactionId:
    case ExchangeError::WrongProtocolId:
    case ExchangeError::WrongUnitId:
    case ExchangeError::WrongLength:
    case ExchangeError::Interrupted:
    case ExchangeError::LineLost:
    case ExchangeError::BadRequest:
        break;
    }
    return {};
}

// The cases differ from ExchangeFailureMessage's. BadRequest and the four TCP header errors end
// the operation without a box, while Busy shows a box but does not end it. For example,
// WrongUnitId gives no box, but panel 1 gets the failure text.
bool ExchangeFailureEndsOperation(ExchangeError error)
{
    switch (error) {
    case ExchangeError::NotConnected:
    case ExchangeError::NoAnswer:
    case ExchangeError::Timeout:
    case ExchangeError::CrcError:
    case ExchangeError::BadRequest:
    case ExchangeError::WrongTransactionId:
    case ExchangeError::WrongProtocolId:
    case ExchangeError::WrongUnitId:
    case ExchangeError::WrongLength:
        return true;
    case ExchangeError::None:
    case ExchangeError::Busy:
    case ExchangeError::Interrupted:
    case ExchangeError::LineLost:
        break;
    }
    return false;
}

namespace {

// The TCP header checks' texts, shown in status panel 2 when a header is refused.
QString TcpHeaderText(ExchangeError error)
{
    // Any other error gives an empty text, which ExchangeErrorText and LinkProgressText take as
    // "not a header error".
    switch (error) {
    case ExchangeError::WrongTransactionId:
        return QStringLiteral("Неправильный идентификатор пакета!");
    case ExchangeError::WrongProtocolId:
        return QStringLiteral("Неправильный идентификатор протокола!");
    case ExchangeError::WrongUnitId:
        return QStringLiteral("Неправильный идентификатор устройства!");
    case ExchangeError::WrongLength:
        return QStringLiteral("Неправильная длина пакета!");
    default:
        return {};
    }
}

} // namespace

QString ExchangeErrorText(ExchangeError error)
{
    // Where the window shows a box, the same words.
    if (const QString boxed = ExchangeFailureMessage(error); !boxed.isEmpty() && error != ExchangeError::NotConnected)
        return boxed;
    // The header errors come next, so their text matches status panel 2.
    if (const QString header = TcpHeaderText(error); !header.isEmpty()) return header;
    switch (error) {
    case ExchangeError::NotConnected:
        return QStringLiteral("Порт не открыт");
    case ExchangeError::Interrupted:
        return QStringLiteral("Обмен прерван");
    case ExchangeError::LineLost:
        return QStringLiteral("Соединение с прибором разорвано");
    case ExchangeError::BadRequest:
        return QStringLiteral("Запрос не помещается в кадр");
    // ExchangeError::None lands here and gets an empty text.
    default:
        return {};
    }
}

QString ExceptionMessage(std::uint8_t code)
{
    // Only codes 1 to 4, 6, 0x0A and 0x0B have words of their own. Code 5 and every unlisted code
    // falls through to the hex form below.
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
    // A gateway answers for the meter behind it: the route or the meter failed, not the request.
    case 0x0A:
        return QStringLiteral("Шлюз: нет пути к прибору (код 0x0A)!");
    case 0x0B:
        return QStringLiteral("Шлюз: прибор не ответил (код 0x0B)!");
    default:
        break;
    }
    // The "х" after the zero is Cyrillic, as the instrument's documentation writes it.
    return QStringLiteral("Ошибка: 0х") + QString::number(code, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

QString ReplyProblemMessage(ReplyProblem problem, std::uint8_t exceptionCode)
{
    // UnknownFunction and OtherFunction share one text. None breaks to the empty return.
    switch (problem) {
    case ReplyProblem::Exception:
        return ExceptionMessage(exceptionCode);
    case ReplyProblem::WrongLength:
        return QStringLiteral("Неправильная длина ответа!");
    case ReplyProblem::UnknownFunction:
    case ReplyProblem::OtherFunction:
        return QStringLiteral("Неизвестный тип функции в ответе!");
    case ReplyProblem::None:
        break;
    }
    return {};
}

QString LinkProgressText(const LinkProgress& progress)
{
    switch (progress.step) {
    case LinkProgress::Step::Cleared:
        return {};
    case LinkProgress::Step::Sending:
        return QStringLiteral("Передача запроса");
    case LinkProgress::Step::Waiting:
        return QStringLiteral("Ожидание ответа");
    case LinkProgress::Step::Received:
        // Both byte counts print in decimal: Received through arg(), BytesArrived by
        // concatenation.
        return QStringLiteral("Принято %1 байт").arg(progress.count);
    case LinkProgress::Step::BytesArrived:
        return QStringLiteral("Получено байт: ") + QString::number(progress.count);
    case LinkProgress::Step::Refused:
        // For a refusal that is not one of the header errors, TcpHeaderText is empty, so the panel
        // is cleared.
        return TcpHeaderText(progress.error);
    }
    return {};
}

QString LinkFailureReason(const LinkFailure& failure)
{
    // Only Cause::System uses systemText, the platform's own wording. Every other cause ignores it
    // and gives a fixed Russian phrase.
    switch (failure.cause) {
    case LinkFailure::Cause::Refused:
        return QStringLiteral("подключение отклонено");
    case LinkFailure::Cause::ClosedByPeer:
        return QStringLiteral("соединение закрыто прибором");
    case LinkFailure::Cause::HostNotFound:
        return QStringLiteral("адрес не найден");
    case LinkFailure::Cause::TimedOut:
        return QStringLiteral("истекло время ожидания");
    case LinkFailure::Cause::Network:
        return QStringLiteral("ошибка сети");
    case LinkFailure::Cause::Aborted:
        return QStringLiteral("Прервано пользователем");
    case LinkFailure::Cause::System:
        break;
    }
    return failure.systemText;
}

QString ModemVerdictText(const ModemVerdict& verdict)
{
    // Only the connected flag decides the text; no other part of the verdict is used.
    return verdict.connected ? QStringLiteral("Соединение установлено") : QStringLiteral("Соединение не установлено");
}

QString ModemHangUpText(ModemHangUpStep step)
{
    switch (step) {
    case ModemHangUpStep::CommandMode:
        return QStringLiteral("Командный режим");
    case ModemHangUpStep::Disconnected:
        return QStringLiteral("Соединение разорвано");
    }
    return {};
}

QString StaleValuesTitleMark()
{
    // The leading space lets the mark be appended straight after the box's title.
    return QStringLiteral(" (прежние данные)");
}

QString StaleValuesTip()
{
    return QStringLiteral("Значения прочитаны до этого подключения, возможно из другого прибора");
}

QString UnreadCommParamsWriteQuestion()
{
    return QStringLiteral(
        "Параметры коммуникации не считаны из прибора при этом подключении. Записать в прибор показанные значения?");
}

QString UnreadConfigWriteQuestion()
{
    return QStringLiteral(
        "Конфигурация не считана из прибора при этом подключении. Записать в прибор показанные значения?");
}
