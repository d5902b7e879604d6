#pragma once

#include "app/AppState.h"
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
    // dialer dials `number` as soon as it shows and is closed when that fails.
    void connectSerial(int portIndex = 0, bool modem = false, const QString& number = QString());
    void connectTcp(const QString& host, quint16 port);

    QAction* action(const char* name);
    QPushButton* button(const char* name);
    bool connectedMenu();
    bool disconnectedMenu();

private:
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TAboutBox> aboutBox;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm2> form2;
};

template <class T> T* Child(QObject& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}
