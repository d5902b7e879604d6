// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "instrument/CurrentDataTexts.h"
#include "instrument/InstrumentOperations.h"
#include "store/StoreThread.h"
#include "store/StoreTurn.h"
#include "ui/LocaleDecimalPoint.h"
#include "ui/WindowReport.h"

// The "Данные" box: the current-data read and what it shows.

Detached TForm1::Button1Click()
{
    // An empty hold means the turn was not granted, so the read never starts and nothing on the
    // window changes.
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    const std::shared_ptr<StoreThread> store = store_; // held until the reading's writes are done
    const QPointer<TForm1> alive(this);
    // BeginStoreTurn may return null, so each later use of storeTurn checks for it first.
    const std::unique_ptr<StoreTurn> storeTurn = BeginStoreTurn(RunOperation::Current);
    // The panels stay disabled only while the instrument is read; they come back on whatever the
    // outcome, before the wait for the store's end of turn.
    SetPanelsEnabled(false);
    WindowReport report(*this);
    const ReadResult<CurrentData> result = co_await ReadCurrentData(exchange(), report);
    if (result.ok()) {
        ShowCurrentData(*result.record);
        // Only a successful read identifies the store turn, stamped with the computer's UTC time
        // at the moment the data was shown.
        if (storeTurn) storeTurn->identify(*result.record, QDateTime::currentDateTimeUtc());
    }
    SetPanelsEnabled(true);
    // The read's outcome goes to the store turn's end, so a failed or refused read also closes the
    // turn it began.
    if (storeTurn) co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(result.outcome));
}

std::array<QLineEdit*, 3> TForm1::recordCountEdits() const
{
    return { ui->HourNum_Edit, ui->DayNum_Edit, ui->MonthNum_Edit };
}

void TForm1::SetUpRecordCountEdits()
{
    // Index 0 is hours, 1 days and 2 months, the order recordCountEdits returns and that
    // ShowCurrentData passes to ShowRecordCount.
    const std::array<QLineEdit*, 3> edits = recordCountEdits();
    for (std::size_t box = 0; box < edits.size(); ++box) {
        // textEdited comes from the operator's typing, pasting or undo only, never from setText.
        connect(edits[box], &QLineEdit::textEdited, this, [this, box] { recordCountEdited_[box] = true; });
    }
}

void TForm1::ShowRecordCount(std::size_t box, const QString& count, RecordCounts counts)
{
    // Example: the operator types 10 into DayNum_Edit, setting flag 1; a read with KeepEdited
    // leaves 10 there, while any other RecordCounts value writes the instrument's count and clears
    // the flag.
    if (counts == RecordCounts::KeepEdited && recordCountEdited_[box]) return;
    recordCountEdits()[box]->setText(count);
    recordCountEdited_[box] = false;
}

void TForm1::ShowCurrentData(const CurrentData& data, RecordCounts counts)
{
    // The record is kept before its texts are made, and the texts are built from the kept copy.
    CurrentData_ = data;
    const CurrentDataTexts texts = MakeCurrentDataTexts(CurrentData_, LocaleDecimalPoint());
    ui->Label1->setText(texts.flow);
    ui->Label2->setText(texts.forwardTotal);
    ui->Label3->setText(texts.reverseTotal);
    ui->Label4->setText(texts.workTime);
    ui->Label7->setText(texts.runTime);
    ui->Pressure_Label->setText(texts.pressure);
    ui->Label5->setText(texts.state);
    ui->Label6->setText(texts.serialNumber);
    ui->HourNum_Label->setText(texts.hourRecords);
    ui->DayNum_Label->setText(texts.dayRecords);
    ui->MonthNum_Label->setText(texts.monthRecords);
    ShowRecordCount(0, texts.hourCount, counts);
    ShowRecordCount(1, texts.dayCount, counts);
    ShowRecordCount(2, texts.monthCount, counts);
    ui->CurTime_Label->setText(texts.time);
    setInstrumentSerial(data.SerialNumber);
    // Marking the box read takes the earlier connection's grey and title mark off the data box.
    MarkValuesRead(ValueBox::Data);
    ui->Button2->setEnabled(texts.hourArchiveReadable);
    ui->Button3->setEnabled(texts.dayArchiveReadable);
    ui->Button4->setEnabled(texts.monthArchiveReadable);
    // The same three readability flags that enable Button2 to Button4 are kept here before
    // UpdateNewRecordsButtons runs.
    archiveReadable_ = { texts.hourArchiveReadable, texts.dayArchiveReadable, texts.monthArchiveReadable };
    UpdateNewRecordsButtons();
}
