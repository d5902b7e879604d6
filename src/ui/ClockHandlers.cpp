// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "instrument/ClockEntry.h"
#include "instrument/ComputerClock.h"
#include "instrument/InstrumentOperations.h"
#include "instrument/ShownFields.h"
#include "store/StoreThread.h"
#include "store/StoreTurn.h"
#include "ui/FieldAtFault.h"
#include "ui/MessageBox.h"
#include "ui/WindowReport.h"

#include <QTimer>

// The "Установка времени и даты" box: reading and setting the instrument's clock.

Detached TForm1::ReadTime_ButtonClick()
{
    // The hold lasts to the end of the coroutine, so the gate stays taken across every co_await
    // below; an empty hold ends the click before anything is sent or disabled.
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    const std::shared_ptr<StoreThread> store = store_; // held until the reading's writes are done
    // Becomes null if the window is destroyed while the coroutine is suspended; it is handed to
    // each EndStoreTurn below rather than `this` alone.
    const QPointer<TForm1> alive(this);
    // Null when there is no store turn; every store step below is guarded by it, so without one
    // the clock is only read and shown.
    const std::unique_ptr<StoreTurn> storeTurn = BeginStoreTurn(RunOperation::Clock);
    SetPanelsEnabled(false);
    if (storeTurn) {
        // With a store, the instrument is identified before its clock is read; on failure the
        // panels come back, the store turn ends with that outcome and no clock is read.
        const OperationOutcome identified = co_await IdentifyForStore(*storeTurn);
        if (!identified.ok()) {
            SetPanelsEnabled(true);
            co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(identified));
            co_return;
        }
    }
    WindowReport report(*this);
    const ReadResult<ClockData> result = co_await ReadClock(exchange(), report);
    if (result.ok()) {
        // ShowClock also sets ClockData_, so a later write sends what the fields now show.
        ShowClock(*result.record);
        // Lets WriteTime_ButtonClick write without asking first.
        clockFieldsSet_ = true;
        MarkValuesRead(ValueBox::Clock);
        // The status text is rebuilt from what panel 1 already says plus the offset of the
        // instrument's clock from the computer's.
        setPanelText(1, ClockReadStatusText(panelText(1), ClockOffsetFromComputer(*result.record)));
        // Kept with the computer's local time, while the configuration reading keeps UTC.
        if (storeTurn) storeTurn->keepClock(*result.record, QDateTime::currentDateTime());
    }
    SetPanelsEnabled(true);
    // Ends with the reading's outcome, failed or not, after the panels are enabled again.
    if (storeTurn) co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(result.outcome));
}

Detached TForm1::WriteTime_ButtonClick()
{
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    // A refused entry has already shown its message and focused its field.
    if (!CheckClockInput()) co_return;
    // The fields' start-up values, or a clock of an earlier connection, are
    // never sent by one stray click; the computer's time still followed is set on purpose.
    const bool followingComputer
        = computerClockTimer_ && computerClockTimer_->isActive() && ClockFieldsShow(computerClockShown_);
    // A click with neither a read nor the followed computer time behind the fields is asked about
    // first; "No" sends nothing.
    if (!clockFieldsSet_ && !followingComputer && !AskYesNo(ClockWriteQuestion(ClockData_))) co_return;
    WindowReport report(*this);
    // Sends ClockData_ as CheckClockInput left it.
    co_await WriteClock(exchange(), report, ClockData_);
}

void TForm1::ShowClock(const ClockData& read)
{
    // ClockData_ takes the record returned by ShowClockFields, not `read` itself.
    const ClockShown shown = ShowClockFields(read);
    ClockData_ = shown.clock;
    ui->Hour_Edit->setText(shown.hour);
    ui->Min_Edit->setText(shown.minute);
    ui->Sec_Edit->setText(shown.second);
    ui->Day_Edit->setText(shown.day);
    ui->Month_Edit->setText(shown.month);
    ui->Year_Edit->setText(shown.year);
    ui->DayOfWeek_ComboBox->setCurrentIndex(shown.dayOfWeekIndex);
}

bool TForm1::CheckClockInput()
{
    ClockEntry entry;
    entry.hour = ui->Hour_Edit->text();
    entry.minute = ui->Min_Edit->text();
    entry.second = ui->Sec_Edit->text();
    entry.day = ui->Day_Edit->text();
    entry.month = ui->Month_Edit->text();
    entry.year = ui->Year_Edit->text();
    entry.dayOfWeekIndex = ui->DayOfWeek_ComboBox->currentIndex();
    // Starts from the stored ClockData_; check.stored holds it with each field accepted so far.
    const EntryCheck<ClockData> check = ::CheckClockInput(entry, ClockData_);
    // Fields accepted before a refusal stay stored.
    ClockData_ = check.stored;
    if (!check.accepted()) {
        ShowMessage(check.refusal);
        // The faulty field is looked up under the central widget and given the focus.
        FocusFieldAtFault(*ui->centralwidget, check.field);
    }
    return check.accepted();
}
