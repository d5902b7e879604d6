// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ProgramWindows.h"

#include "common/ModalDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

// form3 is built before form2, which takes it by reference. The serial-port lambda hands back its
// own copy of the test's list on each call.
ProgramWindows::ProgramWindows(AppState& state, const QString& startupDirectory, QStringList serialPorts)
    : state_(state)
    , form1(std::make_unique<TForm1>(state, startupDirectory))
    , aboutBox(std::make_unique<TAboutBox>(form1.get()))
    , form3(std::make_unique<TForm3>(state, form1.get()))
    , form2(std::make_unique<TForm2>(state, *form3, form1.get(), [serialPorts] { return serialPorts; }))
{
    // Runs only once all four windows exist.
    form1->attachWindows(aboutBox.get(), form3.get(), form2.get());
    form1->show();
}

ProgramWindows::~ProgramWindows()
{
    // Reverse of construction: form2, which refers to form3, goes first, and form1, handed to the
    // others, goes last.
    form2.reset();
    form3.reset();
    aboutBox.reset();
    form1.reset();
}

void ProgramWindows::connectSerial(int portIndex, bool modem, const QString& number)
{
    // Queued before ConnectClick, so it acts from inside the dialog's own modal run, once the
    // dialog is visible.
    WhenShown(form2.get(), [this, portIndex, modem] {
        form2->setRadioGroupIndex(0);
        Child<QComboBox>(*form2, "ComboBox1")->setCurrentIndex(portIndex);
        Child<QCheckBox>(*form2, "ModemConnect_CheckBox")->setChecked(modem);
        Child<QPushButton>(*form2, "Button1")->click();
    });
    // For a modem, the number is typed in advance, and the dialer is clicked once it appears.
    if (modem) {
        Child<QComboBox>(*form3, "TelNum_ComboBox")->setEditText(number);
        WhenShown(form3.get(), [this] {
            Child<QPushButton>(*form3, "Connect_Button")->click();
            // The click only starts the dial; the modem answers later, while the dialer shows.
            WhenTrue(
                form3.get(), [this] { return !state_.Link.dialing() || !form3->isVisible(); },
                [this] {
                    if (form3->isVisible()) form3->close();
                });
        });
    }
    // This may block in the dialog's exec(), and the timers queued above act from inside it.
    form1->ConnectClick();
}

void ProgramWindows::connectTcp(const QString& host, quint16 port)
{
    WhenShown(form2.get(), [this, host, port] {
        form2->setRadioGroupIndex(1);
        Child<QLineEdit>(*form2, "Edit2")->setText(host);
        Child<QLineEdit>(*form2, "Edit3")->setText(QString::number(port));
        Child<QPushButton>(*form2, "Button1")->click();
    });
    form1->ConnectClick();
}

bool ProgramWindows::clickAndWait(const char* name)
{
    QPushButton* target = button(name);
    // A missing or disabled button fails at once, with no click.
    if (!target || !target->isEnabled()) return false;
    target->click();
    return operationEnds();
}

QAction* ProgramWindows::action(const char* name)
{
    return Child<QAction>(*form1, name);
}

QPushButton* ProgramWindows::button(const char* name)
{
    return Child<QPushButton>(*form1, name);
}

bool ProgramWindows::connectedMenu()
{
    // Only Connect hidden and Disconnect shown counts. Both or neither visible makes both checks
    // false.
    return !action("Connect")->isVisible() && action("Disconnect")->isVisible();
}

bool ProgramWindows::disconnectedMenu()
{
    return action("Connect")->isVisible() && !action("Disconnect")->isVisible();
}
