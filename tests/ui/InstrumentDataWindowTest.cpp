// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentWindowFixture.h"

#include "text/Cp1251.h"

#include <QDir>
#include <QFile>

#include <ostream>

// What the window shows after each read and what it sends for each write,
// against a scripted instrument on a pseudo-terminal or over TCP.

namespace {

// One current-data read: the locale set first, the values the scripted instrument sends, the text
// each named label or edit must then show, and whether each archive's button ends enabled.
struct LabelCase {
    const char* name;
    QLocale::Language language;
    CurrentValues values;
    std::map<std::string, std::string> shown; // label or edit -> text
    bool hourButton, dayButton, monthButton;
};

CurrentValues Typical()
{
    CurrentValues v;
    v.status = "40 00 00 00";
    v.flow = 12.6f;
    v.forwardDecimals = 2;
    // Forward 345 with two decimals shows as 3.45, and reverse 7 with one decimal shows as 0.7.
    v.forward = 345;
    v.reverseDecimals = 1;
    v.reverse = 7;
    // A work time of 3600 shows as "1.00 час", and a run time of 36 shows as "0.01 час".
    v.workTime = 3600;
    v.runTime = 36;
    v.pressure = 1234.567f;
    v.serial = 1234;
    // Record counts show one less than the value sent: hours 481 shows 480, days 1 shows 0, and
    // months 0 shows -1.
    v.hours = 481;
    v.days = 1;
    v.months = 0;
    v.day = 5;
    v.month = 3;
    v.year = 2014;
    v.hour = 7;
    v.minute = 8;
    v.second = 9;
    return v;
}

// Edge values: no forward decimals, a forward count above 32 bits, and the last seconds of a
// century's final day.
CurrentValues WholeUnits()
{
    CurrentValues v;
    v.status = "00 FF FF FF";
    v.flow = 12.6f;
    v.forwardDecimals = 0;
    // This is one more than the largest 32-bit unsigned value, so the count must be held and shown
    // with more than 32 bits.
    v.forward = 4294967296ULL;
    v.reverseDecimals = 7;
    v.reverse = 105;
    v.workTime = 35;
    v.runTime = 3599;
    v.pressure = 0;
    v.serial = 7;
    v.hours = 2;
    v.days = 3;
    v.months = 4;
    v.day = 31;
    v.month = 12;
    v.year = 2099;
    v.hour = 23;
    v.minute = 59;
    v.second = 58;
    return v;
}

// Flow and pressure are passed in as text because only they change with the decimal separator.
std::map<std::string, std::string> TypicalShown(const char* flow, const char* pressure)
{
    return {
        { "Label1", std::string("Расход: ") + flow + " м3/час" },
        { "Label2", "Счетчик '+': 3.45 м3" },
        { "Label3", "Счетчик '-': 0.7 м3" },
        { "Label4", "Время работы: 1.00 час" },
        { "Label7", "Наработка: 0.01 час" },
        { "Pressure_Label", std::string("Давление: ") + pressure + " кг/см2" },
        { "Label5", "Состояние: нет сигнала" },
        { "Label6", "Зав. номер: 1234" },
        { "HourNum_Label", "Всего записей:480" },
        { "DayNum_Label", "Всего записей:0" },
        { "MonthNum_Label", "Всего записей:-1" },
        { "HourNum_Edit", "480" },
        { "DayNum_Edit", "0" },
        { "MonthNum_Edit", "-1" },
        { "CurTime_Label", "Текущее время: 05.03.2014 07:08:09" },
    };
}

// With Typical only the hour button is enabled, because the day and month archives show 0 and -1
// records; WholeUnits shows 1, 2 and 3, so all three buttons are enabled.
const LabelCase kLabelCases[] = {
    { "PointSeparator", QLocale::C, Typical(), TypicalShown("12.60", "1234.60"), true, false, false },
    { "CommaSeparator", QLocale::Russian, Typical(), TypicalShown("12,60", "1234,60"), true, false, false },
    { "WholeUnitsAndNormalState", QLocale::C, WholeUnits(),
        {
            { "Label1", "Расход: 13 м3/час" },
            { "Label2", "Счетчик '+': 4294967296 м3" },
            { "Label3", "Счетчик '-': 1.05 м3" },
            { "Label4", "Время работы: 0.00 час" },
            { "Label7", "Наработка: 0.99 час" },
            { "Pressure_Label", "Давление: 0.00 кг/см2" },
            { "Label5", "Состояние: норм. работа" },
            { "Label6", "Зав. номер: 7" },
            { "HourNum_Label", "Всего записей:1" },
            { "DayNum_Label", "Всего записей:2" },
            { "MonthNum_Label", "Всего записей:3" },
            { "HourNum_Edit", "1" },
            { "DayNum_Edit", "2" },
            { "MonthNum_Edit", "3" },
            { "CurTime_Label", "Текущее время: 31.12.2099 23:59:58" },
        },
        true, true, true },
};

void PrintTo(const LabelCase& c, std::ostream* out)
{
    *out << c.name;
}

class CurrentDataLabels : public InstrumentWindow, public ::testing::WithParamInterface<LabelCase> { };

TEST_P(CurrentDataLabels, ShowEveryValueOfAGoodRead)
{
    const LabelCase& c = GetParam();
    // Sets the application's default locale, which the window's number text follows: C gives a
    // point and Russian gives a comma.
    QLocale::setDefault(QLocale(c.language));
    peer.setAnswer([&](const QByteArray& pdu) { return GoodInstrument(pdu, c.values); });
    connectSerial();
    click("Button1");

    ASSERT_EQ(peer.requests().size(), 1);
    // A current-data read must send exactly one request.
    EXPECT_EQ(HexOf(peer.requests().first()), "01 04 10 00 00 2D 34 D7");
    for (const auto& [name, expected] : c.shown)
        EXPECT_EQ(text(name.c_str()).toStdString(), expected) << name;
    EXPECT_EQ(button("Button2")->isEnabled(), c.hourButton);
    EXPECT_EQ(button("Button3")->isEnabled(), c.dayButton);
    EXPECT_EQ(button("Button4")->isEnabled(), c.monthButton);
    EXPECT_EQ(form1->panelText(1), "Данные считаны");
    EXPECT_TRUE(messages.texts().isEmpty());
    // The serial number also reaches the stored current data, beyond the label.
    EXPECT_EQ(form1->currentData().SerialNumber, c.values.serial);
}

INSTANTIATE_TEST_SUITE_P(Window, CurrentDataLabels, ::testing::ValuesIn(kLabelCases),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST_F(InstrumentWindow, ClockReadFillsTheBoxAndTheWriteSendsTheEnteredTime)
{
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    click("ReadTime_Button");
    // left(17) keeps the first six bytes of the hex text: each byte takes three characters, less
    // the final space.
    EXPECT_EQ(HexOf(peer.requests().last()).left(17), "01 03 00 08 00 07");
    EXPECT_EQ(text("Sec_Edit"), "05");
    EXPECT_EQ(text("Min_Edit"), "07");
    EXPECT_EQ(text("Hour_Edit"), "09");
    EXPECT_EQ(text("Day_Edit"), "14");
    EXPECT_EQ(list("DayOfWeek_ComboBox")->currentText(), "Среда");
    EXPECT_EQ(text("Month_Edit"), "02");
    EXPECT_EQ(text("Year_Edit"), "2014");
    // The status adds the clock's difference from the computer; the scripted clock is set in 2014,
    // so the difference begins with a minus.
    EXPECT_TRUE(form1->panelText(1).startsWith("Данные считаны. Расхождение: -")) << form1->panelText(1).toStdString();

    click("WriteTime_Button"); // what was read goes back unchanged
    EXPECT_EQ(HexOf(peer.requests().last()), "01 10 00 08 00 07 0E 00 05 00 07 00 09 00 0E 00 03 00 02 07 DE 73 44");
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");

    edit("Hour_Edit")->setText("24"); // out of range: sent as 0, the edit keeps the text
    edit("Year_Edit")->setText("1999"); // sent as 2014
    click("WriteTime_Button");
    // mid(21, 41) skips seven bytes and takes the next fourteen, the seven clock words. Compared
    // with the frame above, only the third word changes, to zero, and the year word stays the
    // same.
    EXPECT_EQ(HexOf(peer.requests().last()).mid(21, 41), "00 05 00 07 00 00 00 0E 00 03 00 02 07 DE");
    EXPECT_EQ(text("Hour_Edit"), "24");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(InstrumentWindow, CommunicationParametersReadAndWrittenBack)
{
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    click("Button5");
    EXPECT_EQ(text("Edit3"), "1");
    EXPECT_EQ(text("Edit2"), "502");
    EXPECT_EQ(text("Edit1"), "192.168.0.10");
    EXPECT_EQ(list("ComboBox13")->currentText(), "50 мс");
    EXPECT_EQ(list("ComboBox2")->currentText(), "19200");
    EXPECT_EQ(list("ComboBox4")->currentText(), "Нет");
    EXPECT_EQ(list("ComboBox3")->currentText(), "8");
    EXPECT_EQ(list("ComboBox5")->currentText(), "1");
    EXPECT_EQ(form1->panelText(1), "Параметры коммуникации считаны");

    // Button6 writes back the parameters that Button5 read.
    click("Button6");
    EXPECT_EQ(
        HexOf(peer.requests().last()), "01 10 00 00 00 08 10 00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00 3C 74");
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(InstrumentWindow, ConfigurationReadShowsItsFieldsAndIsWrittenBackUnchanged)
{
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    // Saving stays disabled until a configuration has been read.
    EXPECT_FALSE(button("Button11")->isEnabled());
    click("ReadConf_Button");
    EXPECT_EQ(HexOf(peer.requests().last()), "01 03 00 08 00 1E 44 00");
    EXPECT_EQ(text("Edit4"), "1234");
    EXPECT_EQ(list("ComboBox11")->currentText(), "50");
    EXPECT_EQ(text("Edit5"), "1");
    EXPECT_EQ(text("Edit6"), "50");
    EXPECT_EQ(list("ComboBox10")->currentText(), "2");
    EXPECT_EQ(text("Edit8"), "0");
    EXPECT_EQ(text("Edit9"), "0");
    EXPECT_EQ(text("Edit10"), "0");
    EXPECT_EQ(list("ComboBox1")->currentText(), "2");
    EXPECT_EQ(list("ComboBox6")->currentText(), "1");
    EXPECT_EQ(text("Edit11"), "0");
    EXPECT_EQ(list("ComboBox7")->currentText(), "3");
    EXPECT_EQ(list("ComboBox8")->currentText(), "18 В");
    EXPECT_EQ(list("ComboBox9")->currentText(), "7 мВ");
    EXPECT_EQ(list("ComboBox12")->currentText(), "Никогда");
    EXPECT_EQ(text("Edit7"), "16");
    EXPECT_TRUE(button("Button11")->isEnabled());
    EXPECT_EQ(form1->panelText(1), "Данные считаны");
    // The clock at the head of the block becomes the time of the current data.
    EXPECT_EQ(form1->currentData().CurTime, (DeviceTime { 7, 5, 10, 26, 0, 8, 2015 }));

    click("WriteConf_Button");
    EXPECT_EQ(HexOf(peer.requests().last()),
        "01 10 00 0F 00 17 2E 3F 80 00 00 42 48 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 03 00 02 00 02 00 01 00 00 00 02 04 D2 00 00 00 01 41 80 00 00 A9 5C");
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(InstrumentWindow, ConfigurationFloatsFollowTheLocaleOverTcp)
{
    QLocale::setDefault(QLocale(QLocale::Russian));
    // The configuration read is answered with a block holding 0.1f; every other request gets a
    // good answer.
    ScriptedTcpServer server(TcpAnswer([](const QByteArray& pdu) {
        if (pdu.startsWith(Raw("03 00 08 00 1E"))) return ReadReplyPdu(0x03, ConfigBlock(0.1f));
        return GoodInstrument(pdu);
    }));
    connectTcp(server);
    click("ReadConf_Button");
    // The float is shown with every digit of its widening to double, in the comma form, so the
    // text gives 0.1f's exact binary value.
    EXPECT_EQ(text("Edit5"), "0,100000001490116");
    // A value typed with a comma must be parsed the same way.
    edit("Edit5")->setText("12,5");
    click("WriteConf_Button");
    // The TCP server collects requests on its own; the wait lasts until both the read and the
    // write have arrived.
    ASSERT_TRUE(RunEventsUntil([&] { return server.requests().size() == 2; }, 2000));
    // mid(7) drops the 7-byte Modbus TCP header, leaving the PDU.
    const QByteArray pdu = server.requests().last().mid(7);
    EXPECT_EQ(pdu.size(), 52);
    EXPECT_EQ(HexOf(pdu.left(10)), "10 00 0F 00 17 2E 41 48 00 00");
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(InstrumentWindow, TheReportIsSavedInTheStartupDirectoryFromTheLastRead)
{
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    click("ReadConf_Button");
    // What the operator typed since is not what was read; only the diameter's text is taken from the list.
    edit("Edit4")->setText("999");
    list("ComboBox11")->setCurrentIndex(3); // "80"
    // Moves the working directory elsewhere, so a report written to the current directory instead
    // of the startup one would be missed.
    const QString elsewhere = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
    click("Button11");
    QDir::setCurrent(elsewhere);

    // The whole path: the operator sees where the report went, not only its name.
    EXPECT_EQ(form1->panelText(1), "Конфигурация записана в файл: " + dir.filePath("ZIMRA_Conf1234.txt"));
    QFile report(dir.filePath("ZIMRA_Conf1234.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = report.readAll().split('\n');
    ASSERT_EQ(lines.size(), 19); // 17 lines, the empty one, and nothing after the last line end
    // The report is in CP1251 with CRLF line ends; splitting on LF leaves each line with its CR.
    EXPECT_EQ(lines[0], ToCp1251("ЗИМРА Заводской номер :\t 1234\r"));
    EXPECT_EQ(lines[1], ToCp1251("Дата чтения конфигурации: \t26.08.2015\r"));
    EXPECT_EQ(lines[2], ToCp1251("Время чтения конфигурации: \t10:05:07\r"));
    EXPECT_EQ(lines[3], "\r");
    // The diameter follows the list's current text, 80, while the serial number stays 1234 from
    // the read despite the typed 999.
    EXPECT_EQ(lines[4], ToCp1251("Условный диаметр:\t80 мм\r"));
    EXPECT_EQ(lines[5], ToCp1251("Коэффициент преобразования:\t1.000000\r"));
    EXPECT_EQ(lines[17], ToCp1251("Время отключения дисплея:\tНикогда\r"));
    EXPECT_TRUE(lines[18].isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());

    // After a disconnect the report is still made from memory.
    windows->action("Disconnect")->trigger();
    // Saving stays possible after a disconnect because the report is built from the stored read.
    ASSERT_TRUE(button("Button11")->isEnabled());
    // Removing the file first proves that the second click writes it anew.
    ASSERT_TRUE(report.remove());
    click("Button11");
    EXPECT_TRUE(QFile::exists(dir.filePath("ZIMRA_Conf1234.txt")));
}

TEST_F(InstrumentWindow, AReportThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    // A directory below a regular file can never be created or written, not even by root.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = dir.filePath("blocker/start");
    // The window set is rebuilt with the impossible path as its startup directory; the old set is
    // reset first.
    windows.reset();
    windows = std::make_unique<ProgramWindows>(state, unwritable, QStringList { pty.slavePath() });
    form1 = &windows->main();
    ASSERT_EQ(form1->startupDirectory(), unwritable);
    connectSerial();
    click("ReadConf_Button");
    // A marker text in the status panel, to check that a failed save leaves the status alone.
    form1->setPanelText(1, "до сохранения");
    click("Button11");

    // The message names only the file, not its folder.
    EXPECT_EQ(messages.texts(), QStringList { "Ошибка открытия файла: ZIMRA_Conf1234.txt" });
    EXPECT_EQ(form1->panelText(1), "до сохранения");
    EXPECT_FALSE(QFile::exists(unwritable + "/ZIMRA_Conf1234.txt"));
    // Nothing besides the blocker file was created in dir, hidden files included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "blocker" });
    messages.clear();
}

} // namespace
