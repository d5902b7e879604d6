// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "instrument/OperatorTexts.h"

#include <QPalette>

// The values of an earlier connection. Whether the instrument now connected
// is the one they came from is known only once it is read, so from every new
// connection on they are shown greyed, with a mark after the box's title,
// until this connection reads them.

namespace {

std::size_t Slot(int box)
{
    return static_cast<std::size_t>(box);
}

void SetGreyed(QWidget* widget, bool greyed)
{
    if (!greyed) {
        // Back to what the widget inherits from the window.
        widget->setPalette(QPalette());
        return;
    }
    QPalette palette = widget->palette();
    const QColor grey = palette.color(QPalette::Disabled, QPalette::WindowText);
    palette.setColor(QPalette::Active, QPalette::WindowText, grey);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, grey);
    palette.setColor(QPalette::Active, QPalette::Text, grey);
    palette.setColor(QPalette::Inactive, QPalette::Text, grey);
    widget->setPalette(palette);
}

} // namespace

void TForm1::SetUpEarlierValues()
{
    boxTitles_ = { ui->GroupBox1->title(), ui->GroupBox8->title(), ui->GroupBox3->title(), ui->GroupBox9->title() };
    // The operator's own clock entry belongs to no instrument.
    for (QLineEdit* field : { ui->Hour_Edit, ui->Min_Edit, ui->Sec_Edit, ui->Day_Edit, ui->Month_Edit, ui->Year_Edit })
        connect(field, &QLineEdit::textEdited, this, &TForm1::MarkClockFieldsSet);
    connect(ui->DayOfWeek_ComboBox, &QComboBox::activated, this, &TForm1::MarkClockFieldsSet);
}

void TForm1::MarkValuesOfEarlierConnection()
{
    valuesRead_.fill(false);
    clockFieldsSet_ = false;
    for (const ValueBox box : { ValueBox::Data, ValueBox::Clock, ValueBox::CommParams, ValueBox::Config })
        if (valuesFromInstrument_[Slot(static_cast<int>(box))]) ShowValuesAsEarlier(box, true);
}

void TForm1::MarkValuesRead(ValueBox box)
{
    valuesRead_[Slot(static_cast<int>(box))] = true;
    valuesFromInstrument_[Slot(static_cast<int>(box))] = true;
    ShowValuesAsEarlier(box, false);
}

void TForm1::MarkClockFieldsSet()
{
    clockFieldsSet_ = true;
    valuesFromInstrument_[Slot(static_cast<int>(ValueBox::Clock))] = false;
    ShowValuesAsEarlier(ValueBox::Clock, false);
}

bool TForm1::ValuesReadThisConnection(ValueBox box) const
{
    return valuesRead_[Slot(static_cast<int>(box))];
}

void TForm1::ShowValuesAsEarlier(ValueBox box, bool earlier)
{
    QGroupBox* group = nullptr;
    std::vector<QWidget*> alsoGreyed;
    switch (box) {
    case ValueBox::Data:
        group = ui->GroupBox1;
        // The archive boxes' counts come with the current data.
        alsoGreyed = { ui->HourNum_Label, ui->HourNum_Edit, ui->DayNum_Label, ui->DayNum_Edit, ui->MonthNum_Label,
            ui->MonthNum_Edit };
        break;
    case ValueBox::Clock:
        group = ui->GroupBox8;
        break;
    case ValueBox::CommParams:
        group = ui->GroupBox3;
        break;
    case ValueBox::Config:
        group = ui->GroupBox9;
        break;
    }
    const QString& title = boxTitles_[Slot(static_cast<int>(box))];
    group->setTitle(earlier ? title + StaleValuesTitleMark() : title);
    group->setToolTip(earlier ? StaleValuesTip() : QString());
    SetGreyed(group, earlier);
    for (QWidget* widget : alsoGreyed) {
        SetGreyed(widget, earlier);
        widget->setToolTip(earlier ? StaleValuesTip() : QString());
    }
}
