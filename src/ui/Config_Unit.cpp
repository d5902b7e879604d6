// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Config_Unit.h"

#include "ui_Config_Unit.h"

#include "app/SerialPortSetup.h"
#include "text/IntegerText.h"
#include "text/IpAddressText.h"
#include "ui/Connect.h"
#include "ui/MessageBox.h"

#include <QButtonGroup>
#include <QRegularExpressionValidator>
#include <QSerialPortInfo>

namespace {

constexpr int kRadioItemCount = 3;
constexpr int kSerialItem = 0;
constexpr int kModbusTcpItem = 1;
constexpr int kRtuOverTcpItem = 2;

// Chooses item `index`, or none when the list has no such item.
void chooseItem(QComboBox& box, int index)
{
    box.setCurrentIndex(index >= 0 && index < box.count() ? index : -1);
}

} // namespace

QStringList SystemSerialPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}

TForm2::TForm2(AppState& state, TForm3& dialer, QWidget* parent, PortListSource portList)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TForm2>())
    , state_(state)
    , dialer_(dialer)
    , portList_(std::move(portList))
{
    ui->setupUi(this);
    // At most 4 characters as typed, yet a longer stored delay is shown whole
    // (a maxLength would cut it, and the next apply would store the cut value).
    ui->Edit4->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,4}")), ui->Edit4));

    radioGroup_ = new QButtonGroup(this);
    radioGroup_->addButton(ui->RadioGroup1_Item0, 0);
    radioGroup_->addButton(ui->RadioGroup1_Item1, 1);
    radioGroup_->addButton(ui->RadioGroup1_Item2, 2);
    connect(radioGroup_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) RadioGroup1Click();
    });
    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    FormCreate();
}

TForm2::~TForm2() = default;

int TForm2::InterfaceIndexOf(const ConnectionSettingsData& settings)
{
    if (settings.Type == 0) return kSerialItem;
    return settings.RtuOverTcp ? kRtuOverTcpItem : kModbusTcpItem;
}

int TForm2::radioGroupIndex() const
{
    return radioGroup_->checkedId();
}

void TForm2::setRadioGroupIndex(int index)
{
    index = std::min(index, kRadioItemCount - 1);
    if (index < 0) index = -1;
    if (index == radioGroupIndex()) return;
    if (index >= 0) {
        radioGroup_->button(index)->setChecked(true); // RadioGroup1Click runs from the toggle
        return;
    }
    radioGroup_->setExclusive(false);
    for (QAbstractButton* button : radioGroup_->buttons())
        button->setChecked(false);
    radioGroup_->setExclusive(true);
    RadioGroup1Click();
}

bool TForm2::modemChecked() const
{
    return ui->ModemConnect_CheckBox->isChecked();
}

void TForm2::FormCreate()
{
    // The serial line starts closed, so there is nothing to mark as not open
    // here; the port list is filled when the dialog is first shown.
    const ConnectionSettingsData& settings = state_.ConnectionSettings;
    setRadioGroupIndex(InterfaceIndexOf(settings));
    ui->ComboBox2->setEditText(QString::number(settings.Baudrate));
    chooseItem(*ui->ComboBox3, settings.Bits);
    chooseItem(*ui->ComboBox4, settings.Parity);
    chooseItem(*ui->ComboBox5, settings.StopBits);
    ui->Edit1->setText(QString::number(settings.NetAddr));
    ui->Edit2->setText(settings.IP_Addr);
    ui->Edit3->setText(QString::number(settings.EthernetPort));
    ui->Edit4->setText(QString::number(settings.Delay));
    ui->UnitId_Edit->setText(QString::number(settings.UnitId));
    if (settings.Modem) ui->ModemConnect_CheckBox->setChecked(true);
}

void TForm2::FillPortList()
{
    ui->ComboBox1->clear();
    ui->ComboBox1->addItems(portList_ ? portList_() : QStringList());
    // Filling chooses nothing; the stored place is chosen afterwards.
    ui->ComboBox1->setCurrentIndex(-1);
}

void TForm2::showEvent(QShowEvent* event)
{
    refreshPortList();
    focusFirstField();
    QDialog::showEvent(event);
}

void TForm2::refreshPortList()
{
    QComboBox& ports = *ui->ComboBox1;
    const bool firstShowing = !portListFilled_;
    const QString before = ports.currentText();
    FillPortList();
    portListFilled_ = true;
    if (firstShowing) {
        if (ports.count() > 0) chooseItem(ports, state_.ConnectionSettings.SerialPort);
        return;
    }
    // A port that is gone, or a device path typed by hand, stays as the text to open.
    const int index = ports.findText(before, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ports.setCurrentIndex(index);
    else
        ports.setEditText(before);
}

void TForm2::focusFirstField()
{
    if (radioGroupIndex() == kSerialItem)
        ui->ComboBox1->setFocus(Qt::OtherFocusReason);
    else if (radioGroupIndex() >= 0)
        ui->Edit2->setFocus(Qt::OtherFocusReason);
}

void TForm2::RadioGroup1Click()
{
    const int index = radioGroupIndex();
    const bool serial = index == kSerialItem;
    ui->GroupBox3->setVisible(!serial);
    ui->GroupBox1->setVisible(serial);
    // Behind a converter the frames still cross an RS-485 bus, which wants its pause.
    ui->Edit4->setEnabled(serial || index == kRtuOverTcpItem);
    // The unit identifier is Modbus TCP's and takes the place of "Адрес", which
    // RTU frames carry; a modem dials only on the serial line.
    const bool modbusTcp = index == kModbusTcpItem;
    ui->UnitId_Label->setVisible(modbusTcp);
    ui->UnitId_Edit->setVisible(modbusTcp);
    ui->Label3->setVisible(!modbusTcp);
    ui->Edit1->setVisible(!modbusTcp);
    ui->ModemConnect_CheckBox->setEnabled(!modbusTcp && index != kRtuOverTcpItem);
}

void TForm2::Button1Click()
{
    setResult(ModalOk);
    const int type = radioGroupIndex();

    // A speed that is no number is refused before anything is stored or the
    // port is touched, so the line never ends up half applied.
    std::optional<std::int32_t> baudrate;
    if (type == 0) {
        baudrate = StrToInt(ui->ComboBox2->currentText());
        if (!baudrate) {
            ShowMessage(QStringLiteral("Ошибка ввода скорости обмена!"));
            setResult(ModalNone);
            return;
        }
    }

    state_.ComPortName = ui->ComboBox1->currentText();
    // The file keeps Type 1 for both kinds of TCP, so an older program still finds Ethernet there.
    state_.ConnectionSettings.Type = type == kRtuOverTcpItem ? 1 : type;
    state_.ConnectionSettings.RtuOverTcp = type == kRtuOverTcpItem;
    if (type == kSerialItem) {
        applySerial(*baudrate);
    } else {
        applyEthernet();
        if (type == kRtuOverTcpItem)
            applyRtuOverTcp();
        else
            applyUnitId();
    }

    if (result() != ModalNone) done(result());
}

void TForm2::applySerial(std::int32_t baudrate)
{
    ConnectionSettingsData& settings = state_.ConnectionSettings;
    LinkSession& link = state_.Link;
    settings.Modem = ui->ModemConnect_CheckBox->isChecked();

    const int chosenPort = ChosenItemIndex(*ui->ComboBox1);
    if (chosenPort == settings.SerialPort) {
        if (!link.serialOpen()) OpenSerialPort(link, state_.ComPortName);
    } else {
        link.closeSerial();
        OpenSerialPort(link, state_.ComPortName);
    }
    settings.SerialPort = chosenPort;

    // A port that did not open keeps the earlier line settings stored.
    if (link.serialOpen()) {
        settings.Baudrate = baudrate;
        settings.Bits = ChosenItemIndex(*ui->ComboBox3);
        settings.Parity = ChosenItemIndex(*ui->ComboBox4);
        settings.StopBits = ChosenItemIndex(*ui->ComboBox5);
        ConfigureSerialPort(link, settings.Baudrate, settings.Bits, settings.Parity, settings.StopBits);
    }

    settings.Delay = StrToInt(ui->Edit4->text()).value_or(100);

    if (const std::optional<std::int32_t> address = StrToInt(ui->Edit1->text())) {
        if (*address >= 1 && *address <= 255) settings.NetAddr = *address;
    } else {
        ShowMessage(QStringLiteral("Ошибка ввода адреса прибора!"));
        setResult(ModalNone);
    }

    // The dialer decides the outcome, whatever the address check said.
    if (ui->ModemConnect_CheckBox->isChecked()) setResult(dialer_.exec());
}

void TForm2::applyEthernet()
{
    ConnectionSettingsData& settings = state_.ConnectionSettings;
    const QString ipText = ui->Edit2->text();
    // A leading zero makes an octet octal; the operator sees the address really used before it is taken.
    const QString octalQuestion = OctalAddressQuestion(ipText);
    if (!octalQuestion.isEmpty() && !AskYesNo(octalQuestion)) {
        setResult(ModalNone);
        ui->Edit2->setFocus(Qt::OtherFocusReason);
        ui->Edit2->selectAll();
    } else if (ParseIpAddress(ipText, settings.IpOctets)) {
        settings.IP_Addr = ipText;
    } else {
        ShowMessage(QStringLiteral("Ошибка ввода IP-адреса!"));
        setResult(ModalNone);
    }

    if (const std::optional<std::int32_t> port = StrToInt(ui->Edit3->text())) {
        settings.EthernetPort = *port;
    } else {
        ShowMessage(QStringLiteral("Ошибка ввода номера порта!"));
        setResult(ModalNone);
    }
}

void TForm2::applyUnitId()
{
    const std::optional<std::int32_t> unitId = StrToInt(ui->UnitId_Edit->text());
    if (unitId && *unitId >= 0 && *unitId <= 255) {
        state_.ConnectionSettings.UnitId = *unitId;
        return;
    }
    ShowMessage(QStringLiteral("Ошибка ввода адреса (unit id)!"));
    setResult(ModalNone);
}

void TForm2::applyRtuOverTcp()
{
    ConnectionSettingsData& settings = state_.ConnectionSettings;
    // Unlike the serial line, an address out of range is refused: behind a
    // converter a wrong address is silence, hard to tell from a broken route.
    const std::optional<std::int32_t> address = StrToInt(ui->Edit1->text());
    if (address && *address >= 1 && *address <= 255) {
        settings.NetAddr = *address;
    } else {
        ShowMessage(QStringLiteral("Ошибка ввода адреса прибора!"));
        setResult(ModalNone);
    }
    settings.Delay = StrToInt(ui->Edit4->text()).value_or(100);
}

void TForm2::Button2Click()
{
    done(ModalCancel);
}

void TForm2::reject()
{
    done(ModalCancel);
}
