#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "archive/ArchiveReader.h"
#include "ui/ArchiveProgress.h"
#include "ui/ArchiveWindowReport.h"
#include "ui/OperationScope.h"

#include <QProgressBar>
#include <QScopedValueRollback>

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
}

void TForm1::Button2Click()
{
    ReadArchiveOf(ArchiveKind::Hourly);
}

void TForm1::Button3Click()
{
    ReadArchiveOf(ArchiveKind::Daily);
}

void TForm1::Button4Click()
{
    ReadArchiveOf(ArchiveKind::Monthly);
}

void TForm1::ReadArchiveOf(ArchiveKind kind)
{
    // The reading's pauses and exchanges let clicks run; no other operation may
    // start an exchange of its own in between.
    OperationScope scope(state_.Exchange);
    if (!scope) return;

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

    const ArchiveReadRequest request { kind, count, numberEdit->text(),
        { CurrentData_.SerialNumber, CurrentData_.ForwardDecimals, CurrentData_.ReverseDecimals },
        state_.ConnectionSettings.Delay, startupDirectory() };
    ArchiveWindowReport report(
        *this, std::move(controls), state_.AbortRequested, state_.Link.waits(), *archiveProgress_);
    const QScopedValueRollback<bool> reading(archiveReading_, true);
    ReadArchive(exchange(), ArchiveStore_, request, report);
}
