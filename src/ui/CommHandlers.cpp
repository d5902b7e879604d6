// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "instrument/CommParamsEntry.h"
#include "instrument/InstrumentOperations.h"
#include "instrument/OperatorTexts.h"
#include "instrument/ShownFields.h"
#include "text/IpAddressText.h"
#include "ui/FieldAtFault.h"
#include "ui/MessageBox.h"
#include "ui/WindowReport.h"

// The "Параметры коммуникации" box: the instrument's own RS-485 and TCP/IP
// settings. Neither exchange disables the other boxes.

Detached TForm1::Button5Click()
{
    // Held to the end of the coroutine; an empty hold ends the click with nothing sent.
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    WindowReport report(*this);
    // Unlike the clock and configuration readings, this one keeps nothing in the store and takes
    // no store turn.
    const ReadResult<CommParams> result = co_await ReadCommParams(exchange(), report);
    if (result.ok()) {
        ShowCommParams(*result.record);
        // After this, Button6Click no longer asks before writing, for the rest of the connection.
        MarkValuesRead(ValueBox::CommParams);
    }
}

Detached TForm1::Button6Click()
{
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    // The octal question is asked only about an address whose fields were already accepted.
    if (!CheckCommParamsInput()) co_return;
    // A leading zero makes an octet octal: the operator sees the address the instrument will take.
    const QString octalQuestion = OctalAddressQuestion(ui->Edit1->text());
    // Declining puts the focus back on the address field and sends nothing.
    if (!octalQuestion.isEmpty() && !AskYesNo(octalQuestion)) {
        ui->Edit1->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // Asked only when the parameters were not read during this connection; "No" sends nothing.
    if (!ValuesReadThisConnection(ValueBox::CommParams) && !AskYesNo(UnreadCommParamsWriteQuestion())) co_return;
    WindowReport report(*this);
    // Sends CommParams_ as CheckCommParamsInput left it.
    co_await WriteCommParams(exchange(), report, CommParams_);
}

void TForm1::ShowCommParams(const CommParams& read)
{
    // Replaced whole before the fields are derived from it, so the stored record and the fields
    // agree.
    CommParams_ = read;
    const CommParamsShown shown = ShowCommParamsFields(CommParams_);
    ui->Edit3->setText(shown.networkNumber);
    ui->Edit2->setText(shown.tcpPort);
    ui->Edit1->setText(shown.ipAddress);
    ui->ComboBox2->setCurrentIndex(shown.speedIndex);
    ui->ComboBox3->setCurrentIndex(shown.dataBitsIndex);
    ui->ComboBox4->setCurrentIndex(shown.parityIndex);
    ui->ComboBox5->setCurrentIndex(shown.stopBitsIndex);
    ui->ComboBox13->setCurrentIndex(shown.timeoutIndex);
}

bool TForm1::CheckCommParamsInput()
{
    CommParamsEntry entry;
    entry.networkNumber = ui->Edit3->text();
    entry.speedIndex = ui->ComboBox2->currentIndex();
    entry.dataBitsIndex = ui->ComboBox3->currentIndex();
    entry.parityIndex = ui->ComboBox4->currentIndex();
    entry.stopBitsIndex = ui->ComboBox5->currentIndex();
    entry.tcpPort = ui->Edit2->text();
    entry.ipAddress = ui->Edit1->text();
    entry.timeoutIndex = ui->ComboBox13->currentIndex();
    // Starts from the current CommParams_; a refusal still leaves the fields accepted so far in
    // check.stored.
    const EntryCheck<CommParams> check = ::CheckCommParamsInput(entry, CommParams_);
    // Fields accepted before a refusal stay stored.
    CommParams_ = check.stored;
    if (!check.accepted()) {
        ShowMessage(check.refusal);
        FocusFieldAtFault(*ui->centralwidget, check.field);
    }
    return check.accepted();
}
