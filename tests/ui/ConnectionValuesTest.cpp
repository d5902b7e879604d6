// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentWindowFixture.h"
#include "common/QuestionAnswers.h"
#include "instrument/ComputerClock.h"
#include "instrument/OperatorTexts.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QPalette>

// What the window shows and writes across connections: values of an earlier
// connection greyed until read again, the questions before writing values
// this connection never read, an unset clock or an octal address, the
// clock's offset after a read, and the field an entry error lands on.

namespace {

class ConnectionValues : public InstrumentWindow {
protected:
    void SetUp() override
    {
        InstrumentWindow::SetUp();
        // Every request frame the peer receives in this fixture is answered by GoodInstrument, so
        // each test talks to the same instrument replies.
        peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    }
    QGroupBox* box(const char* name) { return Child<QGroupBox>(*form1, name); }
    // Greying is judged by colour alone. The widget's active WindowText colour is compared with
    // the form's own, so any widget whose palette was never changed reads as not greyed.
    bool greyed(const char* name)
    {
        QWidget* widget = Child<QWidget>(*form1, name);
        return widget->palette().color(QPalette::Active, QPalette::WindowText)
            != form1->palette().color(QPalette::Active, QPalette::WindowText);
    }
    // The ASSERTs here stop only this helper when they fail, not the calling test, so a test keeps
    // running after a failed reconnect.
    void reconnect()
    {
        windows->action("Disconnect")->trigger();
        ASSERT_TRUE(windows->disconnectedMenu());
        connectSerial();
        ASSERT_TRUE(windows->connectedMenu());
    }
    // Write requests (function 16) the instrument got.
    int writes() const
    {
        // Counts over every request the peer has received since the test began, so tests compare
        // against a count taken before the click. The size check keeps frame[1] in range for a
        // one-byte frame.
        return static_cast<int>(std::count_if(peer.requests().begin(), peer.requests().end(),
            [](const QByteArray& frame) { return frame.size() > 1 && frame[1] == 0x10; }));
    }
    // The field that has the focus within the window, whether or not the
    // window manager has made the window active yet.
    QWidget* focusedField() const { return form1->focusWidget(); }
};

// The status text is parsed back into seconds. For "…Расхождение: -3 с", mid drops the prefix,
// chopped(2) drops " с", toLongLong gives 3 and the negation makes it -3.
TEST_F(ConnectionValues, AClockReadShowsItsOffsetFromTheComputer)
{
    connectSerial();
    click("ReadTime_Button");
    // The test takes the instrument's clock to be 09:07:05 14.02.2014, so ClockOffsetFromComputer
    // should give the offset the window shows.
    ClockData read {};
    read.Second = 5;
    read.Minute = 7;
    read.Hour = 9;
    read.Day = 14;
    read.Month = 2;
    read.Year = 2014;
    const std::optional<std::int64_t> expected = ClockOffsetFromComputer(read);
    ASSERT_TRUE(expected.has_value());
    const QString prefix = "Данные считаны. Расхождение: -";
    const QString status = form1->panelText(1);
    ASSERT_TRUE(status.startsWith(prefix)) << status.toStdString();
    ASSERT_TRUE(status.endsWith(" с")) << status.toStdString();
    const qint64 shown = -status.mid(prefix.size()).chopped(2).toLongLong();
    // A tolerance of one second covers the computer clock ticking over between the window's read
    // and the computation of expected.
    EXPECT_LE(std::abs(shown - *expected), 1) << status.toStdString();
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Before any read or fill, the fields still hold the start-up time. Writing that time needs a yes,
// and answering no sends nothing.
TEST_F(ConnectionValues, AClockNeitherReadNorFilledSinceConnectingIsWrittenOnlyAfterAYes)
{
    connectSerial();
    // It starts by answering no, and asked() keeps every question put to it, so after the second
    // click it holds two.
    QuestionAnswers answers(false);
    click("WriteTime_Button");
    EXPECT_EQ(answers.asked(), QStringList { "Записать в прибор время 00:00:00 01.01.2000?" });
    EXPECT_EQ(writes(), 0) << "the start-up fields are not sent";

    answers.setAnswer(true);
    click("WriteTime_Button");
    EXPECT_EQ(answers.asked().size(), 2);
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");
}

TEST_F(ConnectionValues, AClockReadFilledOrTypedIsWrittenWithoutAQuestionUntilTheNextConnection)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        // When true, the write after reconnecting is refused by the "no" answer, so only one write
        // is added instead of two.
        bool askedOnTheNextConnection; // the fields still following the computer's clock are set on purpose
    };
    const Case cases[] = {
        { "read", [this] { click("ReadTime_Button"); }, true },
        { "computer's time", [this] { click("ComputerTime_Button"); }, false },
        { "typed",
            [this] {
                // The form is shown and the hour field focused so that keyClicks act like typing.
                // selectAll makes "11" replace the hour rather than be appended to it.
                form1->show();
                QLineEdit* hour = edit("Hour_Edit");
                hour->setFocus();
                hour->selectAll();
                QTest::keyClicks(hour, "11");
            },
            true },
    };
    connectSerial();
    // Every case runs on the same connection chain, and before is taken per case so the earlier
    // cases' writes don't affect the count.
    for (const Case& c : cases) {
        QuestionAnswers answers(false);
        c.set();
        const int before = writes();
        click("WriteTime_Button");
        EXPECT_TRUE(answers.asked().isEmpty()) << c.name;
        EXPECT_EQ(writes(), before + 1) << c.name;
        // A new connection asks again for what the fields showed before.
        reconnect();
        click("WriteTime_Button");
        EXPECT_EQ(answers.asked().size(), c.askedOnTheNextConnection ? 1 : 0) << c.name;
        EXPECT_EQ(writes(), before + (c.askedOnTheNextConnection ? 1 : 2)) << c.name;
    }
}

TEST_F(ConnectionValues, ValuesOfAnEarlierConnectionAreGreyedAndMarkedUntilReadAgain)
{
    connectSerial();
    // Right after the first connection nothing is greyed, since there is no earlier connection's
    // data.
    for (const char* box : { "GroupBox1", "GroupBox8", "GroupBox3", "GroupBox9" })
        EXPECT_FALSE(greyed(box)) << box << ": nothing was read before";
    for (const char* read : { "Button1", "ReadTime_Button", "Button5", "ReadConf_Button" })
        click(read);
    EXPECT_EQ(box("GroupBox1")->title(), "Данные");

    reconnect();
    const struct {
        const char* box;
        const char* title;
        const char* read;
    } boxes[] = {
        { "GroupBox1", "Данные", "Button1" },
        { "GroupBox8", "Установка времени и даты", "ReadTime_Button" },
        { "GroupBox3", "Параметры коммуникации", "Button5" },
        { "GroupBox9", "Конфигурация", "ReadConf_Button" },
    };
    for (const auto& b : boxes) {
        EXPECT_TRUE(greyed(b.box)) << b.box;
        EXPECT_EQ(box(b.box)->title(), QString::fromUtf8(b.title) + " (прежние данные)");
        EXPECT_EQ(box(b.box)->toolTip(), StaleValuesTip());
    }
    // The archive counts are only checked after all four reads below, so this label returns to
    // normal along with the data read by Button1.
    EXPECT_TRUE(greyed("HourNum_Label")) << "the archive counts came with the current data";
    // Each read brings back its own box alone.
    for (const auto& b : boxes) {
        click(b.read);
        EXPECT_FALSE(greyed(b.box)) << b.box;
        EXPECT_EQ(box(b.box)->title(), QString::fromUtf8(b.title));
        EXPECT_TRUE(box(b.box)->toolTip().isEmpty());
    }
    EXPECT_FALSE(greyed("HourNum_Label"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ConnectionValues, ValuesThisConnectionNeverReadAreWrittenOnlyAfterAYes)
{
    const struct {
        const char* write;
        const char* read;
        QString question;
    } cases[] = {
        { "WriteConf_Button", "ReadConf_Button", UnreadConfigWriteQuestion() },
        { "Button6", "Button5", UnreadCommParamsWriteQuestion() },
    };
    connectSerial();
    for (const auto& c : cases) {
        // Reading first makes the first write go through without a question. After reconnecting,
        // the "no" answer keeps the write count at before + 1.
        QuestionAnswers answers(false);
        click(c.read);
        const int before = writes();
        click(c.write);
        EXPECT_TRUE(answers.asked().isEmpty()) << c.write;
        EXPECT_EQ(writes(), before + 1) << c.write;
        // Read by an earlier connection is not read by this one.
        reconnect();
        click(c.write);
        EXPECT_EQ(answers.asked(), QStringList { c.question }) << c.write;
        EXPECT_EQ(writes(), before + 1) << c.write;
    }
}

TEST_F(ConnectionValues, AnOctalAddressIsWrittenOnlyAfterTheAddressReallyMeantIsConfirmed)
{
    connectSerial();
    click("Button5");
    edit("Edit1")->setText("192.168.001.010");
    QuestionAnswers answers(false);
    // Shown so that focus can move, letting the check after the refusal see the focus returned to
    // the address field.
    form1->show();
    click("Button6");
    EXPECT_EQ(answers.asked(), QStringList { "Адрес 192.168.001.010 будет понят как 192.168.1.8. Продолжить?" });
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(focusedField(), edit("Edit1"));

    answers.setAnswer(true);
    click("Button6");
    ASSERT_EQ(writes(), 1);
    // Registers 6 and 7 hold the address, the earlier octet in the low byte.
    const QByteArray frame = peer.requests().last();
    // A function 16 request has a 7-byte header (unit, function, start, count, byte count); 12
    // more bytes skip six registers. Register 6 reads a8 c0, that is 168 high and 192 low, and
    // register 7 reads 08 01, 8 high and 1 low.
    EXPECT_EQ(frame.mid(7 + 12, 4).toHex(' '), "a8 c0 08 01");
    // Without a leading zero nothing is asked.
    edit("Edit1")->setText("192.168.1.10");
    click("Button6");
    // The count is still the two questions from before, so the plain address added none.
    EXPECT_EQ(answers.asked().size(), 2);
    EXPECT_EQ(writes(), 2);
}

TEST_F(ConnectionValues, AnEntryErrorPutsTheFocusOnTheFieldAtFault)
{
    struct Case {
        const char* field;
        const char* badText; // nullptr: the list left without a choice
        const char* write;
        const char* message;
    };
    const Case cases[] = {
        { "Min_Edit", "мин", "WriteTime_Button", "Ошибка ввода минут" },
        { "Year_Edit", "20x4", "WriteTime_Button", "Ошибка ввода года" },
        { "Edit2", "порт", "Button6", "Ошибка ввода номера порта" },
        { "Edit1", "1.2.3", "Button6", "Ошибка ввода ip-адреса" },
        { "ComboBox13", nullptr, "Button6", "Ошибка ввода таймаута" },
        { "Edit7", "abc", "WriteConf_Button", "Ошибка ввода максимального давления" },
        { "ComboBox11", nullptr, "WriteConf_Button", "Ошибка ввода условного диаметра" },
    };
    connectSerial();
    // These reads come first so that no question about unread values stands before the field check
    // on this connection.
    for (const char* read : { "ReadTime_Button", "Button5", "ReadConf_Button" })
        click(read);
    form1->show();
    for (const Case& c : cases) {
        QWidget* field = Child<QWidget>(*form1, c.field);
        ASSERT_NE(field, nullptr) << c.field;
        QString before;
        if (c.badText) {
            before = edit(c.field)->text();
            edit(c.field)->setText(QString::fromUtf8(c.badText));
        } else {
            // An index of -1 leaves the list with no item chosen, which the write should reject
            // like bad text.
            list(c.field)->setCurrentIndex(-1);
        }
        // Focus is put on the write button first so that ending on the field shows the error moved
        // it there.
        button(c.write)->setFocus();
        messages.clear();
        click(c.write);
        EXPECT_EQ(messages.texts(), QStringList { QString::fromUtf8(c.message) }) << c.field;
        EXPECT_EQ(focusedField(), field) << c.field;
        if (c.badText) {
            // The whole bad text is expected to be selected, ready to be typed over.
            EXPECT_EQ(edit(c.field)->selectedText(), QString::fromUtf8(c.badText)) << c.field;
            // The field is restored so that the next case using the same write button fails only
            // on its own field.
            edit(c.field)->setText(before);
        } else {
            list(c.field)->setCurrentIndex(0);
        }
    }
    // Every write in this test was refused by its entry error, so no function 16 frame reached the
    // instrument.
    EXPECT_EQ(writes(), 0);
}

} // namespace
