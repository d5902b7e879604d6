// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppState.h"
#include "app/SerialPortSetup.h"
#include "common/EventWait.h"
#include "common/MessageRecorder.h"
#include "common/PtyPair.h"
#include "common/TemporaryWorkingDir.h"
#include "ui/Connect.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Short enough for a quick suite, long enough that a piece sent 100 ms later
// arrives in a read of its own.
constexpr SerialTimeouts kFastDialerTimeouts { 40, 5, 60, 10, 100 };

const QString kWaiting = QString::fromUtf8("Ожидание ответа от модема...");
const QString kConnected = QString::fromUtf8("Соединение установлено");
const QString kNotConnected = QString::fromUtf8("Соединение не установлено");
const QString kAnswered = QString::fromUtf8("Ответ получен");
const QString kAborted = QString::fromUtf8("Прервано пользователем");

// How Memo1 shows a logged text: every CR LF and every lone CR breaks the line.
QString asShown(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class DialerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isValid());
        ASSERT_TRUE(dir.isValid());
        SetSerialTimeouts(state.Link, kFastDialerTimeouts);
        ASSERT_FALSE(OpenSerialPort(state.Link, pty.slavePath()).has_value());
        ASSERT_TRUE(state.Link.serialOpen());
    }
    void TearDown() override { form.reset(); }

    TForm3& makeForm()
    {
        form = std::make_unique<TForm3>(state);
        return *form;
    }
    // Runs `action` `ms` after now, for as long as the dialer lives.
    void at(int ms, std::function<void()> action) { QTimer::singleShot(ms, form.get(), std::move(action)); }
    void modemSends(int ms, const QByteArray& bytes)
    {
        at(ms, [this, bytes] { pty.send(bytes); });
    }
    // Starts a dial as the operator does: the modem answers later, while the dialer shows.
    void startDial(const QString& number)
    {
        form->show();
        numberBox()->setEditText(number);
        form->Connect_ButtonClick();
    }
    // Dials and waits for the dial to end, with the hang-up that follows a dial without a call.
    void dial(const QString& number)
    {
        startDial(number);
        ASSERT_TRUE(dialEnded());
    }
    bool dialEnded()
    {
        return RunEventsUntil([&] { return !state.Link.dialing() && !state.Link.operationRunning(); }, 5000);
    }

    QComboBox* numberBox() const { return form->findChild<QComboBox*>("TelNum_ComboBox"); }
    QString memo() const { return form->findChild<QPlainTextEdit*>("Memo1")->toPlainText(); }
    QStringList items() const
    {
        QStringList out;
        for (int i = 0; i < numberBox()->count(); ++i)
            out << numberBox()->itemText(i);
        return out;
    }
    QString phoneBookFile() const { return dir.filePath("tel_numbers.ini"); }

    PtyPair pty;
    TemporaryWorkingDir dir; // the program writes its settings and phone book here
    AppState state;
    MessageRecorder messages;
    std::unique_ptr<TForm3> form;
};

using ModemDial = DialerFixture;

TEST_F(ModemDial, SendsTheDialCommandAndConnectsOnAnAnswerInPieces)
{
    makeForm();
    modemSends(20, "\r\n");
    modemSends(120, "CONNECT 9600");
    modemSends(220, "\r\n");
    dial("123");

    EXPECT_EQ(pty.drain(), QByteArray("\x41\x54\x44\x31\x32\x33\x0D"));
    EXPECT_EQ(form->result(), ModalOk);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->statusText(), kConnected);
    // The memo shows each CR or CR LF as a line break.
    EXPECT_EQ(memo(), QStringLiteral(">>ATD123\n\n<<\nCONNECT 9600\n"));
    // Closing with OK saved the phone book.
    EXPECT_TRUE(QFile::exists(phoneBookFile()));
    EXPECT_FALSE(state.Link.operationRunning());
}

TEST_F(ModemDial, AnEmptyNumberSendsAtdAndCr)
{
    makeForm();
    modemSends(20, "\r\nNO CARRIER\r\n");
    dial("");
    // The dial brought no call: the modem is told to hang up as it ends.
    EXPECT_EQ(pty.drain(), QByteArray("ATD\rATH\r"));
}

struct AnswerCase {
    const char* name;
    QByteArray answer;
    QString status;
    int result;
};

class ModemAnswers : public DialerFixture, public ::testing::WithParamInterface<AnswerCase> { };

TEST_P(ModemAnswers, DecideStatusAndResultInTableOrder)
{
    const AnswerCase& c = GetParam();
    makeForm();
    modemSends(20, c.answer);
    dial("5");

    EXPECT_EQ(form->statusText(), c.status);
    EXPECT_EQ(form->result(), c.result);
    EXPECT_EQ(form->isVisible(), c.result != ModalOk);
    EXPECT_TRUE(memo().endsWith(QStringLiteral("<<") + asShown(c.answer))) << memo().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialer, ModemAnswers,
    ::testing::Values(AnswerCase { "Connect", "\r\nCONNECT 9600\r\n", kConnected, ModalOk },
        AnswerCase { "NoCarrier", "\r\nNO CARRIER\r\n", kNotConnected, ModalNone },
        AnswerCase { "Error", "\r\nERROR\r\n", kNotConnected, ModalNone },
        AnswerCase { "NoDialtone", "\r\nNO DIALTONE\r\n", kNotConnected, ModalNone },
        AnswerCase { "Busy", "\r\nBUSY\r\n", kNotConnected, ModalNone },
        AnswerCase { "Ok", "\r\nOK\r\n", kNotConnected, ModalNone },
        // The last word found in the table's order decides.
        AnswerCase { "ConnectThenOk", "\r\nCONNECT\r\n\r\nOK\r\n", kNotConnected, ModalNone },
        AnswerCase { "BusyThenConnect", "BUSY CONNECT\r\n", kNotConnected, ModalNone },
        AnswerCase { "Ring", "RING\r\n", kAnswered, ModalNone },
        AnswerCase { "CaseMatters", "\r\nconnect 9600\r\n", kAnswered, ModalNone },
        AnswerCase { "EchoFirst", "ATD5\r\r\nNO CARRIER\r\n", kNotConnected, ModalNone }),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(ModemDial, ALoneCrLfOrAMissingLfDoesNotCompleteTheAnswer)
{
    makeForm();
    QString statusMidway;
    QString memoMidway;
    modemSends(20, "\r\n");
    modemSends(120, "BUSY\r");
    at(250, [&] {
        statusMidway = form->statusText();
        memoMidway = memo();
        pty.send("\n");
    });
    dial("7");

    EXPECT_EQ(statusMidway, kWaiting);
    EXPECT_FALSE(memoMidway.contains(QStringLiteral("<<")));
    // The bytes before the end of the answer were kept and judged with it.
    EXPECT_TRUE(memo().endsWith(QStringLiteral("<<\nBUSY\n"))) << memo().toStdString();
    EXPECT_EQ(form->statusText(), kNotConnected);
}

TEST_F(ModemDial, AFullReplyBufferIsJudgedWithoutWritingPastIt)
{
    makeForm();
    const QByteArray first256 = "CONNECT" + QByteArray(249, 'x');
    modemSends(20, first256 + "tail that stays in the port");
    dial("1");

    EXPECT_EQ(form->result(), ModalOk);
    // The answer judged and shown is the first 256 bytes, not one more.
    EXPECT_TRUE(memo().endsWith(QStringLiteral("<<") + asShown(first256))) << memo().toStdString();
}

// A modem stopped while it dials: a character ends its dial, "ATH" hangs up. The
// modem here answers the hang-up at once, as a modem in command mode does.
void AnswerTheHangUp(PtyPair& pty)
{
    pty.respond([&pty](const QByteArray& bytes) {
        if (bytes.contains("ATH\r")) pty.send("\r\nOK\r\n");
    });
}

TEST_F(ModemDial, CancelEndsAWaitingReadAtOnceAndHangsUp)
{
    makeForm();
    // Real time-outs: without the abort the read under way would last up to 6 s.
    SetSerialTimeouts(state.Link, kStandardSerialTimeouts);
    startDial("123");
    QTest::qWait(100);
    ASSERT_TRUE(state.Link.dialing());
    EXPECT_TRUE(state.Link.operationRunning()); // no other operation may start meanwhile
    EXPECT_EQ(pty.drain(), QByteArray("ATD123\r"));
    AnswerTheHangUp(pty);

    QElapsedTimer timer;
    timer.start();
    form->Button1Click();
    EXPECT_TRUE(state.Link.dialing()) << "the dial goes on from the event loop, not inside the click";
    ASSERT_TRUE(RunEventsUntil([&] { return !state.Link.dialing(); }, 1000));
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_EQ(form->statusText(), kAborted);
    EXPECT_EQ(form->result(), ModalNone);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(memo().contains(QStringLiteral("<<")));
    ASSERT_TRUE(dialEnded());
    EXPECT_EQ(state.Link.modemCall(), ModemCall::None);
}

TEST_F(ModemDial, ClosingTheWindowEndsAWaitingDialWithCancelAndHangsUp)
{
    makeForm();
    SetSerialTimeouts(state.Link, kStandardSerialTimeouts);
    startDial("123");
    QTest::qWait(100);
    ASSERT_TRUE(state.Link.dialing());
    AnswerTheHangUp(pty);

    form->close();
    EXPECT_EQ(form->result(), ModalCancel);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QFile::exists(phoneBookFile()));
    ASSERT_TRUE(dialEnded());
    EXPECT_EQ(state.Link.modemCall(), ModemCall::None);
}

// A refused dial hangs up before the dialer hears its end; the operator may
// close the window meanwhile, and the late answer must leave the close's result.
TEST_F(ModemDial, ClosingTheWindowWhileARefusedDialHangsUpKeepsCancel)
{
    makeForm();
    // Real time-outs: the hang-up waits for the modem's "OK" as long as the test needs.
    SetSerialTimeouts(state.Link, kStandardSerialTimeouts);
    modemSends(20, "\r\nBUSY\r\n");
    startDial("7");
    ASSERT_TRUE(RunEventsUntil([&] { return !state.Link.dialing() && state.Link.operationRunning(); }, 2000));
    EXPECT_EQ(pty.receive(11, 1000), QByteArray("ATD7\rATH\r"));

    form->close();
    EXPECT_EQ(form->result(), ModalCancel);
    pty.send("\r\nOK\r\n");
    ASSERT_TRUE(dialEnded());
    EXPECT_EQ(form->result(), ModalCancel);
    EXPECT_EQ(form->statusText(), kNotConnected);
    EXPECT_EQ(state.Link.modemCall(), ModemCall::None);
}

TEST_F(ModemDial, APortClosedUnderTheDialEndsIt)
{
    makeForm();
    SetSerialTimeouts(state.Link, kStandardSerialTimeouts);
    startDial("123");
    QTest::qWait(100);
    ASSERT_TRUE(state.Link.dialing());

    state.Link.closeSerial();
    ASSERT_TRUE(dialEnded());
    EXPECT_EQ(form->result(), ModalNone);
    EXPECT_EQ(form->statusText(), QString::fromUtf8("Порт не открыт"));
}

TEST_F(ModemDial, ASecondClickWhileDiallingStartsNoSecondDial)
{
    makeForm();
    modemSends(120, "\r\nOK\r\n");
    startDial("42");
    QTest::qWait(30);
    ASSERT_TRUE(state.Link.dialing());
    form->Connect_ButtonClick();
    ASSERT_TRUE(dialEnded());

    EXPECT_EQ(pty.drain(), QByteArray("ATD42\rATH\r"));
    EXPECT_EQ(memo().count(QStringLiteral(">>")), 1);
    EXPECT_EQ(memo().count(QStringLiteral("<<")), 1);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ModemDial, AnotherOperationUnderWayKeepsTheDialFromStarting)
{
    makeForm();
    const OperationGate::Hold otherOperation = state.Link.holdOperation();
    ASSERT_TRUE(otherOperation);
    startDial("42");

    EXPECT_EQ(pty.receive(1, 100), QByteArray());
    EXPECT_EQ(form->statusText(), QString::fromUtf8("Порт занят другим обменом"));
    EXPECT_TRUE(memo().isEmpty());
}

TEST_F(ModemDial, PortNotOpenIsReportedAndNothingSent)
{
    makeForm();
    state.Link.closeSerial();
    dial("123");

    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("Порт не открыт!"));
    EXPECT_EQ(messages.messages()[0].caption, QString::fromUtf8("Ошибка!"));
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_TRUE(memo().isEmpty());
}

TEST_F(ModemDial, ANumberTooLongForTheCommandBufferIsRefused)
{
    makeForm();
    dial(QString(TForm3::kMaxNumberLength + 1, '9'));
    EXPECT_EQ(messages.texts(), QStringList { QString::fromUtf8("Слишком длинный номер телефона") });
    EXPECT_EQ(pty.receive(1, 100), QByteArray());

    // The longest number that fits still goes out whole: 255 bytes with "ATD" and CR.
    modemSends(20, "\r\nBUSY\r\n");
    dial(QString(TForm3::kMaxNumberLength, '9'));
    EXPECT_EQ(pty.receive(259, 500), "ATD" + QByteArray(TForm3::kMaxNumberLength, '9') + "\rATH\r");
}

TEST_F(ModemDial, ExecReturnsOkOnConnectAndCancelWhenClosedEvenAfterAConnect)
{
    makeForm();
    numberBox()->setEditText("123");
    at(0, [&] { form->Connect_ButtonClick(); });
    modemSends(50, "\r\nCONNECT 9600\r\n");
    EXPECT_EQ(form->exec(), ModalOk);

    // A new showing starts without the old result and does not close by itself.
    int resultWhenShown = -1;
    QTimer::singleShot(50, form.get(), [&] {
        resultWhenShown = form->result();
        form->close();
    });
    EXPECT_EQ(form->exec(), ModalCancel);
    EXPECT_EQ(resultWhenShown, ModalNone);
}

using PhoneBookWindow = DialerFixture;

TEST_F(PhoneBookWindow, LoadsAtCreationAndSavesOnClose)
{
    {
        QFile file(phoneBookFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("111\r\n\r\n222");
    }
    makeForm();
    EXPECT_EQ(items(), (QStringList { "111", "", "222" }));
    EXPECT_EQ(form->phoneNumber(), QString());

    form->show();
    form->close();
    EXPECT_EQ(readFile(phoneBookFile()), QByteArray("111\r\n\r\n222\r\n"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(PhoneBookWindow, AddAndDeleteEditTheListOnly)
{
    makeForm();
    form->show();
    numberBox()->setEditText(QString::fromUtf8("Дом 8-800"));
    form->Add_ButtonClick();
    form->Add_ButtonClick();
    numberBox()->setEditText("");
    form->Add_ButtonClick();
    EXPECT_EQ(items(), (QStringList { QString::fromUtf8("Дом 8-800"), QString::fromUtf8("Дом 8-800"), "" }));
    EXPECT_FALSE(QFile::exists(phoneBookFile()));

    numberBox()->setEditText("555"); // typed, not in the list: nothing is chosen
    form->Delete_ButtonClick();
    EXPECT_EQ(items().size(), 3);

    numberBox()->setCurrentIndex(1);
    form->Delete_ButtonClick();
    EXPECT_EQ(items(), (QStringList { QString::fromUtf8("Дом 8-800"), "" }));

    form->close();
    EXPECT_EQ(readFile(phoneBookFile()), QByteArray("\xC4\xEE\xEC 8-800\r\n\r\n"));
}

TEST_F(PhoneBookWindow, AFullListRefusesAnotherNumber)
{
    makeForm();
    numberBox()->setMaxCount(1);
    numberBox()->setEditText("1");
    form->Add_ButtonClick();
    form->Add_ButtonClick();
    EXPECT_EQ(items(), QStringList { "1" });
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("Не могу добавить номер телефона"));
    EXPECT_EQ(messages.messages()[0].caption, QString::fromUtf8("Ошибка!"));
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
}

TEST_F(PhoneBookWindow, AFailedSaveIsReportedAndTheWindowClosesAllTheSame)
{
    ASSERT_TRUE(QDir().mkdir(phoneBookFile())); // a directory in the file's place
    makeForm();
    EXPECT_TRUE(items().isEmpty());
    form->show();
    form->close();

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), ModalCancel);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QString::fromUtf8("Не могу сохранить номера телефонов"));
    EXPECT_EQ(messages.messages()[0].caption, QString::fromUtf8("Ошибка!"));
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
}

TEST_F(PhoneBookWindow, ThePathIsFixedWhenTheWindowIsCreated)
{
    makeForm();
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    form->show();
    form->close();
    EXPECT_TRUE(QFile::exists(phoneBookFile()));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("tel_numbers.ini")));
}

} // namespace
