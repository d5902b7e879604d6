// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "archive/ArchiveReader.h"
#include "archive/ArchiveReportFile.h"
#include "store/ArchiveReplyTap.h"
#include "store/StoreThread.h"
#include "store/StoreTurn.h"
#include "store/StoredArchiveWalk.h"
#include "ui/ArchiveProgress.h"
#include "ui/ArchiveWindowReport.h"
#include "ui/MessageBox.h"

#include <QProgressBar>

#include <bit>

#include <vector>

namespace {

constexpr int kProgressBarWidth = 170; // what the 800-pixel window leaves beside the three panels

// Field by field, the pressure by its bits: a NaN the instrument sent is the same NaN.
bool SameRecord(const ArchiveRecord& a, const ArchiveRecord& b)
{
    ArchiveRecord left = a;
    ArchiveRecord right = b;
    const bool samePressure = std::bit_cast<std::uint32_t>(a.Pressure) == std::bit_cast<std::uint32_t>(b.Pressure);
    left.Pressure = right.Pressure = 0;
    return samePressure && left == right;
}

} // namespace

void TForm1::SetUpArchives()
{
    // Beside the exchange's own panel: how many of the wanted records are in.
    ArchiveProgressBar = new QProgressBar(this);
    ArchiveProgressBar->setObjectName(QStringLiteral("ArchiveProgressBar"));
    ArchiveProgressBar->setFixedWidth(kProgressBarWidth);
    ArchiveProgressBar->setTextVisible(true);
    ArchiveProgressBar->reset();
    ArchiveProgressBar->setVisible(false);
    ui->StatusBar1->addWidget(ArchiveProgressBar);
    archiveProgress_ = std::make_unique<ArchiveProgress>(*ArchiveProgressBar);

    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(ui->HourNew_Button, &QPushButton::clicked, this, &TForm1::HourNew_ButtonClick);
    connect(ui->DayNew_Button, &QPushButton::clicked, this, &TForm1::DayNew_ButtonClick);
    connect(ui->MonthNew_Button, &QPushButton::clicked, this, &TForm1::MonthNew_ButtonClick);
    UpdateNewRecordsButtons();
    SetUpArchiveCharts();
}

int TForm1::ArchiveRecordCountOf(ArchiveKind kind) const
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return CurrentData_.HourRecordCount;
    case ArchiveKind::Daily:
        return CurrentData_.DayRecordCount;
    case ArchiveKind::Monthly:
        return CurrentData_.MonthRecordCount;
    }
    return 0;
}

void TForm1::ShowArchiveRecordsRead(
    ArchiveKind kind, int startIndex, int recordsRead, const ArchiveReportSettings& settings)
{
    lastArchiveReading_ = ArchiveReading { kind, startIndex, recordsRead };
    chartButton(kind)->setEnabled(true);
    const ArchiveReportResult saved
        = WriteArchiveReport(kind, ArchiveStore_, startIndex, recordsRead, settings, startupDirectory());
    if (saved.saved())
        setPanelText(1, ArchiveReportSavedStatus(saved));
    else
        ShowMessage(ArchiveReportFailureMessage(saved));
}

Detached TForm1::Button2Click()
{
    return ReadArchiveOf(ArchiveKind::Hourly);
}

Detached TForm1::Button3Click()
{
    return ReadArchiveOf(ArchiveKind::Daily);
}

Detached TForm1::Button4Click()
{
    return ReadArchiveOf(ArchiveKind::Monthly);
}

Detached TForm1::ReadArchiveOf(ArchiveKind kind)
{
    // The reading's pauses and exchanges let clicks run; no other operation may
    // start an exchange of its own in between.
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    const std::shared_ptr<StoreThread> store = store_; // held until the reading's writes are done
    const std::unique_ptr<StoreTurn> storeTurn = BeginStoreTurn(RunOperation::Archive, kind);
    const QPointer<TForm1> alive(this);
    if (storeTurn) {
        const OperationOutcome identified = co_await IdentifyForStore(*storeTurn);
        if (!identified.ok()) {
            co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(identified));
            co_return;
        }
    }

    const int count = ArchiveRecordCountOf(kind);
    QLineEdit* numberEdit = nullptr;
    std::vector<QWidget*> controls; // disabled in this order, enabled again in the same
    switch (kind) {
    case ArchiveKind::Hourly:
        numberEdit = ui->HourNum_Edit;
        controls = { ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox7, ui->Button2 };
        break;
    case ArchiveKind::Daily:
        numberEdit = ui->DayNum_Edit;
        controls = { ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox6, ui->Button3 };
        break;
    case ArchiveKind::Monthly:
        numberEdit = ui->MonthNum_Edit;
        controls = { ui->GroupBox1, ui->GroupBox6, ui->GroupBox3, ui->GroupBox7, ui->Button4 };
        break;
    }

    const ArchiveReadRequest request { kind, count, numberEdit->text(), state_.ConnectionSettings.Delay };
    // The report takes its serial number and decimals from the current data the reading started with.
    const ArchiveReportSettings reportSettings { CurrentData_.SerialNumber, CurrentData_.ForwardDecimals,
        CurrentData_.ReverseDecimals };
    // The store is overwritten from here: the records an earlier chart button stood for go.
    lastArchiveReading_.reset();
    for (QPushButton* chart : { ui->HourChart_Button, ui->DayChart_Button, ui->MonthChart_Button })
        chart->setEnabled(false);
    ArchiveWindowReport report(*this, std::move(controls), state_.AbortRequested, *archiveProgress_);
    // The store keeps the records as the instrument sent them: the replies are tapped on the way.
    ArchiveReplyTap tap(exchange(), kind);
    const ArchiveReadOutcome read = co_await ReadArchive(tap, ArchiveStore_, request, report);

    // The report of the records read, as soon as there are two to make a line of.
    if (read.recordsRead >= 2) ShowArchiveRecordsRead(kind, read.startIndex, read.recordsRead, reportSettings);
    if (!storeTurn) co_return;

    // What was read is stored whatever the end of the reading, as mirat-read --db --full stores it.
    OperationOutcome ended = read.failure;
    if (read.end == ArchiveReadEnd::Aborted || read.end == ArchiveReadEnd::NotANumber)
        ended.exchangeError = ExchangeError::Interrupted;
    std::vector<ArchiveRecordBytes> records;
    for (int index = read.startIndex; index < read.startIndex + read.recordsRead; ++index) {
        const std::optional<ArchiveRecordBytes> bytes = tap.recordAt(index);
        // Only the very reply the reading took: a record of another reply is no record of this one.
        const ArchiveRecord* taken = ArchiveStore_.at(index);
        if (!bytes || !taken || !SameRecord(DecodeArchiveRecord(*bytes), *taken)) break;
        records.push_back(*bytes);
    }
    const bool whole = read.end == ArchiveReadEnd::Completed && int(records.size()) == read.recordsRead;
    if (!records.empty()) {
        co_await StoreArchiveRun(*storeTurn, kind, std::move(records), whole, reportSettings.forwardDecimals,
            reportSettings.reverseDecimals);
    }
    co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(ended, read.recordsRead));
}
