// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppState.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QButtonGroup;
class TForm3;

namespace Ui {
class TForm2;
}

// The names of the machine's serial ports ("ttyUSB0", "COM3"), in the order the system reports them.
QStringList SystemSerialPortNames();

// The connection parameters dialog. Its apply step stores the operator's
// choices into the shared settings and, for the serial interface, opens and
// configures the port and runs the modem dialer when asked. Over TCP it takes
// the host and port, and either the unit identifier (Modbus TCP) or the
// address of the RTU frames sent through the socket (RTU over TCP).
//
// exec() returns ModalOk (1, QDialog::Accepted) when the apply step succeeded
// and, with the modem, the dialer connected; ModalCancel (2) for "Отмена", the
// title bar or Esc, and for a dialer that did not connect.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    using PortListSource = std::function<QStringList()>;

    TForm2(AppState& state, TForm3& dialer, QWidget* parent = nullptr, PortListSource portList = SystemSerialPortNames);
    ~TForm2() override;

    // The item of RadioGroup1 that stands for the settings' interface.
    static int InterfaceIndexOf(const ConnectionSettingsData& settings);

    // The chosen item of RadioGroup1: 0 serial port, 1 Ethernet (Modbus TCP), 2 RTU over TCP, -1 none.
    int radioGroupIndex() const;
    // Indexes beyond the list choose its last item, negative ones none;
    // RadioGroup1Click runs when the choice changes.
    void setRadioGroupIndex(int index);
    // Whether ModemConnect_CheckBox is ticked now; the connect and disconnect commands go by it.
    bool modemChecked() const;

    void reject() override;

protected:
    // The port list is read each time the dialog opens, not at start-up: an
    // adapter plugged in meanwhile is offered, and start-up lists nothing.
    void showEvent(QShowEvent* event) override;

public slots:
    void FormCreate();
    void FillPortList();
    void RadioGroup1Click();
    void Button1Click();
    void Button2Click();

private:
    void applySerial(std::int32_t baudrate);
    void applyEthernet();
    void applyUnitId();
    void applyRtuOverTcp();
    // Fills the list again, keeping the port chosen or typed before (the stored place on the first showing).
    void refreshPortList();
    void focusFirstField();

    std::unique_ptr<Ui::TForm2> ui;
    AppState& state_;
    TForm3& dialer_;
    PortListSource portList_;
    QButtonGroup* radioGroup_ = nullptr;
    bool portListFilled_ = false;
};
