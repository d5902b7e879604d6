// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "instrument/ConfigEntry.h"
#include "instrument/ConfigReportFile.h"
#include "instrument/InstrumentOperations.h"
#include "instrument/OperatorTexts.h"
#include "instrument/ShownFields.h"
#include "store/StoreThread.h"
#include "store/StoreTurn.h"
#include "ui/FieldAtFault.h"
#include "ui/LocaleDecimalPoint.h"
#include "ui/MessageBox.h"
#include "ui/WindowReport.h"

// The "Конфигурация" box: the measuring configuration and its report file.

Detached TForm1::ReadConf_ButtonClick()
{
    // Held to the end of the coroutine; an empty hold ends the click before anything is disabled.
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    const std::shared_ptr<StoreThread> store = store_; // held until the reading's writes are done
    const QPointer<TForm1> alive(this);
    // Null when there is no store turn; each store step below is guarded by it.
    const std::unique_ptr<StoreTurn> storeTurn = BeginStoreTurn(RunOperation::Config);
    SetPanelsEnabled(false);
    // The report may only be made from a configuration that was read whole.
    ui->Button11->setEnabled(false);
    if (storeTurn) {
        // With a store, the instrument is identified before the configuration is read; a failure
        // ends the store turn with that outcome and Button11 stays disabled.
        const OperationOutcome identified = co_await IdentifyForStore(*storeTurn);
        if (!identified.ok()) {
            SetPanelsEnabled(true);
            co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(identified));
            co_return;
        }
    }
    WindowReport report(*this);
    // A failed read leaves Button11 disabled even when an earlier read had enabled it.
    const ReadResult<ConfigReading> result = co_await ReadConfig(exchange(), report);
    if (result.ok()) {
        ShowConfig(*result.record);
        MarkValuesRead(ValueBox::Config);
        ui->Button11->setEnabled(true);
        // Kept with UTC time, while the clock reading keeps local time.
        if (storeTurn) storeTurn->keepConfig(*result.record, QDateTime::currentDateTimeUtc());
    }
    SetPanelsEnabled(true);
    // Ends with the reading's outcome, failed or not, once the panels are enabled again.
    if (storeTurn) co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(result.outcome));
}

Detached TForm1::WriteConf_ButtonClick()
{
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    // A refused entry has already shown its message and focused its field.
    if (!CheckConfigInput()) co_return;
    // Asked only when the configuration was not read during this connection; "No" sends nothing.
    if (!ValuesReadThisConnection(ValueBox::Config) && !AskYesNo(UnreadConfigWriteQuestion())) co_return;
    WindowReport report(*this);
    // Sends ConfigWriteData_, the record the input check fills, not ConfigData_, which holds what
    // was read.
    co_await WriteConfig(exchange(), report, ConfigWriteData_);
}

Detached TForm1::Button11Click()
{
    // Sends nothing, but waits its turn like every other button while an exchange runs.
    const OperationGate::Hold turn = co_await TakeTurn();
    // An empty hold ends the click without saving.
    if (!turn) co_return;
    // The report is made from the configuration and the instrument's time set by the last
    // ShowConfig, with the diameter as the combo box shows it now.
    const ConfigReportSaved saved
        = SaveConfigReport(startupDirectory(), ConfigData_, CurrentData_.CurTime, ui->ComboBox11->currentText());
    // Success is told in panel 1; a failure gets a message box.
    if (saved.ok())
        setPanelText(1, saved.statusText());
    else
        ShowMessage(saved.failureMessage());
}

void TForm1::ShowConfig(const ConfigReading& read)
{
    // The instrument's time from this reading goes into CurrentData_.CurTime, which Button11Click
    // later writes into the report.
    SetDateAndTime(CurrentData_.CurTime, read.clock);
    ConfigData_ = read.config;
    // Numbers are shown with the locale's decimal point, the same one CheckConfigInput parses them
    // with.
    const ConfigShown shown = ShowConfigFields(ConfigData_, LocaleDecimalPoint());
    ui->Edit4->setText(shown.serialNumber);
    ui->Edit5->setText(shown.conversionCoefficient);
    ui->Edit6->setText(shown.maxFlow);
    ui->ComboBox10->setCurrentIndex(shown.digitCountIndex);
    ui->ComboBox11->setCurrentIndex(shown.diameterIndex);
    ui->Edit8->setText(shown.frequencyCorrection);
    ui->Edit9->setText(shown.transitionFrequency);
    ui->Edit10->setText(shown.zeroOffsetVoltage);
    ui->ComboBox1->setCurrentIndex(shown.divisionIndex);
    ui->ComboBox6->setCurrentIndex(shown.channelIndex);
    ui->Edit11->setText(shown.minFrequency);
    ui->ComboBox7->setCurrentIndex(shown.captureCyclesIndex);
    ui->ComboBox8->setCurrentIndex(shown.probePulseIndex);
    ui->ComboBox9->setCurrentIndex(shown.sensitivityIndex);
    ui->ComboBox12->setCurrentIndex(shown.displayOffIndex);
    ui->Edit7->setText(shown.maxPressure);
}

bool TForm1::CheckConfigInput()
{
    ConfigEntry entry;
    entry.serialNumber = ui->Edit4->text();
    entry.diameterIndex = ui->ComboBox11->currentIndex();
    entry.conversionCoefficient = ui->Edit5->text();
    entry.maxFlow = ui->Edit6->text();
    entry.digitCountIndex = ui->ComboBox10->currentIndex();
    entry.frequencyCorrection = ui->Edit8->text();
    entry.transitionFrequency = ui->Edit9->text();
    entry.zeroOffsetVoltage = ui->Edit10->text();
    entry.divisionIndex = ui->ComboBox1->currentIndex();
    entry.channelIndex = ui->ComboBox6->currentIndex();
    entry.minFrequency = ui->Edit11->text();
    entry.captureCyclesIndex = ui->ComboBox7->currentIndex();
    entry.probePulseIndex = ui->ComboBox8->currentIndex();
    entry.sensitivityIndex = ui->ComboBox9->currentIndex();
    entry.displayOffIndex = ui->ComboBox12->currentIndex();
    entry.maxPressure = ui->Edit7->text();
    // Starts from the stored ConfigWriteData_, parsing with the locale's decimal point;
    // check.stored keeps each field accepted before a refusal.
    const EntryCheck<ConfigWriteData> check = ::CheckConfigInput(entry, ConfigWriteData_, LocaleDecimalPoint());
    // Fields accepted before a refusal stay stored.
    ConfigWriteData_ = check.stored;
    if (!check.accepted()) {
        ShowMessage(check.refusal);
        FocusFieldAtFault(*ui->centralwidget, check.field);
    }
    // False leaves the focus on the refused field, and WriteConf_ButtonClick sends nothing.
    return check.accepted();
}
