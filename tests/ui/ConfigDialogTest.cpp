// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentPeer.h"
#include "app/AppState.h"
#include "app/SerialPortSetup.h"
#include "common/DeviceOpens.h"
#include "common/MessageRecorder.h"
#include "common/PtyPair.h"
#include "common/QuestionAnswers.h"
#include "common/TemporaryWorkingDir.h"
#include "ui/Config_Unit.h"
#include "ui/Connect.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Serial timeouts set on the link for every test; the five numbers are passed as they stand to
// SetSerialTimeouts.
constexpr SerialTimeouts kFastTimeouts { 40, 5, 60, 10, 100 };

// Each refusal text is compared in full with the messages recorded during a test.
const QString kIpError = QString::fromUtf8("Ошибка ввода IP-адреса!");
const QString kPortError = QString::fromUtf8("Ошибка ввода номера порта!");
const QString kAddressError = QString::fromUtf8("Ошибка ввода адреса прибора!");
const QString kSpeedError = QString::fromUtf8("Ошибка ввода скорости обмена!");
const QString kUnitIdError = QString::fromUtf8("Ошибка ввода адреса (unit id)!");

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two pseudo-terminal pairs give two real devices. The dialog lists their slave paths,
        // first then second, so item 0 is firstPort and item 1 is secondPort.
        ASSERT_TRUE(firstPort.isValid() && secondPort.isValid() && dir.isValid());
        SetSerialTimeouts(state.Link, kFastTimeouts);
        ports = { firstPort.slavePath(), secondPort.slavePath() };
    }
    void TearDown() override
    {
        // The dialog is made with the dialer, so the dialog is destroyed first.
        dialog.reset();
        dialer.reset();
    }

    // Sends a current-data request over the link as the dialog left it, and
    // gives up waiting for the answer: the frame that reached the line says
    // which port and address the program talks to.
    void sendProbe()
    {
        // The request bytes. probeFrame wraps the same bytes with an address, so what reaches a
        // port shows both the port chosen and the address stored.
        static const std::vector<std::uint8_t> request = Bytes("04 10 00 00 2D");
        // Pushes the stored settings to the link before the exchange, so the frame sent reflects
        // what Apply stored.
        state.applyLinkSettings();
        Start(state.Link.exchange(request, 92));
        // 20 ms gives the frame time to be written. Nothing answers on the pseudo-terminal, so the
        // exchange is then abandoned.
        QTest::qWait(20);
        state.Link.abort();
    }
    // An RTU frame of these five bytes is 8 bytes long: the address, the five bytes and a two-byte
    // CRC. The tests read 8 bytes for it.
    static QByteArray probeFrame(std::uint8_t address) { return RtuFrameOf(address, Raw("04 10 00 00 2D")); }

    // Each call makes a new dialer and dialog, replacing any earlier ones. The listing lambda
    // returns the member ports at the time it is called, so changing ports before the next show
    // changes the list.
    TForm2& makeDialog()
    {
        dialer = std::make_unique<TForm3>(state);
        dialog = std::make_unique<TForm2>(state, *dialer, nullptr, [this] { return ports; });
        dialog->show();
        return *dialog;
    }

    QComboBox* combo(const char* name) const { return dialog->findChild<QComboBox*>(name); }
    QLineEdit* edit(const char* name) const { return dialog->findChild<QLineEdit*>(name); }
    QGroupBox* group(const char* name) const { return dialog->findChild<QGroupBox*>(name); }
    QCheckBox* modemBox() const { return dialog->findChild<QCheckBox*>("ModemConnect_CheckBox"); }
    static QStringList itemsOf(const QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // Neither Apply nor Cancel has closed it: it is visible and has no result yet.
    bool stillOpen() const { return dialog->isVisible() && dialog->result() == ModalNone; }

    PtyPair firstPort;
    PtyPair secondPort;
    TemporaryWorkingDir dir; // the program writes its settings and phone book here
    QStringList ports;
    AppState state;
    MessageRecorder messages;
    std::unique_ptr<TForm3> dialer;
    std::unique_ptr<TForm2> dialog;
};

using ConfigDialog = ConfigFixture;

TEST_F(ConfigDialog, ControlsAtCreationWithTheDefaults)
{
    makeDialog();
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Параметры соединения"));
    EXPECT_EQ(dialog->size(), QSize(514, 356));
    EXPECT_EQ(group("RadioGroup1")->title(), QString::fromUtf8("Тип интерфейса"));
    EXPECT_EQ(dialog->radioGroupIndex(), 0);
    EXPECT_FALSE(group("GroupBox1")->isHidden());
    EXPECT_TRUE(group("GroupBox3")->isHidden());
    // The Ethernet box stands in exactly the place of the serial box, and only one of them shows.
    EXPECT_EQ(group("GroupBox3")->geometry(), group("GroupBox1")->geometry());

    EXPECT_EQ(itemsOf(combo("ComboBox1")), ports);
    EXPECT_EQ(combo("ComboBox1")->currentText(), ports[0]);
    EXPECT_EQ(itemsOf(combo("ComboBox2")), (QStringList { "1200", "2400", "4800", "9600", "19200", "38400" }));
    EXPECT_EQ(combo("ComboBox2")->currentText(), "9600");
    EXPECT_EQ(itemsOf(combo("ComboBox3")), (QStringList { "5", "6", "7", "8" }));
    EXPECT_EQ(combo("ComboBox3")->currentText(), "8");
    EXPECT_EQ(itemsOf(combo("ComboBox4")),
        (QStringList { QString::fromUtf8("Чет"), QString::fromUtf8("Нечет"), QString::fromUtf8("Нет"),
            QString::fromUtf8("Маркер"), QString::fromUtf8("Пробел") }));
    EXPECT_EQ(combo("ComboBox4")->currentText(), QString::fromUtf8("Нет"));
    EXPECT_EQ(itemsOf(combo("ComboBox5")), (QStringList { "1", "1,5", "2" }));
    EXPECT_EQ(combo("ComboBox5")->currentText(), "1");
    // Every combo is editable, so a speed or device path that is not in the list can be typed.
    for (const char* name : { "ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5" })
        EXPECT_TRUE(combo(name)->isEditable()) << name;

    EXPECT_EQ(edit("Edit1")->text(), "1");
    // The IP edit starts from whatever address the settings hold by default.
    EXPECT_EQ(edit("Edit2")->text(), state.ConnectionSettings.IP_Addr);
    EXPECT_EQ(edit("Edit3")->text(), "502");
    EXPECT_EQ(edit("Edit4")->text(), "100");
    EXPECT_TRUE(edit("Edit4")->isEnabled());
    EXPECT_FALSE(modemBox()->isChecked());
    // Making the dialog opens no port.
    EXPECT_FALSE(state.Link.serialOpen());
}

TEST_F(ConfigDialog, ControlsAtCreationFollowTheStoredSettings)
{
    ConnectionSettingsData& s = state.ConnectionSettings;
    // Type 1 is Ethernet: it hides the serial box and disables the delay edit.
    s.Type = 1;
    s.SerialPort = 1;
    s.Baudrate = 57600;
    // These are stored places in the lists: Bits 2 is "7", Parity 0 is "Чет" and StopBits 2 is
    // "2". 57600 is not an item, yet it is shown as text.
    s.Bits = 2;
    s.Parity = 0;
    s.StopBits = 2;
    s.NetAddr = 17;
    s.IP_Addr = "10.0.0.7";
    s.EthernetPort = 8502;
    s.Delay = 12345; // longer than the edit takes by typing, shown whole all the same
    s.Modem = true;
    makeDialog();

    EXPECT_EQ(dialog->radioGroupIndex(), 1);
    EXPECT_TRUE(group("GroupBox1")->isHidden());
    EXPECT_FALSE(group("GroupBox3")->isHidden());
    EXPECT_FALSE(edit("Edit4")->isEnabled());
    EXPECT_EQ(combo("ComboBox1")->currentText(), ports[1]);
    EXPECT_EQ(combo("ComboBox2")->currentText(), "57600");
    EXPECT_EQ(combo("ComboBox3")->currentText(), "7");
    EXPECT_EQ(combo("ComboBox4")->currentText(), QString::fromUtf8("Чет"));
    EXPECT_EQ(combo("ComboBox5")->currentText(), "2");
    EXPECT_EQ(edit("Edit1")->text(), "17");
    EXPECT_EQ(edit("Edit2")->text(), "10.0.0.7");
    EXPECT_EQ(edit("Edit3")->text(), "8502");
    EXPECT_EQ(edit("Edit4")->text(), "12345");
    EXPECT_TRUE(modemBox()->isChecked());
    EXPECT_FALSE(state.Link.serialOpen());
}

TEST_F(ConfigDialog, AStoredPortPlaceBeyondTheListChoosesNone)
{
    // Place 5 lies beyond the two ports and Bits 9 beyond the four sizes, so both combos choose no
    // item, index -1.
    state.ConnectionSettings.SerialPort = 5;
    state.ConnectionSettings.Bits = 9;
    makeDialog();
    EXPECT_EQ(combo("ComboBox1")->currentIndex(), -1);
    EXPECT_EQ(combo("ComboBox1")->currentText(), QString());
    EXPECT_EQ(combo("ComboBox3")->currentIndex(), -1);
}

TEST_F(ConfigDialog, TheRadioGroupShowsTheChosenInterface)
{
    makeDialog();
    dialog->show();
    struct Step {
        int set;
        int chosen;
        bool serial;
        bool delay; // the pause before archive requests: the bus's, also behind a converter
        bool unitId; // Modbus TCP's alone, in the place of the RTU address
        bool modem; // dials on the serial line only
    };
    // 7 is brought down to the last item, 2. -3 leaves no item chosen, -1, with the serial box
    // hidden and the delay edit disabled.
    for (const Step step : { Step { 1, 1, false, false, true, false }, Step { 0, 0, true, true, false, true },
             Step { 2, 2, false, true, false, false }, Step { 7, 2, false, true, false, false },
             Step { 0, 0, true, true, false, true }, Step { -3, -1, false, false, false, true } }) {
        dialog->setRadioGroupIndex(step.set);
        EXPECT_EQ(dialog->radioGroupIndex(), step.chosen) << step.set;
        EXPECT_EQ(group("GroupBox1")->isHidden(), !step.serial) << step.set;
        EXPECT_EQ(group("GroupBox3")->isHidden(), step.serial) << step.set;
        EXPECT_EQ(edit("Edit4")->isEnabled(), step.delay) << step.set;
        EXPECT_EQ(edit("UnitId_Edit")->isVisible(), step.unitId) << step.set;
        EXPECT_EQ(dialog->findChild<QLabel*>("UnitId_Label")->isVisible(), step.unitId) << step.set;
        EXPECT_EQ(edit("Edit1")->isVisible(), !step.unitId) << step.set;
        EXPECT_EQ(dialog->findChild<QLabel*>("Label3")->isVisible(), !step.unitId) << step.set;
        EXPECT_EQ(dialog->findChild<QCheckBox*>("ModemConnect_CheckBox")->isEnabled(), step.modem) << step.set;
        // GroupBox2 shows whatever the interface.
        EXPECT_FALSE(group("GroupBox2")->isHidden());
    }
}

TEST_F(ConfigDialog, EachInterfaceShowsItsFieldsBesideTheirLabelsInOneColumn)
{
    makeDialog();
    dialog->show();
    // For each interface, the edits and boxes that show, each with its label: every label ends
    // before its field, and the fields of the interface's own box stand in one column.
    struct Page {
        int interface;
        std::vector<std::pair<const char*, const char*>> fields;
    };
    const std::vector<Page> pages {
        { 0,
            { { "Label1", "ComboBox1" }, { "Label2", "ComboBox2" }, { "Label5", "ComboBox3" },
                { "Label4", "ComboBox4" }, { "Label6", "ComboBox5" }, { "Label3", "Edit1" }, { "Label9", "Edit4" } } },
        { 1, { { "Label7", "Edit2" }, { "Label8", "Edit3" }, { "UnitId_Label", "UnitId_Edit" } } },
        { 2, { { "Label7", "Edit2" }, { "Label8", "Edit3" }, { "Label3", "Edit1" }, { "Label9", "Edit4" } } },
    };
    for (const Page& page : pages) {
        dialog->setRadioGroupIndex(page.interface);
        std::optional<int> column;
        for (const auto& [labelName, fieldName] : page.fields) {
            auto* label = dialog->findChild<QLabel*>(labelName);
            auto* field = dialog->findChild<QWidget*>(fieldName);
            ASSERT_TRUE(label && field) << fieldName;
            EXPECT_TRUE(label->isVisible() && field->isVisible()) << page.interface << " " << fieldName;
            EXPECT_EQ(label->parentWidget(), field->parentWidget()) << fieldName;
            // The label's text area in its parent's coordinates. Its left edge plus the text's
            // width must stop at or before the field's left edge.
            const QRect text = label->contentsRect().translated(label->pos());
            const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_LE(text.left() + textWidth, field->x())
                << page.interface << " " << labelName << " runs into its field";
            // Only fields inside the serial or the Ethernet box must share a column; the others
            // are skipped.
            if (field->parentWidget() != group("GroupBox1") && field->parentWidget() != group("GroupBox3")) continue;
            // The first such field on the page sets the column.
            if (!column) column = field->x();
            EXPECT_EQ(field->x(), *column) << page.interface << " " << fieldName << " out of the column";
        }
        // No field of the page lies under a control of another one that shows too.
        for (const auto& [labelName, fieldName] : page.fields) {
            auto* field = dialog->findChild<QWidget*>(fieldName);
            // Every other visible direct child of the field's parent, labels included, must not
            // overlap the field.
            for (QWidget* other : field->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other != field && other->isVisible()) {
                    EXPECT_FALSE(other->geometry().intersects(field->geometry()))
                        << page.interface << " " << fieldName << " under " << other->objectName().toStdString();
                }
            }
        }
    }
}

struct IpCase {
    const char* text;
    bool accepted;
    std::array<std::uint8_t, 4> octets;
};

class ConfigDialogIp : public ConfigFixture, public ::testing::WithParamInterface<IpCase> { };

TEST_P(ConfigDialogIp, EthernetApplyStoresOrRefusesTheAddress)
{
    const IpCase& c = GetParam();
    // Both forms of the old address are set, so a refused entry can be seen to leave them as they
    // were.
    state.ConnectionSettings.IpOctets = { 9, 9, 9, 9 };
    state.ConnectionSettings.IP_Addr = "9.9.9.9";
    makeDialog();
    dialog->setRadioGroupIndex(1);
    edit("Edit2")->setText(QString::fromUtf8(c.text));
    // Answers yes to any question, so an address read as octal goes on to be stored.
    const QuestionAnswers yes(true); // an octal address is taken once the operator agrees
    dialog->Button1Click();

    if (c.accepted) {
        EXPECT_EQ(state.ConnectionSettings.IpOctets, c.octets);
        EXPECT_EQ(state.ConnectionSettings.IP_Addr, QString::fromUtf8(c.text)); // as typed
        EXPECT_EQ(dialog->result(), ModalOk);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(messages.texts().isEmpty());
    } else {
        EXPECT_EQ(state.ConnectionSettings.IpOctets, (std::array<std::uint8_t, 4> { 9, 9, 9, 9 }));
        EXPECT_EQ(state.ConnectionSettings.IP_Addr, "9.9.9.9");
        EXPECT_TRUE(stillOpen());
        EXPECT_EQ(messages.texts(), QStringList { kIpError });
    }
    // Choosing the radio item sets Type 1 whether the address is taken or refused.
    EXPECT_EQ(state.ConnectionSettings.Type, 1);
}

// "010" is octal 8 and "0x0A" is hex 10. "08" is no octal number and 256 does not fit a byte.
// Three or five parts and a minus sign are refused.
INSTANTIATE_TEST_SUITE_P(ConfigDialog, ConfigDialogIp,
    ::testing::Values(IpCase { "192.168.0.010", true, { 192, 168, 0, 8 } },
        IpCase { "0x0A.0.0.1", true, { 10, 0, 0, 1 } }, IpCase { "1.2.3.4.5", false, {} },
        IpCase { "192.168.08.1", false, {} }, IpCase { "192.168.0", false, {} }, IpCase { "256.1.1.1", false, {} },
        IpCase { "-1.2.3.4", false, {} }, IpCase { "192.168.000.0010.123", false, {} }),
    [](const ::testing::TestParamInfo<IpCase>& info) {
        std::string name = info.param.accepted ? "Accepted_" : "Refused_";
        for (const char* c = info.param.text; *c; ++c)
            name += (*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ? *c
                : *c == '-'                                                                          ? 'M'
                                                                                                     : '_';
        return name;
    });

TEST_F(ConfigDialog, EthernetReportsBothBadEntriesInTurnAndTouchesNothingSerial)
{
    makeDialog();
    ConnectionSettingsData before = state.ConnectionSettings;
    dialog->setRadioGroupIndex(1);
    edit("Edit2")->setText("1.2.3");
    edit("Edit3")->setText("5o2");
    edit("Edit1")->setText("77");
    edit("Edit4")->setText("9");
    modemBox()->setChecked(true);
    dialog->Button1Click();

    // Both refusals come from one Apply, the IP first and then the port.
    EXPECT_EQ(messages.texts(), (QStringList { kIpError, kPortError }));
    EXPECT_TRUE(stillOpen());
    // The only stored change is Type, set by the radio choice. The address, the delay and the
    // modem tick entered here are not stored.
    before.Type = 1;
    EXPECT_EQ(state.ConnectionSettings, before);
    EXPECT_FALSE(state.Link.serialOpen());
}

TEST_F(ConfigDialog, EthernetStoresAnyIntegerPortAndLeavesAnOpenSerialPortOpen)
{
    makeDialog();
    dialog->Button1Click(); // serial first: opens the first port
    ASSERT_TRUE(state.Link.serialOpen());

    dialog->show();
    dialog->setRadioGroupIndex(1);
    edit("Edit2")->setText("10.1.2.3");
    // 70000 does not fit a TCP port's 16 bits, yet it is stored as entered.
    edit("Edit3")->setText("70000");
    edit("Edit1")->setText("99");
    dialog->Button1Click();

    EXPECT_EQ(dialog->result(), ModalOk);
    EXPECT_EQ(state.ConnectionSettings.EthernetPort, 70000);
    EXPECT_EQ(state.ConnectionSettings.IpOctets, (std::array<std::uint8_t, 4> { 10, 1, 2, 3 }));
    // Over Ethernet, Edit1's 99 is not taken, so the address stays 1.
    EXPECT_EQ(state.ConnectionSettings.NetAddr, 1);
    // Choosing Ethernet does not close the serial port that the first Apply opened.
    EXPECT_TRUE(state.Link.serialOpen());
}

TEST_F(ConfigDialog, SerialApplyOpensAndConfiguresTheChosenPort)
{
    makeDialog();
    combo("ComboBox1")->setCurrentIndex(0);
    combo("ComboBox2")->setEditText("57600"); // not an item: stored and set unchanged
    // Index 2 of the sizes is "7", stored as Bits 2. Parity index 0 and stop-bit index 2 ("2")
    // follow; the latter reaches the port as TwoStop.
    combo("ComboBox3")->setCurrentIndex(2);
    combo("ComboBox4")->setCurrentIndex(0);
    combo("ComboBox5")->setCurrentIndex(2);
    edit("Edit1")->setText("42");
    // A negative delay is stored as entered, -5.
    edit("Edit4")->setText("-5");
    dialog->Button1Click();

    EXPECT_EQ(dialog->result(), ModalOk);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(state.Link.serialOpen());
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told;
    // speed and stop bits show that the line settings reached the port.
    EXPECT_EQ(state.Link.serialSettings().baudRate, 57600);
    EXPECT_EQ(state.Link.serialSettings().stopBits, QSerialPort::TwoStop);

    const ConnectionSettingsData& s = state.ConnectionSettings;
    EXPECT_EQ(state.ComPortName, ports[0]);
    EXPECT_EQ(s.Type, 0);
    EXPECT_EQ(s.SerialPort, 0);
    EXPECT_EQ(s.Baudrate, 57600);
    EXPECT_EQ(s.Bits, 2);
    EXPECT_EQ(s.Parity, 0);
    EXPECT_EQ(s.StopBits, 2);
    EXPECT_EQ(s.NetAddr, 42);
    EXPECT_EQ(s.Delay, -5);
    EXPECT_FALSE(s.Modem);

    // The port really carries the program's frames, to the address entered.
    sendProbe();
    // The 8-byte frame for address 42 arrives at the first pseudo-terminal.
    EXPECT_EQ(HexOf(firstPort.receive(8, 500)), HexOf(probeFrame(42)));
}

TEST_F(ConfigDialog, TheSamePortIsNotReopenedButReconfiguredAnotherIsSwapped)
{
    makeDialog();
    dialog->Button1Click();
    ASSERT_TRUE(state.Link.serialOpen());
    // A line reopened would drop a modem's call; the system tells every open and close of the devices.
    DeviceOpens first(firstPort.slavePath());
    DeviceOpens second(secondPort.slavePath());
    ASSERT_TRUE(first.isValid() && second.isValid());

    dialog->show();
    combo("ComboBox2")->setEditText("4800");
    combo("ComboBox5")->setCurrentIndex(2);
    dialog->Button1Click();
    // New speed and stop bits on the same port neither close nor open it, yet the new values reach
    // the port.
    EXPECT_EQ(first.closes(), 0);
    EXPECT_EQ(first.opens(), 0);
    EXPECT_TRUE(state.Link.serialOpen());
    EXPECT_EQ(state.Link.serialSettings().baudRate, 4800);
    EXPECT_EQ(state.Link.serialSettings().stopBits, QSerialPort::TwoStop);
    EXPECT_EQ(state.ConnectionSettings.Baudrate, 4800);

    dialog->show();
    combo("ComboBox1")->setCurrentIndex(1);
    dialog->Button1Click();
    // Choosing the second port closes the first once and opens the second once.
    EXPECT_EQ(first.closes(), 1);
    EXPECT_EQ(second.opens(), 1);
    EXPECT_TRUE(state.Link.serialOpen());
    EXPECT_EQ(state.ComPortName, ports[1]);
    EXPECT_EQ(state.ConnectionSettings.SerialPort, 1);
    sendProbe();
    // The probe goes to the second port with the default address 1, and nothing reaches the first.
    EXPECT_EQ(HexOf(secondPort.receive(8, 500)), HexOf(probeFrame(1)));
    EXPECT_EQ(firstPort.drain(), QByteArray());
}

TEST_F(ConfigDialog, APortThatDoesNotOpenKeepsTheLineSettingsAndStillCloses)
{
    makeDialog();
    const ConnectionSettingsData before = state.ConnectionSettings;
    combo("ComboBox1")->setEditText(dir.filePath("no-such-port"));
    combo("ComboBox2")->setEditText("1200");
    combo("ComboBox3")->setCurrentIndex(0);
    edit("Edit1")->setText("5");
    dialog->Button1Click();

    // The typed path names no device, so nothing opens. The dialog still closes with OK and shows
    // no message.
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_EQ(dialog->result(), ModalOk);
    EXPECT_EQ(state.ComPortName, dir.filePath("no-such-port"));
    EXPECT_EQ(state.ConnectionSettings.SerialPort, -1); // a typed name is no place in the list
    // Speed and data bits keep their old values, while the address 5 is stored all the same.
    EXPECT_EQ(state.ConnectionSettings.Baudrate, before.Baudrate);
    EXPECT_EQ(state.ConnectionSettings.Bits, before.Bits);
    EXPECT_EQ(state.ConnectionSettings.NetAddr, 5);
    EXPECT_TRUE(messages.texts().isEmpty());
}

struct AddressCase {
    const char* address;
    const char* delay;
    std::int32_t netAddr;
    std::int32_t storedDelay;
    // Whether Apply closes the dialog.
    bool closes;
};

class ConfigDialogAddress : public ConfigFixture, public ::testing::WithParamInterface<AddressCase> { };

TEST_P(ConfigDialogAddress, AddressAndDelayEntries)
{
    const AddressCase& c = GetParam();
    // An address that is not taken leaves this 7 in place.
    state.ConnectionSettings.NetAddr = 7;
    makeDialog();
    edit("Edit1")->setText(c.address);
    edit("Edit4")->setText(c.delay);
    dialog->Button1Click();

    EXPECT_EQ(state.ConnectionSettings.NetAddr, c.netAddr);
    EXPECT_EQ(state.ConnectionSettings.Delay, c.storedDelay);
    EXPECT_TRUE(state.Link.serialOpen()); // the steps before the address ran
    if (c.closes) {
        EXPECT_EQ(dialog->result(), ModalOk);
        EXPECT_TRUE(messages.texts().isEmpty());
    } else {
        EXPECT_TRUE(stillOpen());
        EXPECT_EQ(messages.texts(), QStringList { kAddressError });
    }
}

// 0, 300 and -1 close the dialog without a message but keep 7, and "0x10" is read as hex 16. A
// delay that is no number, "x" or empty, keeps the default 100. An address that is no number is
// refused, yet a delay of "12" typed with it is still stored.
INSTANTIATE_TEST_SUITE_P(ConfigDialog, ConfigDialogAddress,
    ::testing::Values(AddressCase { "42", "250", 42, 250, true }, AddressCase { "255", "0", 255, 0, true },
        AddressCase { "0", "100", 7, 100, true }, AddressCase { "300", "100", 7, 100, true },
        AddressCase { "-1", "100", 7, 100, true }, AddressCase { "0x10", "x", 16, 100, true },
        AddressCase { "abc", "", 7, 100, false }, AddressCase { "", "12", 7, 12, false }),
    [](const ::testing::TestParamInfo<AddressCase>& info) {
        // Address and delay texts as typed, with anything but letters and digits spelt out.
        std::string name;
        // Builds names such as Address_0x10_Delay_x; an empty text becomes Empty and '-' becomes
        // Minus.
        for (const char* text : { info.param.address, info.param.delay }) {
            name += name.empty() ? "Address_" : "_Delay_";
            if (!*text) name += "Empty";
            for (const char* c = text; *c; ++c)
                name += (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') ? std::string(1, *c)
                    : *c == '-'                                              ? std::string("Minus")
                                                                             : std::string("_");
        }
        return name;
    });

TEST_F(ConfigDialog, ASpeedThatIsNoNumberIsRefusedBeforeAnythingIsApplied)
{
    makeDialog();
    const ConnectionSettingsData before = state.ConnectionSettings;
    combo("ComboBox2")->setEditText("96OO");
    combo("ComboBox1")->setCurrentIndex(1);
    edit("Edit1")->setText("200");
    modemBox()->setChecked(true);
    // Nothing is stored, no port is named or opened, and the dialer is not shown, although the
    // modem box is ticked and a port and an address are chosen.
    dialog->Button1Click();

    EXPECT_EQ(messages.texts(), QStringList { kSpeedError });
    EXPECT_TRUE(stillOpen());
    EXPECT_EQ(state.ConnectionSettings, before);
    EXPECT_EQ(state.ComPortName, QString());
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_FALSE(dialer->isVisible());
}

TEST_F(ConfigDialog, ASpeedThatIsNoNumberLeavesAnOpenPortAsItWas)
{
    makeDialog();
    dialog->Button1Click();
    ASSERT_TRUE(state.Link.serialOpen());
    dialog->show();
    combo("ComboBox2")->setEditText("fast");
    combo("ComboBox3")->setCurrentIndex(0);
    combo("ComboBox5")->setCurrentIndex(2);
    dialog->Button1Click();

    EXPECT_EQ(messages.texts(), QStringList { kSpeedError });
    EXPECT_TRUE(state.Link.serialOpen());
    // The open port keeps 9600 and one stop bit. The stored data-bit place 3 ("8") and stop-bit
    // place 0 are still those of the first Apply.
    EXPECT_EQ(state.Link.serialSettings().baudRate, 9600);
    EXPECT_EQ(state.Link.serialSettings().stopBits, QSerialPort::OneStop);
    EXPECT_EQ(state.ConnectionSettings.Bits, 3);
    EXPECT_EQ(state.ConnectionSettings.StopBits, 0);
}

TEST_F(ConfigDialog, CancelStoresNothingAndKeepsTheEditedTexts)
{
    makeDialog();
    const ConnectionSettingsData before = state.ConnectionSettings;
    combo("ComboBox2")->setEditText("38400");
    edit("Edit1")->setText("99");
    edit("Edit2")->setText("10.0.0.1");
    modemBox()->setChecked(true);
    dialog->Button2Click();

    // Cancel closes with ModalCancel and stores nothing, but the texts typed stay in the controls.
    EXPECT_EQ(dialog->result(), ModalCancel);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(state.ConnectionSettings, before);
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_EQ(combo("ComboBox2")->currentText(), "38400");
    EXPECT_EQ(edit("Edit1")->text(), "99");
}

TEST_F(ConfigDialog, ExecReturnsOkForApplyAndCancelForTheTitleBar)
{
    makeDialog();
    dialog->hide();
    // A zero-delay single shot runs once exec's event loop has started, pressing Apply from inside
    // it.
    QTimer::singleShot(0, dialog.get(), [&] { dialog->findChild<QPushButton*>("Button1")->click(); });
    EXPECT_EQ(dialog->exec(), ModalOk);

    // close() stands for the title bar's close button.
    QTimer::singleShot(0, dialog.get(), [&] { dialog->close(); });
    EXPECT_EQ(dialog->exec(), ModalCancel);
}

// With the modem box ticked the dialer's result is the dialog's, whatever the address said.
TEST_F(ConfigDialog, TheDialerDecidesTheResultThroughTheModem)
{
    makeDialog();
    dialer->findChild<QComboBox*>("TelNum_ComboBox")->setEditText("123");
    modemBox()->setChecked(true);
    edit("Edit1")->setText("not a number");
    // The dialer's Connect is pressed once the dialer's own loop runs, and the modem's CONNECT
    // reply arrives 50 ms later.
    QTimer::singleShot(0, dialer.get(), [&] { dialer->Connect_ButtonClick(); });
    QTimer::singleShot(50, dialer.get(), [&] { firstPort.send("\r\nCONNECT 9600\r\n"); });
    // Apply opens the first port and hands over to the dialer; it returns only after the dialer
    // has finished.
    dialog->Button1Click();

    // The dial command with the number typed reached the line.
    EXPECT_EQ(firstPort.drain(), QByteArray("ATD123\r"));
    // The address is still refused with its message, yet the result is the dialer's, OK.
    EXPECT_EQ(messages.texts(), QStringList { kAddressError });
    EXPECT_EQ(dialog->result(), ModalOk);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->modemChecked());
    EXPECT_TRUE(state.ConnectionSettings.Modem);

    dialog->show();
    edit("Edit1")->setText("3");
    // Closing the dialer gives Cancel, although the address 3 is valid and is stored.
    QTimer::singleShot(0, dialer.get(), [&] { dialer->close(); });
    dialog->Button1Click();
    EXPECT_EQ(dialog->result(), ModalCancel);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(state.ConnectionSettings.NetAddr, 3);
}

TEST_F(ConfigDialog, ThePortsAreListedWhenTheDialogOpensNotWhenItIsMade)
{
    // Counts the calls of the listing function.
    int listings = 0;
    dialer = std::make_unique<TForm3>(state);
    dialog = std::make_unique<TForm2>(state, *dialer, nullptr, [&] {
        ++listings;
        return ports;
    });
    // No listing happens while the dialog is made; each show lists the ports once.
    EXPECT_EQ(listings, 0);
    EXPECT_EQ(combo("ComboBox1")->count(), 0);

    dialog->show();
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(itemsOf(combo("ComboBox1")), ports);
    EXPECT_EQ(combo("ComboBox1")->currentText(), ports[0]); // the stored place, 0
    dialog->Button2Click();

    // An adapter plugged in meanwhile is offered next time; the chosen port stays chosen.
    combo("ComboBox1")->setCurrentIndex(1);
    ports.prepend("/dev/ttyUSB7");
    dialog->show();
    EXPECT_EQ(listings, 2);
    EXPECT_EQ(itemsOf(combo("ComboBox1")).first(), "/dev/ttyUSB7");
    // The new device now heads the list, so the second port has moved from place 1 to place 2, and
    // the choice follows its name.
    EXPECT_EQ(combo("ComboBox1")->currentText(), secondPort.slavePath());
}

TEST_F(ConfigDialog, ATypedDevicePathIsOpenedAndKeptWhenTheListChanges)
{
    // The pseudo-terminal is in no list: the operator types its path.
    ports = { firstPort.slavePath() };
    makeDialog();
    combo("ComboBox1")->setEditText(secondPort.slavePath());
    dialog->Button1Click();
    ASSERT_TRUE(state.Link.serialOpen());
    EXPECT_EQ(state.ComPortName, secondPort.slavePath());

    ports.clear(); // the list shrinks; what was typed stays typed
    dialog->show();
    // The list is empty, but the typed path stays as the combo's text.
    EXPECT_EQ(combo("ComboBox1")->count(), 0);
    EXPECT_EQ(combo("ComboBox1")->currentText(), secondPort.slavePath());
}

TEST_F(ConfigDialog, OpensWithFocusOnTheFirstFieldOfTheChosenInterface)
{
    makeDialog();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // With the serial interface, focus starts in the port combo; with Ethernet, it starts in the
    // address edit.
    EXPECT_EQ(dialog->focusWidget(), combo("ComboBox1"));
    dialog->Button2Click();

    dialog->setRadioGroupIndex(1);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(dialog->focusWidget(), edit("Edit2"));
    // Both the dialog's and the application's focus widget.
    EXPECT_EQ(QApplication::focusWidget(), edit("Edit2"));
}

TEST_F(ConfigDialog, AnOctalAddressIsTakenOnlyAfterTheOperatorAgrees)
{
    state.ConnectionSettings.IP_Addr = "9.9.9.9";
    state.ConnectionSettings.IpOctets = { 9, 9, 9, 9 };
    makeDialog();
    dialog->setRadioGroupIndex(1);
    edit("Edit2")->setText("127.0.0.010");

    QuestionAnswers answers(false);
    dialog->Button1Click();
    // The question gives the address as typed and as it will be read, since 010 in octal is 8.
    EXPECT_EQ(answers.asked(), QStringList { "Адрес 127.0.0.010 будет понят как 127.0.0.8. Продолжить?" });
    EXPECT_TRUE(stillOpen());
    EXPECT_EQ(state.ConnectionSettings.IP_Addr, "9.9.9.9");
    EXPECT_EQ(state.ConnectionSettings.IpOctets, (std::array<std::uint8_t, 4> { 9, 9, 9, 9 }));
    // Refusing leaves the settings as they were, puts focus back on the address with its text
    // selected, and shows no error.
    EXPECT_EQ(dialog->focusWidget(), edit("Edit2"));
    EXPECT_EQ(edit("Edit2")->selectedText(), "127.0.0.010");
    EXPECT_TRUE(messages.texts().isEmpty());

    answers.setAnswer(true);
    dialog->Button1Click();
    // The question is asked again on the second Apply; an earlier answer is not remembered.
    EXPECT_EQ(answers.asked().size(), 2);
    EXPECT_EQ(dialog->result(), ModalOk);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(state.ConnectionSettings.IP_Addr, "127.0.0.010");
    EXPECT_EQ(state.ConnectionSettings.IpOctets, (std::array<std::uint8_t, 4> { 127, 0, 0, 8 }));
}

TEST_F(ConfigDialog, AddressesWithoutSurprisesAskNothing)
{
    makeDialog();
    dialog->setRadioGroupIndex(1);
    QuestionAnswers answers(false);
    // Leading zeros in "000.007" read the same in octal and in decimal, and "0x0A" is plainly hex,
    // so none of these asks anything. The last one stored gives 10.0.0.1.
    for (const char* text : { "192.168.0.10", "192.168.000.007", "0x0A.0.0.1" }) {
        dialog->show();
        edit("Edit2")->setText(text);
        dialog->Button1Click();
        EXPECT_EQ(dialog->result(), ModalOk) << text;
    }
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_EQ(state.ConnectionSettings.IpOctets, (std::array<std::uint8_t, 4> { 10, 0, 0, 1 }));

    // A refused text is refused as before, without a question first.
    dialog->show();
    edit("Edit2")->setText("192.168.08.1");
    dialog->Button1Click();
    EXPECT_TRUE(answers.asked().isEmpty());
    // A text refused outright gets the error message without any question first.
    EXPECT_EQ(messages.texts(), QStringList { kIpError });
}

} // namespace

namespace {

TEST_F(ConfigDialog, TheStoredInterfaceChoosesItsItemAndAnyOtherTypeIsEthernet)
{
    struct Case {
        int type;
        bool rtuOverTcp;
        int item;
    };
    // Type 0 is serial whatever RtuOverTcp says. Any other type is Ethernet: item 2 when
    // RtuOverTcp is set and item 1 otherwise, so 7 gives 1 and -1 with the flag gives 2.
    for (const Case c : { Case { 0, false, 0 }, Case { 0, true, 0 }, Case { 1, false, 1 }, Case { 1, true, 2 },
             Case { 7, false, 1 }, Case { -1, true, 2 } }) {
        state.ConnectionSettings.Type = c.type;
        state.ConnectionSettings.RtuOverTcp = c.rtuOverTcp;
        state.ConnectionSettings.UnitId = 42;
        makeDialog();
        EXPECT_EQ(dialog->radioGroupIndex(), c.item) << c.type << " " << c.rtuOverTcp;
        // The stored unit id is shown whichever interface is chosen.
        EXPECT_EQ(edit("UnitId_Edit")->text(), "42");
    }
}

struct UnitIdCase {
    const char* text;
    bool accepted;
    int stored;
};

class ConfigDialogUnitId : public ConfigFixture, public ::testing::WithParamInterface<UnitIdCase> { };

TEST_P(ConfigDialogUnitId, IsTakenFrom0To255OrRefusedWithItsOwnMessage)
{
    const UnitIdCase& c = GetParam();
    // Refused entries keep this 200.
    state.ConnectionSettings.UnitId = 200;
    makeDialog();
    dialog->setRadioGroupIndex(1);
    edit("Edit2")->setText("10.0.0.5");
    edit("UnitId_Edit")->setText(QString::fromUtf8(c.text));
    dialog->Button1Click();

    EXPECT_EQ(state.ConnectionSettings.UnitId, c.stored);
    EXPECT_EQ(state.ConnectionSettings.Type, 1);
    EXPECT_FALSE(state.ConnectionSettings.RtuOverTcp);
    if (c.accepted) {
        EXPECT_EQ(dialog->result(), ModalOk);
        EXPECT_TRUE(messages.texts().isEmpty());
    } else {
        EXPECT_TRUE(stillOpen());
        EXPECT_EQ(messages.texts(), QStringList { kUnitIdError });
    }
}

// 0 and 255 are the limits taken; 256, -1, "x" and the empty text are refused.
INSTANTIATE_TEST_SUITE_P(ConfigDialog, ConfigDialogUnitId,
    ::testing::Values(UnitIdCase { "0", true, 0 }, UnitIdCase { "7", true, 7 }, UnitIdCase { "255", true, 255 },
        UnitIdCase { "256", false, 200 }, UnitIdCase { "-1", false, 200 }, UnitIdCase { "x", false, 200 },
        UnitIdCase { "", false, 200 }),
    [](const auto& info) {
        // Gives names such as Accepted_255 and Refused_Minus1; an empty text becomes Empty.
        const std::string text = info.param.text;
        return (info.param.accepted ? "Accepted_" : "Refused_")
            + (text.empty()        ? std::string("Empty")
                    : text == "-1" ? std::string("Minus1")
                                   : text);
    });

TEST_F(ConfigDialog, RtuOverTcpTakesHostPortAddressAndDelayAndLeavesTheUnitId)
{
    state.ConnectionSettings.UnitId = 9;
    makeDialog();
    dialog->setRadioGroupIndex(2);
    edit("Edit2")->setText("10.0.0.6");
    edit("Edit3")->setText("4001");
    edit("Edit1")->setText("12");
    edit("Edit4")->setText("50");
    edit("UnitId_Edit")->setText("not looked at");
    dialog->Button1Click();

    EXPECT_EQ(dialog->result(), ModalOk);
    EXPECT_TRUE(messages.texts().isEmpty());
    const ConnectionSettingsData& s = state.ConnectionSettings;
    EXPECT_EQ(s.Type, 1) << "the file keeps Type 1, Ethernet, for an older program";
    EXPECT_TRUE(s.RtuOverTcp);
    EXPECT_EQ(s.IP_Addr, "10.0.0.6");
    EXPECT_EQ(s.EthernetPort, 4001);
    EXPECT_EQ(s.NetAddr, 12);
    EXPECT_EQ(s.Delay, 50);
    // The unit id edit is not read for RTU over TCP, so 9 stays.
    EXPECT_EQ(s.UnitId, 9);
    EXPECT_FALSE(state.Link.serialOpen());

    // Chosen again as Ethernet, the frames are Modbus TCP's once more.
    dialog->show();
    // Choosing Ethernet again clears RtuOverTcp.
    dialog->setRadioGroupIndex(1);
    edit("UnitId_Edit")->setText("255");
    dialog->Button1Click();
    EXPECT_FALSE(state.ConnectionSettings.RtuOverTcp);
    EXPECT_EQ(state.ConnectionSettings.Type, 1);
}

TEST_F(ConfigDialog, RtuOverTcpRefusesAnAddressOutOfRangeWithItsMessage)
{
    // On the serial line, 0 or 300 close the dialog and keep the old address. RTU over TCP instead
    // refuses 0 and 256 with the address message, as it does a text and an empty entry.
    for (const char* text : { "0", "256", "x", "" }) {
        state.ConnectionSettings.NetAddr = 5;
        // Each pass makes a new dialog and clears the messages, so each pass's single message is
        // checked on its own.
        makeDialog();
        dialog->setRadioGroupIndex(2);
        edit("Edit2")->setText("10.0.0.6");
        edit("Edit1")->setText(text);
        messages.clear();
        dialog->Button1Click();
        EXPECT_TRUE(stillOpen()) << text;
        EXPECT_EQ(messages.texts(), QStringList { kAddressError }) << text;
        EXPECT_EQ(state.ConnectionSettings.NetAddr, 5) << text;
    }
}

TEST_F(ConfigDialog, TheSerialLineForgetsRtuOverTcp)
{
    state.ConnectionSettings.Type = 1;
    state.ConnectionSettings.RtuOverTcp = true;
    makeDialog();
    dialog->setRadioGroupIndex(0);
    dialog->Button1Click();
    // Choosing the serial line stores Type 0 and clears RtuOverTcp.
    EXPECT_EQ(state.ConnectionSettings.Type, 0);
    EXPECT_FALSE(state.ConnectionSettings.RtuOverTcp);
}

} // namespace
