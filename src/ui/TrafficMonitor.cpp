// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrafficMonitor.h"

#include "link/LinkSession.h"
#include "ui/CellTextCut.h"
#include "ui/MessageBox.h"
#include "ui/TrafficMonitorJournal.h"
#include "ui_TrafficMonitor.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace {

// A cancelled dialog gives an empty path, which saveClicked takes as nothing to save.
QString askForJournalPath(QWidget* parent, const QString& suggestedPath)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить журнал"), suggestedPath,
        QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"));
}

QString suggestedJournalPath()
{
    // Named by the second of the click, so a new save proposes a new name rather than an earlier
    // journal's.
    return QDir::current().filePath(QStringLiteral("traffic-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".txt"));
}

} // namespace

TrafficMonitor::TrafficMonitor(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TrafficMonitor>())
    , chooseSavePath_(askForJournalPath)
{
    ui->setupUi(this);
    setWindowFlag(Qt::Window); // a window of its own beside the main one, even with a parent

    QTableView* table = ui->FrameTable;
    table->setModel(&model_);
    table->setItemDelegate(new CellTextCut(table));
    const QFontMetrics text(table->font());
    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Rows of one height, so a list of 10,000 needs no measuring.
    QHeaderView* rows = table->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Taken from the taller of the table font and the fixed font, with 4 pixels to spare, so a
    // cell in either font fits the one fixed row height.
    rows->setDefaultSectionSize(std::max(text.height(), fixed.height()) + 4);
    QHeaderView* columns = table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(false);
    // Measured on a sample time in the fixed font, plus a 16-pixel margin. The columns below are
    // measured on their header words in the table font instead.
    table->setColumnWidth(
        TrafficMonitorModel::TimeColumn, fixed.horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    table->setColumnWidth(TrafficMonitorModel::DirectionColumn, text.horizontalAdvance(QStringLiteral("Напр.")) + 16);
    table->setColumnWidth(TrafficMonitorModel::LinkColumn, text.horizontalAdvance(QStringLiteral("Интерфейс")) + 16);
    table->setColumnWidth(
        TrafficMonitorModel::RoundTripColumn, text.horizontalAdvance(QStringLiteral("Ответ, мс")) + 16);
    // Wide enough for a TCP header and its function, the longest meanings that come often.
    table->setColumnWidth(TrafficMonitorModel::MeaningColumn, text.averageCharWidth() * 116);

    // Single-shot and started by frameSeen only when idle, so a burst of frames within 100 ms
    // costs one updateView.
    viewUpdate_.setSingleShot(true);
    viewUpdate_.setInterval(kViewUpdateIntervalMs);
    connect(&viewUpdate_, &QTimer::timeout, this, &TrafficMonitor::updateView);
    connect(ui->PauseButton, &QPushButton::toggled, this, &TrafficMonitor::pauseToggled);
    connect(ui->ClearButton, &QPushButton::clicked, this, &TrafficMonitor::clearClicked);
    connect(ui->SaveButton, &QPushButton::clicked, this, &TrafficMonitor::saveClicked);
    connect(ui->OnlyErrorsCheckBox, &QCheckBox::toggled, this, [this](bool onlyErrors) {
        model_.setOnlyErrors(onlyErrors);
        // The filter changes which rows exist, so the view jumps to the newest row and the counts
        // are shown again.
        ui->FrameTable->scrollToBottom();
        showCounts();
    });
    showCounts();
}

TrafficMonitor::~TrafficMonitor()
{
    detach();
}

void TrafficMonitor::watch(LinkSession& session)
{
    detach();
    session_ = &session;
    // While hidden, listening waits for showEvent.
    if (isVisible()) attach();
}

void TrafficMonitor::attach()
{
    // Does nothing on a repeated show or when no session was given, so the observer is never
    // attached twice.
    if (attached_ || !session_) return;
    // Requests sent while nobody listened cannot time the replies that follow.
    sequence_.reset();
    session_->attachObserver(this);
    attached_ = true;
}

void TrafficMonitor::detach()
{
    if (!attached_) return;
    // session_ is a QPointer and becomes null once the session is destroyed; then there is nothing
    // to detach from.
    if (session_) session_->detachObserver(this);
    attached_ = false;
}

void TrafficMonitor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void TrafficMonitor::closeEvent(QCloseEvent* event)
{
    detach();
    QWidget::closeEvent(event);
}

void TrafficMonitor::frameSeen(const FrameRecord& frame)
{
    // The oldest held frame is dropped past kCapacity, so a long pause keeps only the newest
    // frames.
    held_.push_back(CapturedFrame::of(frame, sequence_.follow(frame)));
    if (held_.size() > TrafficMonitorModel::kCapacity) held_.pop_front();
    // The timer is not restarted when it is already running; restarting on every frame would
    // postpone the update for as long as traffic keeps coming.
    if (!viewUpdate_.isActive()) viewUpdate_.start();
}

bool TrafficMonitor::paused() const
{
    return ui->PauseButton->isChecked();
}

void TrafficMonitor::updateView()
{
    // While paused the frames stay held. The counts are still refreshed so the waiting number
    // grows.
    if (!paused() && !held_.empty()) {
        QScrollBar* bar = ui->FrameTable->verticalScrollBar();
        // Following means the view was scrolled to the bottom before the append, so it keeps
        // showing the newest rows.
        const bool following = bar->value() >= bar->maximum();
        const int top = bar->value();
        // Returns how many rows the append dropped from the top for capacity. Moving the scroll
        // value back by that many keeps the rows being read on screen, for example value 500 with
        // 30 dropped becomes 470.
        const int rowsDropped = model_.append(held_);
        if (following)
            ui->FrameTable->scrollToBottom();
        else
            bar->setValue(std::max(0, top - rowsDropped)); // the rows being read stay where they are
    }
    showCounts();
}

void TrafficMonitor::pauseToggled(bool paused)
{
    // Ending the pause shows the held frames at once instead of waiting for the next frame to
    // start the timer.
    if (!paused) updateView();
    showCounts();
}

void TrafficMonitor::clearClicked()
{
    // Held frames are cleared as well, so a paused backlog does not reappear. The saved-journal
    // status is cleared because the list no longer matches that file.
    held_.clear();
    model_.clear();
    ui->JournalLabel->clear();
    showCounts();
}

void TrafficMonitor::saveClicked()
{
    // Without a chooser, or on an empty answer, nothing is written.
    const QString path = chooseSavePath_ ? chooseSavePath_(this, suggestedJournalPath()) : QString();
    if (!path.isEmpty()) saveJournal(path);
}

bool TrafficMonitor::saveJournal(const QString& path)
{
    // Saves model_.lines(), so frames still held (paused, or waiting for the next update) are not
    // in the journal.
    const TrafficJournalError error = SaveTrafficJournal(path, model_.lines());
    if (error != TrafficJournalError::None) {
        // An earlier "saved" status is cleared so it cannot be read as the result of this failed
        // save.
        ui->JournalLabel->clear();
        ShowMessage(TrafficJournalFailureMessage(error, path));
        return false;
    }
    ui->JournalLabel->setText(TrafficJournalSavedStatus(path));
    return true;
}

void TrafficMonitor::showCounts()
{
    QString text = QStringLiteral("Кадров: ") + QString::number(model_.frameCount());
    // With only errors shown, the row count is the number of error frames, while frameCount covers
    // all frames.
    if (model_.onlyErrors()) text += QStringLiteral(", с ошибками: ") + QString::number(model_.rowCount());
    // The held number is shown only while paused; otherwise held frames appear within
    // kViewUpdateIntervalMs.
    if (paused()) text += QStringLiteral(", ожидают показа: ") + QString::number(held_.size());
    ui->CountLabel->setText(text);
}
