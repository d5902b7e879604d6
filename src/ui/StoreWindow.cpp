// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StoreWindow.h"

#include "archive/ArchiveChartSeries.h"
#include "store/StoreThread.h"
#include "text/FileReplace.h"
#include "ui/ArchiveChart.h"
#include "ui/MessageBox.h"
#include "ui/StoreWindowTexts.h"
#include "ui_StoreWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>

#include <algorithm>

namespace {

// The dates typed into a date field are read once the typing has rested this long.
constexpr int kPeriodSettleMs = 400;

// The report filter is preselected. A cancelled dialog returns nullopt, so nothing is exported.
std::optional<StoreWindow::ExportTarget> AskForExportFile(QWidget* parent, const QString& suggestedPath)
{
    const QString report = StoreWindowTexts::ReportFilter();
    const QString csv = StoreWindowTexts::CsvFilter();
    QString chosenFilter = report;
    const QString path = QFileDialog::getSaveFileName(parent, StoreWindowTexts::ExportDialogTitle(), suggestedPath,
        report + QStringLiteral(";;") + csv, &chosenFilter);
    if (path.isEmpty()) return std::nullopt;
    // CSV is chosen either by its filter or by a ".csv" name. For example, "a.CSV" saved under the
    // report filter is still written as CSV.
    const bool asCsv = chosenFilter == csv || path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    return StoreWindow::ExportTarget { path, asCsv ? ExportFormat::Csv : ExportFormat::Report };
}

// A store replaced or dropped closes after the work given it, and is let go
// of from the event loop, so a long job never holds up this thread.
Detached CloseInTurn(std::unique_ptr<StoreThread> store)
{
    // The store is owned by the coroutine's frame until close() completes. The caller's pointer is
    // already empty by then.
    co_await store->close();
}

// Passed to each ask as its fallback answer, reporting the store named by the window's location
// text as failed.
StoreError GoneError(const QString& locationText)
{
    StoreError gone;
    gone.problem = StoreProblem::Failed;
    gone.store = locationText;
    gone.detail = StoreWindowTexts::StoreGone();
    return gone;
}

QDate DateOf(const ArchiveRecordTime& time)
{
    // A day of 0 becomes the 1st, so the date stays valid for a record that carries only a month.
    return QDate(time.year, time.month, std::max(time.day, 1));
}

// Column widths from the texts they will hold, so 500 rows need no measuring.
void FitColumns(QTableView& table, const std::vector<QStringList>& samples)
{
    // Headers are measured in the header's font, cells in the table's font. Each width is the
    // widest of the header lines and the samples, plus 18 px.
    const QFontMetrics text(table.font());
    const QFontMetrics header(table.horizontalHeader()->font());
    QAbstractItemModel* model = table.model();
    for (int column = 0; column < model->columnCount(); ++column) {
        int width = 0;
        for (const QString& line : model->headerData(column, Qt::Horizontal).toString().split(u'\n'))
            width = std::max(width, header.horizontalAdvance(line));
        for (const QStringList& sample : samples)
            if (column < sample.size()) width = std::max(width, text.horizontalAdvance(sample[column]));
        table.setColumnWidth(column, width + 18);
    }
}

} // namespace

StoreWindow::StoreWindow(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::StoreWindow>())
    , chooseExport_(AskForExportFile)
{
    ui->setupUi(this);
    setWindowFlag(Qt::Window); // a window of its own beside the main one, even with a parent
    setWindowTitle(StoreWindowTexts::WindowTitle({}));

    filter_.setSourceModel(&metersModel_);
    QTableView* meters = ui->Meters_Table;
    meters->setModel(&filter_);
    // The list starts sorted by name, ascending.
    meters->sortByColumn(StoreMetersModel::NameColumn, Qt::AscendingOrder);
    for (QTableView* table : { ui->Meters_Table, ui->Records_Table }) {
        // Rows of one height, so a long list needs no measuring.
        QHeaderView* rows = table->verticalHeader();
        rows->setSectionResizeMode(QHeaderView::Fixed);
        // A fixed height of the font's line plus 6 px for every row.
        rows->setDefaultSectionSize(table->fontMetrics().height() + 6);
        table->horizontalHeader()->setHighlightSections(false);
    }
    // A single made-up row of wide texts stands in for the data, so widths are fixed before any
    // meter arrives.
    FitColumns(*meters,
        { { QStringLiteral("Узел учёта №000"), QStringLiteral("65535"), QStringLiteral("00.00.0000 00:00"),
            QStringLiteral("000 дн 00 ч"), QStringLiteral("опаздывает"), QStringLiteral("00.00.0000 00:00"),
            QStringLiteral("000000"), QStringLiteral("00.00.0000"), QStringLiteral("000000"), QStringLiteral("00.0000"),
            QStringLiteral("000000") } });
    ui->Records_Table->setModel(&recordsModel_);

    // No stretching, so the widths FitColumns sets stay as they are.
    ui->Records_Table->horizontalHeader()->setStretchLastSection(false);
    // An empty chart goes in first, so each later showChart replaces a widget already in the
    // layout.
    showChart(nullptr);
    ui->Main_Splitter->setStretchFactor(0, 2);
    ui->Main_Splitter->setStretchFactor(1, 3);

    // Each date change restarts this single-shot timer. A run of edits therefore ends in one read,
    // 400 ms after the last edit.
    periodSettled_.setSingleShot(true);
    periodSettled_.setInterval(kPeriodSettleMs);
    connect(&periodSettled_, &QTimer::timeout, this, [this] { loadRecords(); });
    // A fixed string, not a pattern, so characters like '.' or '*' match themselves.
    connect(ui->Filter_Edit, &QLineEdit::textChanged, &filter_, &QSortFilterProxyModel::setFilterFixedString);
    connect(ui->Filter_Edit, &QLineEdit::returnPressed, this, &StoreWindow::filterReturn);
    connect(ui->Refresh_Button, &QPushButton::clicked, this, &StoreWindow::refresh);
    connect(ui->Export_Button, &QPushButton::clicked, this, &StoreWindow::exportClicked);
    connect(meters->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &StoreWindow::meterSelected);
    connect(ui->Kind_ComboBox, &QComboBox::currentIndexChanged, this, &StoreWindow::kindChosen);
    connect(ui->From_DateEdit, &QDateEdit::dateChanged, this, &StoreWindow::periodEdited);
    connect(ui->To_DateEdit, &QDateEdit::dateChanged, this, &StoreWindow::periodEdited);
    // Enter reads the period at once, without waiting for the typing to rest.
    for (QWidget* field : { static_cast<QWidget*>(ui->Kind_ComboBox), static_cast<QWidget*>(ui->From_DateEdit),
             static_cast<QWidget*>(ui->To_DateEdit), static_cast<QWidget*>(ui->Meters_Table) })
        field->installEventFilter(this);

    // Until a meter is selected, its panel stays disabled and only the message shows.
    ui->Meter_Panel->setEnabled(false);
    showMessage(StoreWindowTexts::NoStoreChosen());
    showBrowsing(false);
}

StoreWindow::~StoreWindow() = default;

void StoreWindow::setStoreLocation(const QString& text)
{
    // The first call opens even with an empty text. Later calls reopen only when the text differs.
    if (locationSet_ && text == locationText_) return;
    locationSet_ = true;
    locationText_ = text;
    openStore();
}

void StoreWindow::setStoreOptions(const StoreOptions& options)
{
    options_ = options;
}

void StoreWindow::refresh()
{
    // opening_ keeps a second open from starting while one is still on its way.
    if (!locationSet_ || opening_) return;
    if (!store_) {
        // Refused before: the operator may have mended the store since.
        openStore();
        return;
    }
    // metersAsked_ stays true while the list or its count is awaited, so refreshes do not stack up
    // requests.
    if (!metersAsked_) loadMeters();
}

void StoreWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows the program makes, not spontaneous ones from the window system, trigger a
    // refresh.
    if (!event->spontaneous()) refresh();
}

bool StoreWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the meters list moves focus to the current records tab, and on the first
            // tab to the records table. Elsewhere it reads the period at once. Returning true
            // keeps the key from the field itself.
            if (watched == ui->Meters_Table) {
                ui->Records_Tabs->currentWidget()->setFocus();
                if (ui->Records_Tabs->currentIndex() == 0) ui->Records_Table->setFocus();
            } else {
                loadRecords();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StoreWindow::showMessage(const QString& text)
{
    ui->Message_Label->setText(text);
}

// Without a store to look in, the window holds its message alone.
void StoreWindow::showBrowsing(bool browsing)
{
    ui->Main_Splitter->setVisible(browsing);
    ui->Filter_Label->setVisible(browsing);
    ui->Filter_Edit->setVisible(browsing);
}

QString StoreWindow::message() const
{
    return ui->Message_Label->text();
}

void StoreWindow::retireStore()
{
    // Both generations are raised, so any answer still on its way from the old store is dropped on
    // arrival. The flags are cleared so the new store can be asked.
    ++storeGeneration_;
    ++recordsGeneration_;
    metersAsked_ = false;
    opening_ = false;
    // store_ is emptied at once, so later calls see no store while the old one closes.
    if (store_) CloseInTurn(std::move(store_));
}

Detached StoreWindow::openStore()
{
    retireStore();
    metersModel_.clear();
    clearRecords({});
    ui->Store_Label->clear();
    setWindowTitle(StoreWindowTexts::WindowTitle({}));
    // With no store, metersShown is still emitted, so anyone waiting on the list hears that it is
    // over.
    if (locationText_.trimmed().isEmpty()) {
        showMessage(StoreWindowTexts::NoStoreChosen());
        showBrowsing(false);
        emit metersShown();
        co_return;
    }
    const auto parsed = ParseStoreLocation(locationText_);
    if (const auto* error = std::get_if<StoreError>(&parsed)) {
        showMessage(StoreErrorText(*error));
        showBrowsing(false);
        emit metersShown();
        co_return;
    }
    showBrowsing(true);
    const StoreLocation location = std::get<StoreLocation>(parsed);
    const QString name = location.displayName();
    ui->Store_Label->setText(StoreWindowTexts::StoreShown(name));
    setWindowTitle(StoreWindowTexts::WindowTitle(name));
    showMessage(StoreWindowTexts::Opening(name));

    // The window always opens the store read-only, whatever the options say.
    StoreOptions options = options_;
    options.readOnly = true;
    const quint64 generation = storeGeneration_;
    const QPointer<StoreWindow> self(this);
    opening_ = true;
    // pendingAnswers_ counts the answers being awaited. Each await raises it, and it is lowered
    // again only if the window still exists.
    ++pendingAnswers_;
    StoreThread::Opened opened = co_await StoreThread::Open(location, options);
    // The window may be destroyed during the wait. When it is, no member is touched.
    if (!self) co_return;
    --pendingAnswers_;
    if (generation != storeGeneration_) co_return; // another store was chosen meanwhile
    opening_ = false;
    if (const auto* error = std::get_if<StoreError>(&opened)) {
        showMessage(StoreErrorText(*error));
        showBrowsing(false);
        emit metersShown();
        co_return;
    }
    store_ = std::move(std::get<std::unique_ptr<StoreThread>>(opened));
    loadMeters();
}

Detached StoreWindow::loadMeters()
{
    if (!store_) co_return;
    metersAsked_ = true;
    // The "reading" text shows only over an empty list. A re-read keeps the previous summary until
    // the answer comes.
    if (metersModel_.rowCount() == 0) showMessage(StoreWindowTexts::ReadingMeters());
    using Answer = StoreResult<std::vector<WatchedMeter>>;
    // The meters and their last readings first, a look-up each; the archives' spans after.
    std::function<Answer(MeterStore&)> job = [](MeterStore& store) { return store.watchedMeters(false); };
    const quint64 generation = storeGeneration_;
    const QPointer<StoreWindow> self(this);
    ++pendingAnswers_;
    Answer answer = co_await store_->ask<Answer>(std::move(job), Answer::failed(GoneError(locationText_)));
    if (!self) co_return;
    --pendingAnswers_;
    if (generation != storeGeneration_) co_return;
    if (!answer.ok()) {
        // Cleared on failure, so the next refresh asks again.
        metersAsked_ = false;
        showMessage(StoreErrorText(answer.error));
        emit metersShown();
        co_return;
    }
    // The meter on show stays selected, with its period, when the list comes again.
    const std::optional<MeterPeriod> shown = period();
    // Read before setMeters, since the reset drops the selection. meterSelected compares the
    // reselected meter with keptSerial_ to keep its period.
    keptSerial_ = shown ? std::optional(shown->serialNumber) : std::nullopt;
    metersModel_.setMeters(std::move(*answer.value), QDateTime::currentDateTimeUtc());
    const int count = metersModel_.rowCount();
    showMessage(
        count == 0 ? StoreWindowTexts::NoMeters() : StoreWindowTexts::MetersShown(count, metersModel_.lateCount()));
    if (keptSerial_) {
        const int row = metersModel_.rowOfSerial(*keptSerial_);
        // An unknown serial gives row -1 and an invalid index, as does a meter hidden by the
        // filter. Either way, nothing is selected.
        const QModelIndex index = filter_.mapFromSource(metersModel_.index(row, 0));
        if (index.isValid()) {
            ui->Meters_Table->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    // Cleared after the reselection, so meters the operator picks later start from their default
    // period.
    keptSerial_.reset();
    if (count == 0) {
        metersAsked_ = false;
        emit metersShown();
        co_return;
    }
    showMessage(StoreWindowTexts::CountingArchives(count, metersModel_.lateCount()));
    // Counting the archives reads every record's key: the list is of use meanwhile.
    std::function<Answer(MeterStore&)> countJob = [](MeterStore& store) { return store.watchedMeters(true); };
    ++pendingAnswers_; // before the signal: who hears it sees the count still to come
    emit metersShown();
    Answer counted = co_await store_->ask<Answer>(std::move(countJob), Answer::failed(GoneError(locationText_)));
    if (!self) co_return;
    --pendingAnswers_;
    if (generation != storeGeneration_) co_return;
    // metersAsked_ stays set through the count and is cleared only when it is back.
    metersAsked_ = false;
    if (!counted.ok()) {
        showMessage(StoreErrorText(counted.error));
    } else {
        // If counting fails, the list stays on show without its spans.
        metersModel_.setArchives(*counted.value);
        showMessage(StoreWindowTexts::MetersShown(metersModel_.rowCount(), metersModel_.lateCount()));
    }
    emit metersShown();
}

std::optional<WatchedMeter> StoreWindow::selectedMeter() const
{
    const QModelIndex current = ui->Meters_Table->selectionModel()->currentIndex();
    if (!current.isValid()) return std::nullopt;
    // Rows are selected in the proxy's order, so the index is mapped back to the model before the
    // meter is read.
    const QModelIndex source = filter_.mapToSource(current);
    if (!source.isValid()) return std::nullopt;
    return metersModel_.meter(source.row());
}

std::optional<MeterPeriod> StoreWindow::period() const
{
    const auto meter = selectedMeter();
    if (!meter || !meter->serialNumber) return std::nullopt;
    // The combo's index is cast straight to ArchiveKind, so its items follow the enum's order.
    return MeterPeriod { .serialNumber = *meter->serialNumber,
        .kind = static_cast<ArchiveKind>(ui->Kind_ComboBox->currentIndex()),
        .from = ui->From_DateEdit->date(),
        .to = ui->To_DateEdit->date() };
}

bool StoreWindow::selectMeter(std::uint16_t serialNumber)
{
    const QModelIndex index = filter_.mapFromSource(metersModel_.index(metersModel_.rowOfSerial(serialNumber), 0));
    if (!index.isValid()) return false;
    ui->Meters_Table->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui->Meters_Table->scrollTo(index);
    return true;
}

void StoreWindow::setPeriod(ArchiveKind kind, const QDate& from, const QDate& to)
{
    settingPeriod_ = true;
    // settingPeriod_ silences kindChosen and periodEdited while the fields are set. The three
    // changes then make one read.
    ui->Kind_ComboBox->setCurrentIndex(static_cast<int>(kind));
    ui->From_DateEdit->setDate(from);
    ui->To_DateEdit->setDate(to);
    settingPeriod_ = false;
    loadRecords();
}

void StoreWindow::meterSelected()
{
    const auto meter = selectedMeter();
    ui->Meter_Panel->setEnabled(meter.has_value());
    if (!meter) {
        ui->Meter_Label->clear();
        clearRecords({});
        return;
    }
    ui->Meter_Label->setText(StoreWindowTexts::MeterCaption(meter->name, meter->serialNumber.value_or(0)));
    // A meter without a serial has never been read. Its label shows only the name, and no records
    // are asked for.
    if (!meter->serialNumber) {
        ui->Meter_Label->setText(meter->name);
        clearRecords(StoreWindowTexts::NeverRead());
        return;
    }
    // The list read again keeps the period on show; another meter starts from its newest records.
    if (!(keptSerial_ && *keptSerial_ == *meter->serialNumber)) defaultPeriod();
    loadRecords();
}

void StoreWindow::kindChosen()
{
    // A new kind starts from its own default period, not the dates shown for the previous kind.
    if (settingPeriod_) return;
    defaultPeriod();
    loadRecords();
}

void StoreWindow::periodEdited()
{
    if (settingPeriod_) return;
    periodSettled_.start();
}

// The last month up to the newest record of the kind; the monthly archive
// whole, since a month of it is a single record.
void StoreWindow::defaultPeriod()
{
    const auto meter = selectedMeter();
    const auto kind = static_cast<ArchiveKind>(ui->Kind_ComboBox->currentIndex());
    QDate to = QDate::currentDate();
    QDate from = to.addMonths(-1);
    if (meter) {
        // The last span of the chosen kind sets the dates. Without one, the period is the month up
        // to today. For example, a newest hourly record on the 20th gives from the 20th of the
        // month before.
        for (const ArchiveSpan& span : meter->archives) {
            if (span.kind != kind) continue;
            to = DateOf(span.newest);
            from = kind == ArchiveKind::Monthly ? DateOf(span.first) : to.addMonths(-1);
        }
    }
    settingPeriod_ = true;
    ui->From_DateEdit->setDate(from);
    ui->To_DateEdit->setDate(to);
    settingPeriod_ = false;
}

Detached StoreWindow::loadRecords()
{
    // Stopping the timer keeps a pending settle from reading the same period a second time.
    periodSettled_.stop();
    const std::optional<MeterPeriod> asked = period();
    if (!store_ || !asked) co_return;
    // A reversed period reads nothing, but recordsShown is still emitted.
    if (asked->from > asked->to) {
        clearRecords(StoreWindowTexts::PeriodReversed());
        emit recordsShown();
        co_return;
    }
    ui->Records_Label->setText(StoreWindowTexts::ReadingRecords());
    // The chart's series is made there too: a year of hours is tens of milliseconds of texts.
    using Answer = StoreResult<ShownPeriod>;
    // The period is captured by value, and the job runs on the store's thread. It turns the stored
    // records into report settings, a run of records and the chart's series.
    std::function<Answer(MeterStore&)> job = [shown = *asked](MeterStore& store) -> Answer {
        const auto stored = PeriodRecords(store, shown);
        if (!stored.ok()) return Answer::failed(stored.error);
        ShownPeriod period;
        period.settings = ExportReportSettings(shown.serialNumber, *stored.value);
        period.run.reserve(stored.value->size());
        for (const StoredArchiveRecord& record : *stored.value)
            period.run.push_back(record.record);
        period.series = MakeArchiveChartSeries(shown.kind, period.settings, period.run);
        return { std::move(period), {} };
    };
    // Each request takes a new generation, so only the latest answer is shown. clearRecords also
    // raises it, which drops an answer already on its way.
    const quint64 generation = ++recordsGeneration_;
    const QPointer<StoreWindow> self(this);
    ++pendingAnswers_;
    Answer answer = co_await store_->ask<Answer>(std::move(job), Answer::failed(GoneError(locationText_)));
    if (!self) co_return;
    --pendingAnswers_;
    if (generation != recordsGeneration_) co_return; // another period was asked for meanwhile
    if (!answer.ok()) {
        clearRecords(StoreErrorText(answer.error));
    } else {
        // `asked` holds the kind of this request, not what the combo shows now.
        showRecords(asked->kind, std::move(*answer.value));
    }
    emit recordsShown();
}

void StoreWindow::showRecords(ArchiveKind kind, ShownPeriod shown)
{
    // The chart is built from the series before the run is moved into the model.
    showChart(&shown.series);
    recordsModel_.setRecords(kind, shown.settings, std::move(shown.run));
    const int intervals = recordsModel_.rowCount();
    ui->Records_Label->setText(
        intervals > 0 ? StoreWindowTexts::RecordsShown(intervals) : StoreWindowTexts::NoIntervals());
    ui->Export_Button->setEnabled(intervals > 0);
    std::vector<QStringList> samples;
    // Only the last row is formatted for measuring, so the other rows stay unmade until they are
    // scrolled to.
    if (intervals > 0) samples.push_back(recordsModel_.rowTexts(intervals - 1));
    FitColumns(*ui->Records_Table, samples);
    // Scrolled to the bottom, where the newest intervals are.
    ui->Records_Table->scrollToBottom();
}

void StoreWindow::clearRecords(const QString& why)
{
    // Raising the generation drops any records answer still awaited.
    ++recordsGeneration_;
    recordsModel_.clear();
    showChart(nullptr);
    ui->Records_Label->setText(why);
    ui->Export_Button->setEnabled(false);
}

// The main window's chart, here inside a tab rather than in a window of its
// own. A new one for every period: a chart given a second series keeps the
// first one's axes on show beside the new ones.
void StoreWindow::showChart(const ArchiveChartSeries* series)
{
    // A new chart takes the old one's place in the layout, and the old one is deleted.
    auto* chart = new ArchiveChart(ui->Chart_Tab);
    // Widget flags, so the chart sits in the tab rather than opening as a window.
    chart->setWindowFlags(Qt::Widget);
    if (series) chart->setSeries(*series);
    if (chart_) {
        ui->ChartLayout->replaceWidget(chart_, chart);
        delete chart_;
    } else {
        ui->ChartLayout->addWidget(chart);
    }
    chart_ = chart;
    chart_->show();
}

void StoreWindow::filterReturn()
{
    // Enter in the search goes to the first meter found.
    if (filter_.rowCount() == 0) return;
    // A meter already current stays. Otherwise the first row found is selected, and focus moves to
    // the list.
    QModelIndex current = ui->Meters_Table->selectionModel()->currentIndex();
    if (!current.isValid()) {
        current = filter_.index(0, 0);
        ui->Meters_Table->selectionModel()->setCurrentIndex(
            current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    ui->Meters_Table->setFocus();
}

void StoreWindow::setExportDirectory(const QString& directory)
{
    exportDirectory_ = directory;
}

void StoreWindow::exportClicked()
{
    const auto shown = period();
    if (!shown) return;
    // Without an export directory, the dialog starts in the process's current directory.
    const QString directory = exportDirectory_.isEmpty() ? QDir::currentPath() : exportDirectory_;
    const auto target
        = chooseExport_(this, QDir(directory).filePath(ArchiveReportFileName(shown->kind, shown->serialNumber)));
    if (target) exportPeriod(target->path, target->format);
}

void StoreWindow::exportPeriod(const QString& path, ExportFormat format)
{
    exportTo(ExportTarget { path, format });
}

Detached StoreWindow::exportTo(ExportTarget target)
{
    // The period is read again when the export starts. Without a store or a meter, the export ends
    // at once, unsuccessful.
    const auto shown = period();
    if (!store_ || !shown) {
        emit exportEnded(false);
        co_return;
    }
    // Read and written on the store's thread: a year of hours is no work for this one.
    std::function<QString(MeterStore&)> job
        = [request = PeriodExportRequest(*shown, target.format), path = target.path](MeterStore& store) -> QString {
        const StoreResult<QByteArray> exported = ExportArchive(store, request);
        if (!exported.ok()) return StoreErrorText(exported.error);
        const FileWriteResult written = ReplaceFile(path, *exported.value);
        return written.ok() ? QString() : StoreWindowTexts::ExportFailed(path, written.reason);
    };
    const QPointer<StoreWindow> self(this);
    ++pendingAnswers_;
    // StoreGone is the fallback answer passed to ask, shown as the failure.
    const QString failure = co_await store_->ask<QString>(std::move(job), StoreWindowTexts::StoreGone());
    if (!self) co_return;
    --pendingAnswers_;
    if (!failure.isEmpty()) {
        // A failure goes to ShowMessage, while success goes to the window's own message line.
        ShowMessage(failure);
        emit exportEnded(false);
        co_return;
    }
    showMessage(StoreWindowTexts::Exported(target.path));
    emit exportEnded(true);
}
