// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "instrument/ComputerClock.h"
#include "instrument/ShownFields.h"

#include <QTime>
#include <QTimer>

// "Время компьютера" in the clock box. The fields keep following the
// computer's clock, so that "Записать" pressed a while later still sets the
// time of that moment, to within a second; editing a field or reading the
// instrument's clock ends that.

void TForm1::ComputerTime_ButtonClick()
{
    StopFollowingComputerClock();
    FollowComputerClock();
    MarkClockFieldsSet();
}

void TForm1::FollowComputerClock()
{
    const ClockData now = ComputerClockRecord();
    ShowClock(now);
    computerClockShown_ = now;
    if (!computerClockTimer_) {
        computerClockTimer_ = new QTimer(this);
        computerClockTimer_->setSingleShot(true);
        connect(computerClockTimer_, &QTimer::timeout, this, [this] {
            // A field the operator changed, or a read, is never overwritten.
            if (ClockFieldsShow(computerClockShown_)) FollowComputerClock();
        });
        for (QLineEdit* field :
            { ui->Hour_Edit, ui->Min_Edit, ui->Sec_Edit, ui->Day_Edit, ui->Month_Edit, ui->Year_Edit })
            connect(field, &QLineEdit::textEdited, this, &TForm1::StopFollowingComputerClock);
        connect(ui->DayOfWeek_ComboBox, &QComboBox::activated, this, &TForm1::StopFollowingComputerClock);
    }
    // Just after the next whole second, when the shown one turns.
    computerClockTimer_->start(1000 - QTime::currentTime().msec() + 5);
}

void TForm1::StopFollowingComputerClock()
{
    if (computerClockTimer_) computerClockTimer_->stop();
}

bool TForm1::ClockFieldsShow(const ClockData& clock) const
{
    const ClockShown shown = ShowClockFields(clock);
    return ui->Hour_Edit->text() == shown.hour && ui->Min_Edit->text() == shown.minute
        && ui->Sec_Edit->text() == shown.second && ui->Day_Edit->text() == shown.day
        && ui->Month_Edit->text() == shown.month && ui->Year_Edit->text() == shown.year
        && ui->DayOfWeek_ComboBox->currentIndex() == shown.dayOfWeekIndex;
}
