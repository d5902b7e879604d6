// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "ui/StatusPanel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

// What the main window does for daily use beyond the operations themselves:
// its title, the keyboard, fields that show where their numbers start, the
// status panels' widths and the reports folder's menu items.

namespace {

const QString kProgramTitle = QStringLiteral("МИРАТ ModBus");

constexpr int kConnectionPanelWidth = 250;

// The widest texts the exchange panel shows: the serial exchange's steps with
// the largest byte count a frame holds, the TCP reply count and the Modbus TCP
// header checks.
QStringList ExchangePanelTexts()
{
    return { QStringLiteral("Передача запроса"), QStringLiteral("Ожидание ответа"), QStringLiteral("Принято 256 байт"),
        QStringLiteral("Получено байт: 99999"), QStringLiteral("Неправильный идентификатор пакета!"),
        QStringLiteral("Неправильный идентификатор протокола!"),
        QStringLiteral("Неправильный идентификатор устройства!"), QStringLiteral("Неправильная длина пакета!") };
}

} // namespace

void TForm1::SetUpStatusPanels()
{
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new StatusPanel(this);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    }
    // Panel 0 keeps its width; panel 2 is as wide as its longest text; panel 1
    // takes the rest, and gives room to the archive progress bar while it shows.
    FitConnectionPanel();
    panels_[2]->setFixedWidth(PanelWidthFor(panels_[2]->font(), ExchangePanelTexts()));
    ui->StatusBar1->addWidget(panels_[0]);
    ui->StatusBar1->addWidget(panels_[1], 1);
    ui->StatusBar1->addWidget(panels_[2]);
}

void TForm1::FitConnectionPanel()
{
    // The connection's host, port and address must stay readable: a longer text
    // widens the panel at the cost of the operation panel, which keeps a third of the window.
    const int operationPanelKeeps = width() / 3;
    const int most = std::max(kConnectionPanelWidth, width() - panels_[2]->width() - operationPanelKeeps);
    const int wanted = PanelWidthFor(panels_[0]->font(), { panels_[0]->text() });
    panels_[0]->setFixedWidth(std::clamp(wanted, kConnectionPanelWidth, most));
}

void TForm1::SetUpDailyUse()
{
    UpdateTitle();

    // Enter presses the focused button, as Space does; in a main window Qt leaves that to dialogs.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);

    // A long number shows its beginning: "0.0120000001043081" reads "0.01200…", not "…20000001043081".
    // While the operator types in a field, its cursor stays where it is.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        connect(edit, &QLineEdit::textChanged, edit, [edit] {
            if (!edit->hasFocus()) edit->setCursorPosition(0);
        });
        edit->setCursorPosition(0);
    }

    connect(ui->ComputerTime_Button, &QPushButton::clicked, this, &TForm1::ComputerTime_ButtonClick);
    connect(ui->OpenReports1, &QAction::triggered, this, &TForm1::OpenReportsFolderClick);
    connect(ui->ReportsFolder1, &QAction::triggered, this, &TForm1::ReportsFolderClick);
}

void TForm1::UpdateTitle()
{
    setWindowTitle(instrumentSerial_ >= 0
            ? kProgramTitle + QStringLiteral(" — зав. номер ") + QString::number(instrumentSerial_)
            : kProgramTitle);
}

void TForm1::setInstrumentSerial(int serialNumber)
{
    instrumentSerial_ = serialNumber;
    UpdateTitle();
}

void TForm1::clearInstrumentSerial()
{
    setInstrumentSerial(-1);
}

int TForm1::pollPeriodSeconds() const
{
    return ui->PollPeriod_SpinBox->value();
}
