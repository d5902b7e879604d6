// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/InstrumentLists.h"
#include "ui/Mirat_Modbus.h"
#include "ui_Mirat_Modbus.h"

// Fills each instrument combo box of the window from its matching InstrumentLists list, with box
// and list paired as rows of one table so that a further list takes one more row. Every box then
// gets index -1, so it shows no item until a read or the operator picks one.
void TForm1::FillInstrumentLists()
{
    using namespace InstrumentLists;
    const std::pair<QComboBox*, const QStringList&> lists[] = {
        { ui->DayOfWeek_ComboBox, DaysOfWeek() },
        { ui->ComboBox2, Speeds() },
        { ui->ComboBox3, DataBits() },
        { ui->ComboBox4, Parities() },
        { ui->ComboBox5, StopBits() },
        { ui->ComboBox13, Timeouts() },
        { ui->ComboBox10, DigitCounts() },
        { ui->ComboBox11, Diameters() },
        { ui->ComboBox1, Divisions() },
        { ui->ComboBox6, Channels() },
        { ui->ComboBox7, CaptureCycles() },
        { ui->ComboBox8, ProbePulses() },
        { ui->ComboBox9, Sensitivities() },
        { ui->ComboBox12, DisplayOff() },
    };
    for (const auto& [combo, items] : lists) {
        combo->addItems(items);
        combo->setCurrentIndex(-1); // nothing selected until a read fills it
    }
}
