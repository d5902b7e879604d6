// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/QuestionAnswers.h"
#include "common/SimulatorWindows.h"
#include "common/StillInstrument.h"
#include "common/TemporaryWorkingDir.h"
#include "common/WindowSnapshot.h"
#include "sim/Instrument.h"
#include "sim/RegisterMap.h"
#include "sim/Simulator.h"
#include "text/Cp1251.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <ostream>

// The operator's buttons in the program's own window against the simulated
// instrument, over Modbus TCP and over a pseudo-terminal. The simulator keeps
// its own register map, so what the window shows and what the simulator
// holds are two readings of the same layout.

namespace {

// The parameter names of old: these tests run by them in scripts and logs.
std::string InterfaceName(SimulatorLink link)
{
    // Maps Tcp to "ModbusTcp" and every other link to "SerialPty".
    return link == SimulatorLink::Tcp ? "ModbusTcp" : "SerialPty";
}

// Short serial waits, so the silence and bad-CRC cases over the pseudo-terminal end quickly.
constexpr SerialTimeouts kFast { 150, 5, 300, 10, 100 };
namespace reg = sim::reg;

// Writes consecutive words from `address` upwards and marks each one in pinnedInput, which is
// indexed from kInputFirst; the address must therefore not lie below kInputFirst.
void PinInput(sim::InstrumentState& s, std::uint16_t address, std::initializer_list<std::uint16_t> words)
{
    for (std::uint16_t word : words) {
        s.inputAt(address) = word;
        s.pinnedInput.set(address - reg::kInputFirst);
        ++address;
    }
}

// The built-in meter with its clock stopped at 26.08.2015 10:05:07 and a
// chosen set of current values.
sim::Scenario StoppedMeter()
{
    // The clock is stopped, so the time read back in the configuration report is the same date on
    // every run.
    sim::Scenario scenario = StillBuiltInScenario(QDateTime(QDate(2015, 8, 26), QTime(10, 5, 7), Qt::UTC));
    sim::InstrumentState& s = scenario.instrument;
    PinInput(s, reg::kStatus, { 0x4000, 0x0000 }); // no signal
    PinInput(s, reg::kFlowRate, { 0x4148, 0x0000 }); // 12.5
    PinInput(s, reg::kForwardDecimals, { 2 });
    PinInput(s, reg::kReverseDecimals, { 1 });
    // Four words, highest first, hold 0x0001E240 = 123456; with 2 decimals the window shows this
    // as 1234.56.
    PinInput(s, reg::kForwardTotal, { 0, 0, 0x0001, 0xE240 }); // 123456
    // The value 7 with 1 decimal shows as 0.7.
    PinInput(s, reg::kReverseTotal, { 0, 0, 0, 7 });
    // 7380 / 3600 = 2.05, which is what Label4 shows in hours.
    PinInput(s, reg::kWorkTime, { 0, 7380 }); // 2 h and 5 hundredths
    PinInput(s, reg::kRunTime, { 0, 35 });
    PinInput(s, reg::kPressure, { 0x4088, 0x0000 }); // 4.25
    return scenario;
}

class SimulatorWindow : public ::testing::Test {
protected:
    // Opens the program's windows and connects them to the simulator over `link`.
    void start(SimulatorLink link)
    {
        // With the C locale, numbers are shown with a decimal point, as in "12.50", whatever the
        // system locale is.
        QLocale::setDefault(QLocale::c());
        LinkTiming timing;
        timing.serial = kFast;
        timing.tcpReplyTimeoutMs = 400;
        state.Link.setTiming(timing);
        // Returns no windows if the connection fails, and the assertion then ends the test.
        windows = ConnectToSimulator(state, simulator, link, dir.path());
        ASSERT_TRUE(windows);
        // A raw pointer into the windows; it stays valid until TearDown resets them.
        form1 = &windows->main();
    }
    void TearDown() override
    {
        windows.reset();
        simulator.stop();
    }

    // Clicks and waits for the operation the click started to end.
    void click(const char* name) { ASSERT_TRUE(windows->clickAndWait(name)) << name; }
    // Looks for a label first and falls back to a line edit, so the name must belong to one of the
    // two.
    QString text(const char* name)
    {
        if (auto* label = Child<QLabel>(*form1, name)) return label->text();
        return Child<QLineEdit>(*form1, name)->text();
    }
    void setText(const char* name, const QString& value) { Child<QLineEdit>(*form1, name)->setText(value); }
    QComboBox* list(const char* name) { return Child<QComboBox>(*form1, name); }

    // Reads straight from the simulator's register map, without the window, to check what a write
    // actually stored.
    std::uint16_t holding(std::uint16_t address) { return simulator.instrument().readHolding(address, 1).at(0); }
    float holdingFloat(std::uint16_t address)
    {
        const auto words = simulator.instrument().readHolding(address, 2);
        // The first register is the high word; for example, 1.5f is 0x3FC00000, stored as the
        // words 0x3FC0 and 0x0000.
        return std::bit_cast<float>(std::uint32_t(words[0]) << 16 | words[1]);
    }
    // The window shows one less than the simulator's record count, and this helper gives the
    // expected text for that.
    QString records(sim::ArchiveKind kind) { return QString::number(simulator.instrument().recordCount(kind) - 1); }

    TemporaryWorkingDir dir; // the program's start-up directory: settings and reports land here
    AppState state;
    MessageRecorder messages;
    sim::Simulator simulator { StoppedMeter() };
    std::unique_ptr<ProgramWindows> windows;
    TForm1* form1 = nullptr;
};

class InstrumentDataWithSimulator : public SimulatorWindow, public ::testing::WithParamInterface<SimulatorLink> {
protected:
    void SetUp() override { start(GetParam()); }
};

TEST_P(InstrumentDataWithSimulator, CurrentDataFillsEveryLabel)
{
    click("Button1");
    EXPECT_EQ(text("Label1"), "Расход: 12.50 м3/час");
    EXPECT_EQ(text("Label2"), "Счетчик '+': 1234.56 м3");
    EXPECT_EQ(text("Label3"), "Счетчик '-': 0.7 м3");
    EXPECT_EQ(text("Label4"), "Время работы: 2.05 час");
    EXPECT_EQ(text("Label7"), "Наработка: 0.00 час");
    EXPECT_EQ(text("Pressure_Label"), "Давление: 4.25 кг/см2");
    EXPECT_EQ(text("Label5"), "Состояние: нет сигнала");
    EXPECT_EQ(text("Label6"), "Зав. номер: " + QString::number(sim::kBuiltInSerialNumber));
    EXPECT_EQ(text("CurTime_Label"), "Текущее время: 26.08.2015 10:05:07");
    // The record labels and edits show the simulator's count minus one.
    EXPECT_EQ(text("HourNum_Label"), "Всего записей:" + records(sim::ArchiveKind::Hourly));
    EXPECT_EQ(text("DayNum_Label"), "Всего записей:" + records(sim::ArchiveKind::Daily));
    EXPECT_EQ(text("MonthNum_Label"), "Всего записей:" + records(sim::ArchiveKind::Monthly));
    EXPECT_EQ(text("HourNum_Edit"), records(sim::ArchiveKind::Hourly));
    EXPECT_EQ(text("DayNum_Edit"), records(sim::ArchiveKind::Daily));
    EXPECT_EQ(text("MonthNum_Edit"), records(sim::ArchiveKind::Monthly));
    // A good current-data read enables all three archive buttons.
    for (const char* archive : { "Button2", "Button3", "Button4" })
        EXPECT_TRUE(windows->button(archive)->isEnabled()) << archive;
    EXPECT_EQ(form1->panelText(1), "Данные считаны");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_P(InstrumentDataWithSimulator, ClockWrittenIsReadBack)
{
    setText("Hour_Edit", "09");
    setText("Min_Edit", "07");
    setText("Sec_Edit", "05");
    setText("Day_Edit", "14");
    setText("Month_Edit", "02");
    setText("Year_Edit", "2014");
    // Index 5 is expected to read back as "Пятница", the weekday of 14.02.2014.
    list("DayOfWeek_ComboBox")->setCurrentIndex(5);
    {
        // Fields neither read nor typed since connecting are written after a yes.
        const QuestionAnswers yes(true);
        click("WriteTime_Button");
        EXPECT_EQ(yes.asked(), QStringList { "Записать в прибор время 09:07:05 14.02.2014?" });
    }
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");
    EXPECT_EQ(simulator.instrument().deviceTime().date(), QDate(2014, 2, 14));
    EXPECT_EQ(simulator.instrument().deviceTime().time(), QTime(9, 7, 5));

    // Clears every clock field first, so the values checked below can only come from the read.
    for (const char* field : { "Hour_Edit", "Min_Edit", "Sec_Edit", "Day_Edit", "Month_Edit", "Year_Edit" })
        setText(field, "");
    list("DayOfWeek_ComboBox")->setCurrentIndex(-1);
    click("ReadTime_Button");
    EXPECT_EQ(text("Hour_Edit"), "09");
    EXPECT_EQ(text("Min_Edit"), "07");
    EXPECT_EQ(text("Sec_Edit"), "05");
    EXPECT_EQ(text("Day_Edit"), "14");
    EXPECT_EQ(text("Month_Edit"), "02");
    EXPECT_EQ(text("Year_Edit"), "2014");
    EXPECT_EQ(list("DayOfWeek_ComboBox")->currentText(), "Пятница");
    // The simulator's clock now runs from what was written, years behind the computer's.
    EXPECT_TRUE(form1->panelText(1).startsWith("Данные считаны. Расхождение: -")) << form1->panelText(1).toStdString();
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_P(InstrumentDataWithSimulator, CommunicationParametersWrittenAreReadBack)
{
    click("Button5");
    ASSERT_EQ(form1->panelText(1), "Параметры коммуникации считаны");
    setText("Edit3", "1"); // the simulator answers on the line at its network number
    setText("Edit2", "1502");
    setText("Edit1", "10.0.0.7");
    list("ComboBox2")->setCurrentIndex(5); // 38400
    list("ComboBox3")->setCurrentIndex(0);
    list("ComboBox4")->setCurrentIndex(1); // odd
    list("ComboBox5")->setCurrentIndex(1); // two stop bits
    list("ComboBox13")->setCurrentIndex(6); // 100 ms
    click("Button6");
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");
    EXPECT_EQ(holding(reg::kNetworkNumber), 1);
    // The two list indices chosen above fill one byte each: timeout index 6 in the high byte and
    // speed index 5 in the low byte.
    EXPECT_EQ(holding(reg::kTimeoutAndSpeed), 0x0605);
    EXPECT_EQ(holding(reg::kParity), 1);
    EXPECT_EQ(holding(reg::kDataBits), 0);
    EXPECT_EQ(holding(reg::kStopBits), 1);
    EXPECT_EQ(holding(reg::kTcpPort), 1502);
    EXPECT_EQ(holding(reg::kIpLow), 0x000A); // the earlier octet in the low byte
    EXPECT_EQ(holding(reg::kIpHigh), 0x0700);

    for (const char* field : { "Edit1", "Edit2", "Edit3" })
        setText(field, "");
    for (const char* name : { "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox13" })
        list(name)->setCurrentIndex(-1);
    click("Button5");
    EXPECT_EQ(text("Edit3"), "1");
    EXPECT_EQ(text("Edit2"), "1502");
    EXPECT_EQ(text("Edit1"), "10.0.0.7");
    EXPECT_EQ(list("ComboBox2")->currentText(), "38400");
    EXPECT_EQ(list("ComboBox3")->currentText(), "8");
    EXPECT_EQ(list("ComboBox4")->currentText(), "Нечет");
    EXPECT_EQ(list("ComboBox5")->currentText(), "2");
    EXPECT_EQ(list("ComboBox13")->currentText(), "100 мс");
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Encodes the line in CP1251 with a tab and CRLF, so it can be compared with the saved report byte
// for byte.
QByteArray ReportLine(const char* label, const QString& value)
{
    return ToCp1251(QString::fromUtf8(label) + '\t' + value + "\r\n");
}

// Uses %f, giving six decimals; for example, 1.5 becomes "1.500000".
QString PrintfFloat(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return QString::fromLatin1(text);
}

TEST_P(InstrumentDataWithSimulator, ConfigurationWrittenIsReadBackAndSavedAsTheSimulatorHoldsIt)
{
    click("ReadConf_Button");
    ASSERT_TRUE(windows->button("Button11")->isEnabled());
    setText("Edit4", "4321");
    list("ComboBox11")->setCurrentIndex(3); // 80
    setText("Edit5", "1.5");
    setText("Edit6", "60");
    list("ComboBox10")->setCurrentIndex(1);
    setText("Edit8", "0.25");
    setText("Edit9", "10");
    setText("Edit10", "0.5");
    list("ComboBox1")->setCurrentIndex(2); // 4
    list("ComboBox6")->setCurrentIndex(1); // 2 channels
    setText("Edit11", "0.1");
    list("ComboBox7")->setCurrentIndex(5);
    list("ComboBox8")->setCurrentIndex(1);
    list("ComboBox9")->setCurrentIndex(2);
    list("ComboBox12")->setCurrentIndex(4);
    setText("Edit7", "16");
    click("WriteConf_Button");
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");
    EXPECT_EQ(holding(reg::kConfigSerialNumber), 4321);
    // The list index itself is stored: index 3, shown as 80, is stored as 3.
    EXPECT_EQ(holding(reg::kDiameterIndex), 3);
    EXPECT_EQ(holdingFloat(reg::kConversionCoefficient), 1.5f);
    EXPECT_EQ(holdingFloat(reg::kMinFrequency), 0.1f);
    EXPECT_EQ(holding(reg::kDivisionCoefficient), 4);
    EXPECT_EQ(holding(reg::kChannelCount), 2);
    // Index 4 is stored as 4 and reads back as "Через 30 минут".
    EXPECT_EQ(holding(reg::kDisplayOff), 4);

    for (const char* field : { "Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11" })
        setText(field, "");
    click("ReadConf_Button");
    EXPECT_EQ(text("Edit4"), "4321");
    EXPECT_EQ(list("ComboBox11")->currentText(), "80");
    EXPECT_EQ(text("Edit5"), "1.5");
    // 0.1 stored as a float reads back as the nearest float widened to double and shown with 15
    // significant digits.
    EXPECT_EQ(text("Edit11"), "0.100000001490116");
    EXPECT_EQ(list("ComboBox1")->currentText(), "4");
    EXPECT_EQ(list("ComboBox12")->currentText(), "Через 30 минут");

    // Saving names the file after the serial number in the configuration, so 4321 gives
    // ZIMRA_Conf4321.txt.
    click("Button11");
    EXPECT_EQ(form1->panelText(1), "Конфигурация записана в файл: " + dir.filePath("ZIMRA_Conf4321.txt"));
    QFile report(dir.filePath("ZIMRA_Conf4321.txt"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // The report's date and time come from the instrument's clock; since that clock is stopped,
    // the value taken here matches what the window read.
    const QDateTime at = simulator.instrument().deviceTime();
    // Values are taken from the simulator's registers rather than from the fields typed above; the
    // serial number is right-aligned in 5 characters, so 4321 becomes " 4321".
    const QByteArray expected
        = ReportLine("ЗИМРА Заводской номер :", QString("%1").arg(holding(reg::kConfigSerialNumber), 5))
        + ReportLine("Дата чтения конфигурации: ", at.date().toString("dd.MM.yyyy"))
        + ReportLine("Время чтения конфигурации: ", at.time().toString("hh:mm:ss")) + "\r\n"
        + ReportLine("Условный диаметр:", "80 мм")
        + ReportLine("Коэффициент преобразования:", PrintfFloat(holdingFloat(reg::kConversionCoefficient)))
        + ReportLine("Максимальный расход:", PrintfFloat(holdingFloat(reg::kMaxFlow)) + " м3/ч")
        + ReportLine("Число разрядов:", QString::number(holding(reg::kDigitCount)))
        + ReportLine("Коррекция частоты:", PrintfFloat(holdingFloat(reg::kFrequencyCorrection)) + " Гц")
        + ReportLine("Переходная частота:", PrintfFloat(holdingFloat(reg::kTransitionFrequency)) + " Гц")
        + ReportLine("Напряжение смещения нуля:", PrintfFloat(holdingFloat(reg::kZeroOffsetVoltage)) + " В")
        + ReportLine("Коэффициент деления:", QString::number(holding(reg::kDivisionCoefficient)))
        + ReportLine("Число каналов:", QString::number(holding(reg::kChannelCount)))
        + ReportLine("Минимальная частота:", PrintfFloat(holdingFloat(reg::kMinFrequency)) + " Гц")
        + ReportLine("Число циклов захвата:", QString::number(holding(reg::kCaptureCycles)))
        + ReportLine("Зондирующий импульс:", "35 В") + ReportLine("Чувствительность:", "4 мВ")
        + ReportLine("Время отключения дисплея:", "Через 30 миунт");
    EXPECT_EQ(report.readAll(), expected);
    EXPECT_EQ(at.date(), QDate(2015, 8, 26)); // the stopped clock, read with the configuration
    EXPECT_TRUE(messages.texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Simulator, InstrumentDataWithSimulator,
    ::testing::Values(SimulatorLink::Tcp, SimulatorLink::Pty),
    [](const ::testing::TestParamInfo<SimulatorLink>& info) { return InterfaceName(info.param); });

// The simulated instrument misbehaving under a read: the operator is told
// why, and every value the window shows stays as the last good read left it.
struct FaultCase {
    // One fault scenario: the link it runs on, the fault it applies to the simulator, the button
    // it clicks, and the message boxes and panel-1 status expected afterwards.
    const char* name;
    SimulatorLink link;
    std::function<void(sim::FaultPlan&)> fault;
    const char* button;
    QStringList messages;
    const char* status;
};

// Each entry injects its fault with a rate of 1 or with an exception function, so the first
// request after the fault is applied fails.
const FaultCase kFaults[] = {
    { "TcpExceptionReply", SimulatorLink::Tcp, [](sim::FaultPlan& f) { f.exceptionFunction = 4; }, "Button1",
        { "Ошибка устройства!" }, "Ошибка чтения" },
    // A silent instrument over TCP is told as on the serial line: a box, and panel 1 leaves its progress text.
    { "TcpSilence", SimulatorLink::Tcp, [](sim::FaultPlan& f) { f.dropEvery = 1; }, "Button1",
        { "Устройство не отвечает!" }, "Ошибка чтения" },
    { "TcpSilenceUnderClock", SimulatorLink::Tcp, [](sim::FaultPlan& f) { f.dropEvery = 1; }, "ReadTime_Button",
        { "Устройство не отвечает!" }, "Ошибка чтения" },
    { "TcpSilenceUnderConfigWrite", SimulatorLink::Tcp, [](sim::FaultPlan& f) { f.dropEvery = 1; }, "WriteConf_Button",
        { "Устройство не отвечает!" }, "Ошибка записи" },
    { "TcpSilenceUnderCommParamsWrite", SimulatorLink::Tcp, [](sim::FaultPlan& f) { f.dropEvery = 1; }, "Button6",
        { "Устройство не отвечает!" }, "Ошибка записи" },
    { "SerialExceptionReply", SimulatorLink::Pty, [](sim::FaultPlan& f) { f.exceptionFunction = 3; }, "ReadConf_Button",
        { "Ошибка устройства!" }, "Ошибка чтения" },
    { "SerialCorruptCrc", SimulatorLink::Pty, [](sim::FaultPlan& f) { f.corruptCrcEvery = 1; }, "Button1",
        { "Ошибка CRC!" }, "Ошибка чтения" },
    { "SerialSilence", SimulatorLink::Pty, [](sim::FaultPlan& f) { f.dropEvery = 1; }, "ReadTime_Button",
        { "Устройство не отвечает!" }, "Ошибка чтения" },
    { "SerialSilenceUnderCommParams", SimulatorLink::Pty, [](sim::FaultPlan& f) { f.dropEvery = 1; }, "Button5",
        { "Устройство не отвечает!" }, "Ошибка чтения" },
};

// Prints only the case name in gtest output.
void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

class SimulatorFaults : public SimulatorWindow, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override { start(GetParam().link); }
};

TEST_P(SimulatorFaults, TellTheOperatorAndLeaveEveryShownValue)
{
    const FaultCase& c = GetParam();
    // Every read runs first, so the snapshot holds a value in every field the fault could disturb.
    for (const char* read : { "Button1", "ReadTime_Button", "Button5", "ReadConf_Button" })
        click(read);
    ASSERT_TRUE(messages.texts().isEmpty());
    WindowSnapshot expected = SnapshotOf(*form1);
    // A configuration read disables saving first; failed, it leaves nothing to save.
    if (std::string(c.button) == "ReadConf_Button") expected["Button11"] = "disabled";

    // The fault is applied only after the snapshot, so the good reads above are not affected.
    c.fault(simulator.faults());
    click(c.button);
    EXPECT_EQ(messages.texts(), c.messages);
    EXPECT_EQ(form1->panelText(1), QString::fromUtf8(c.status));
    // Apart from panel 1 and the adjustment above, the failed operation must leave the whole
    // window as the good reads left it.
    EXPECT_EQ(SnapshotOf(*form1), expected);

    // The instrument mends its ways; the next read works again.
    simulator.faults() = sim::FaultPlan {};
    messages.clear();
    click(c.button);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_NE(form1->panelText(1), QString::fromUtf8(c.status));
}

INSTANTIATE_TEST_SUITE_P(Simulator, SimulatorFaults, ::testing::ValuesIn(kFaults),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
