// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveChartSeries.h"
#include "link/Task.h"
#include "store/ArchiveExport.h"
#include "store/MeterPeriod.h"
#include "store/MeterStore.h"
#include "ui/StoreMetersModel.h"
#include "ui/StoreRecordsModel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ArchiveChart;
class StoreThread;

namespace Ui {
class StoreWindow;
}

// "Хранилище": what mirat-read --db and the window stored, browsed without a
// meter on the line. A window of its own, not modal. The store is opened for
// reading on its own thread, so a slow or busy store never holds up this
// thread, which drives the links: the window shows at once and fills in when
// the store answers. Above, the meters with their last reading and their
// archives; below, the selected meter's archive of a period as the report's
// table and as the chart, and its export as the reader's export makes it.
class StoreWindow : public QWidget {
    Q_OBJECT

public:
    // Where "Экспорт…" saves and in which form; none when the operator gave up.
    struct ExportTarget {
        QString path;
        ExportFormat format = ExportFormat::Csv;
    };
    using ExportChooser = std::function<std::optional<ExportTarget>(QWidget* parent, const QString& suggestedPath)>;

    explicit StoreWindow(QWidget* parent = nullptr);
    ~StoreWindow() override;

    // The store as mirat-read --db takes it; empty: none chosen. The store is
    // opened again only when the text changes; refresh() reads it again.
    void setStoreLocation(const QString& text);
    QString storeLocationText() const { return locationText_; }
    // Waits of the open (tests: a short connection time-out).
    void setStoreOptions(const StoreOptions& options);
    // Reads the meters again (shown again, "Обновить").
    void refresh();

    // What "Экспорт…" asks for the file; by default a file dialog.
    void setExportChooser(ExportChooser chooser) { chooseExport_ = std::move(chooser); }
    // Where "Экспорт…" proposes to save (the reports folder); the current folder when empty.
    void setExportDirectory(const QString& directory);
    // Saves the shown period's archive to `path`, as `mirat-read export` would.
    void exportPeriod(const QString& path, ExportFormat format);

    // The selected meter's shown archive (kind and days); none when no meter is selected.
    std::optional<MeterPeriod> period() const;
    // Selects the meter of this serial number, its period as by default; false when not listed.
    bool selectMeter(std::uint16_t serialNumber);
    void setPeriod(ArchiveKind kind, const QDate& from, const QDate& to);

    // The message line ("Хранилище не выбрано…", a store's refusal, progress).
    QString message() const;
    // Whether the store is being opened or asked something.
    bool busy() const { return pendingAnswers_ > 0; }
    const StoreMetersModel& meters() const { return metersModel_; }
    const StoreMetersFilter& shownMeters() const { return filter_; }
    const StoreRecordsModel& records() const { return recordsModel_; }
    ArchiveChart& chart() const { return *chart_; }

signals:
    // The meters list came (or the store refused): for those who wait on it.
    void metersShown();
    // A period's records came and are shown in the table and the chart.
    void recordsShown();
    // An export ended: saved, or not with the operator told why.
    void exportEnded(bool saved);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Detached openStore();
    Detached loadMeters();
    Detached loadRecords();
    Detached exportTo(ExportTarget target);
    void retireStore();
    void showMessage(const QString& text);
    void showBrowsing(bool browsing);
    void meterSelected();
    void kindChosen();
    void periodEdited();
    void defaultPeriod();
    void filterReturn();
    void exportClicked();
    // A period's records as the window shows them, made on the store's thread.
    struct ShownPeriod {
        std::vector<ArchiveRecord> run;
        ArchiveReportSettings settings;
        ArchiveChartSeries series;
    };
    void showRecords(ArchiveKind kind, ShownPeriod shown);
    void clearRecords(const QString& why);
    void showChart(const ArchiveChartSeries* series);
    std::optional<WatchedMeter> selectedMeter() const;

    std::unique_ptr<Ui::StoreWindow> ui;
    StoreMetersModel metersModel_;
    StoreMetersFilter filter_;
    StoreRecordsModel recordsModel_;
    ArchiveChart* chart_ = nullptr;
    QTimer periodSettled_; // dates typed digit by digit are read once the typing rests

    QString locationText_;
    bool locationSet_ = false;
    StoreOptions options_;
    std::unique_ptr<StoreThread> store_;
    quint64 storeGeneration_ = 0; // a store opened or closed since an answer was asked for: it is dropped
    quint64 recordsGeneration_ = 0; // likewise for a period asked for since
    int pendingAnswers_ = 0;
    bool settingPeriod_ = false;
    bool opening_ = false;
    bool metersAsked_ = false; // the meters list is being read
    std::optional<std::uint16_t> keptSerial_; // the meter selected before the list was read again
    ExportChooser chooseExport_;
    QString exportDirectory_;
};
