// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppState.h"
#include "common/OperationEnd.h"
#include "ui/About_Unit.h"
#include "ui/Config_Unit.h"
#include "ui/Connect.h"
#include "ui/Mirat_Modbus.h"

#include <QAction>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <memory>

// The program's four windows, created in their start-up order around one
// shared state, with the steps an operator takes to connect. The serial port
// list offers exactly the ports the test names.
class ProgramWindows {
public:
    ProgramWindows(AppState& state, const QString& startupDirectory, QStringList serialPorts);
    ~ProgramWindows();

    TForm1& main() { return *form1; }
    TForm2& dialog() { return *form2; }
    TForm3& dialer() { return *form3; }
    TAboutBox& about() { return *aboutBox; }

    // Through the connection dialog, as the operator does; with `modem` the
    // dialer dials `number` as soon as it shows. A dial that connects closes
    // the dialer itself; once one that does not has ended, the operator closes it.
    void connectSerial(int portIndex = 0, bool modem = false, const QString& number = QString());
    // Starts the connection; it is made (or fails) later, from the event loop.
    void connectTcp(const QString& host, quint16 port);

    // Clicks an operation's button and waits for the operation to end. False
    // when the button is missing or disabled, or the operation did not end in time.
    bool clickAndWait(const char* name);
    // Waits for the operation under way (a reading, a hang-up) to end.
    bool operationEnds(int timeoutMs = 20000) { return OperationEnds(state_.Link, timeoutMs); }

    QAction* action(const char* name);
    QPushButton* button(const char* name);
    bool connectedMenu();
    bool disconnectedMenu();

private:
    AppState& state_;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TAboutBox> aboutBox;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm2> form2;
};

template <class T> T* Child(QObject& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}
