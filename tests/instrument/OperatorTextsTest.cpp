// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/OperatorTexts.h"

#include <gtest/gtest.h>

// Every text the operator sees for what the link reports, pinned in one
// place: the other tests check the values, this one their words.

namespace {

// Each ExchangeError is pinned to three things at once: its message-box text, its log text and
// whether it marks the operation failed in panel 1. None, Busy, Interrupted and LineLost are the
// rows that leave panel 1 alone. Refused headers, Interrupted, LineLost and BadRequest open no
// box.
TEST(OperatorTexts, EveryExchangeErrorHasItsBoxItsLogTextAndItsStatus)
{
    struct Case {
        ExchangeError error;
        const char* box; // what the window shows in a message box; empty: none
        const char* text; // the command line's and the logs' words
        bool failureStatus; // the operation's failure text goes to status panel 1
    };
    // NotConnected shows the same box text as NoAnswer and Timeout, but its log text differs, so
    // its box and its log words are kept apart.
    const Case cases[] = {
        { ExchangeError::None, "", "", false },
        { ExchangeError::NotConnected, "Устройство не отвечает!", "Порт не открыт", true },
        { ExchangeError::Busy, "Идет обмен с прибором. Дождитесь его окончания.",
            "Идет обмен с прибором. Дождитесь его окончания.", false },
        { ExchangeError::NoAnswer, "Устройство не отвечает!", "Устройство не отвечает!", true },
        { ExchangeError::CrcError, "Ошибка CRC!", "Ошибка CRC!", true },
        // A silent instrument over TCP is told as on the serial line.
        { ExchangeError::Timeout, "Устройство не отвечает!", "Устройство не отвечает!", true },
        // Refused headers speak in panel 2; panel 1 still tells the operation failed.
        { ExchangeError::WrongTransactionId, "", "Неправильный идентификатор пакета!", true },
        { ExchangeError::WrongProtocolId, "", "Неправильный идентификатор протокола!", true },
        { ExchangeError::WrongUnitId, "", "Неправильный идентификатор устройства!", true },
        { ExchangeError::WrongLength, "", "Неправильная длина пакета!", true },
        { ExchangeError::Interrupted, "", "Обмен прерван", false },
        { ExchangeError::LineLost, "", "Соединение с прибором разорвано", false },
        { ExchangeError::BadRequest, "", "Запрос не помещается в кадр", true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExchangeFailureMessage(c.error), QString::fromUtf8(c.box)) << c.text;
        EXPECT_EQ(ExchangeErrorText(c.error), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(ExchangeFailureEndsOperation(c.error), c.failureStatus) << c.text;
    }
    // The busy message equals Busy's box and log text word for word, so all three change together.
    EXPECT_EQ(ExchangeBusyMessage(), "Идет обмен с прибором. Дождитесь его окончания.");
}

// Rows other than Exception pass code 0. OtherFunction shares UnknownFunction's words. The Modbus
// exception codes 1 to 4, 6, 0x0A and 0x0B have their own texts. Any other code, such as 0, 5, 9,
// 0x0C or 0xFF, falls to a generic text that prints the code as two uppercase hex digits.
TEST(OperatorTexts, RefusedRepliesAndExceptionCodes)
{
    struct Case {
        ReplyProblem problem;
        std::uint8_t code;
        const char* text;
    };
    const Case cases[] = {
        { ReplyProblem::None, 0, "" },
        { ReplyProblem::WrongLength, 0, "Неправильная длина ответа!" },
        { ReplyProblem::UnknownFunction, 0, "Неизвестный тип функции в ответе!" },
        { ReplyProblem::OtherFunction, 0, "Неизвестный тип функции в ответе!" },
        { ReplyProblem::Exception, 1, "Функция не поддерживается!" },
        { ReplyProblem::Exception, 2, "Недопустимый адрес данных!" },
        { ReplyProblem::Exception, 3, "Ошибка в данных!" },
        { ReplyProblem::Exception, 4, "Ошибка устройства!" },
        { ReplyProblem::Exception, 6, "Устройство не готово!" },
        { ReplyProblem::Exception, 0, "Ошибка: 0х00" },
        { ReplyProblem::Exception, 5, "Ошибка: 0х05" },
        { ReplyProblem::Exception, 0x0A, "Шлюз: нет пути к прибору (код 0x0A)!" },
        { ReplyProblem::Exception, 0x0B, "Шлюз: прибор не ответил (код 0x0B)!" },
        { ReplyProblem::Exception, 0x09, "Ошибка: 0х09" },
        { ReplyProblem::Exception, 0x0C, "Ошибка: 0х0C" },
        { ReplyProblem::Exception, 0xFF, "Ошибка: 0хFF" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyProblemMessage(c.problem, c.code), QString::fromUtf8(c.text)) << c.text;
    // The "х" after the zero is Cyrillic, as the instrument's documentation writes it.
    EXPECT_EQ(ExceptionMessage(0x0C).at(9).unicode(), 0x0445);
}

// Received and BytesArrived print their byte count in different phrasings. The count word stays
// the same for 95 and for 0. Refused carries an ExchangeError in its third member and shows
// exactly ExchangeErrorText's words for it.
TEST(OperatorTexts, ProgressOfAnExchangeInStatusPanelTwo)
{
    struct Case {
        LinkProgress progress;
        const char* text;
    };
    const Case cases[] = {
        { { LinkProgress::Step::Cleared }, "" },
        { { LinkProgress::Step::Sending }, "Передача запроса" },
        { { LinkProgress::Step::Waiting }, "Ожидание ответа" },
        { { LinkProgress::Step::Received, 95 }, "Принято 95 байт" },
        { { LinkProgress::Step::Received, 0 }, "Принято 0 байт" },
        { { LinkProgress::Step::BytesArrived, 99 }, "Получено байт: 99" },
        { { LinkProgress::Step::Refused, 0, ExchangeError::WrongTransactionId }, "Неправильный идентификатор пакета!" },
        { { LinkProgress::Step::Refused, 0, ExchangeError::WrongProtocolId }, "Неправильный идентификатор протокола!" },
        { { LinkProgress::Step::Refused, 0, ExchangeError::WrongUnitId }, "Неправильный идентификатор устройства!" },
        { { LinkProgress::Step::Refused, 0, ExchangeError::WrongLength }, "Неправильная длина пакета!" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkProgressText(c.progress), QString::fromUtf8(c.text)) << c.text;
}

// A known cause gets its own words and drops the system text, as the Refused row shows. Only
// Cause::System passes the system text through unchanged.
TEST(OperatorTexts, WhyAConnectionFailedOrDropped)
{
    struct Case {
        LinkFailure failure;
        const char* text;
    };
    const Case cases[] = {
        { { LinkFailure::Cause::Refused, "Connection refused" }, "подключение отклонено" },
        { { LinkFailure::Cause::ClosedByPeer, "" }, "соединение закрыто прибором" },
        { { LinkFailure::Cause::HostNotFound, "" }, "адрес не найден" },
        { { LinkFailure::Cause::TimedOut, "" }, "истекло время ожидания" },
        { { LinkFailure::Cause::Network, "" }, "ошибка сети" },
        { { LinkFailure::Cause::Aborted, "" }, "Прервано пользователем" },
        { { LinkFailure::Cause::System, "Input/output error" }, "Input/output error" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkFailureReason(c.failure), QString::fromUtf8(c.text)) << c.text;
}

// The two verdict calls differ only in their first member, which alone picks the established or
// not-established text here.
TEST(OperatorTexts, TheModemsAnswerAndHangUp)
{
    EXPECT_EQ(ModemVerdictText({ true, true }), "Соединение установлено");
    EXPECT_EQ(ModemVerdictText({ false, true }), "Соединение не установлено");
    EXPECT_EQ(ModemHangUpText(ModemHangUpStep::CommandMode), "Командный режим");
    EXPECT_EQ(ModemHangUpText(ModemHangUpStep::Disconnected), "Соединение разорвано");
}

} // namespace
