// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "archive/ArchiveReader.h"
#include "archive/ArchiveReportFile.h"
#include "ui/ArchiveProgress.h"
#include "ui/ArchiveWindowReport.h"
#include "ui/MessageBox.h"

#include <QProgressBar>

#include <vector>

namespace {

constexpr int kProgressBarWidth = 170; // what the 800-pixel window leaves beside the three panels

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
    SetUpArchiveCharts();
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

    int count = 0;
    QLineEdit* numberEdit = nullptr;
    std::vector<QWidget*> controls; // disabled in this order, enabled again in the same
    switch (kind) {
    case ArchiveKind::Hourly:
        count = CurrentData_.HourRecordCount;
        numberEdit = ui->HourNum_Edit;
        controls = { ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox7, ui->Button2 };
        break;
    case ArchiveKind::Daily:
        count = CurrentData_.DayRecordCount;
        numberEdit = ui->DayNum_Edit;
        controls = { ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox6, ui->Button3 };
        break;
    case ArchiveKind::Monthly:
        count = CurrentData_.MonthRecordCount;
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
    const ArchiveReadOutcome read = co_await ReadArchive(exchange(), ArchiveStore_, request, report);

    // The report of the records read, as soon as there are two to make a line of.
    if (read.recordsRead < 2) co_return;
    lastArchiveReading_ = ArchiveReading { kind, read.startIndex, read.recordsRead };
    chartButton(kind)->setEnabled(true);
    const ArchiveReportResult saved = WriteArchiveReport(
        kind, ArchiveStore_, read.startIndex, read.recordsRead, reportSettings, startupDirectory());
    if (saved.saved())
        setPanelText(1, ArchiveReportSavedStatus(saved));
    else
        ShowMessage(ArchiveReportFailureMessage(saved));
}
