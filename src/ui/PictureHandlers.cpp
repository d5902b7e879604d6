// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "archive/ArchiveChartSeries.h"
#include "ui/ArchiveChart.h"
#include "ui/TrendWindow.h"

// The pictures: the chart of an archive reading and the live trend of the polls.

namespace {

// Each kind has its own chart slot in archiveCharts_; a value outside the three kinds falls back
// to slot 0.
std::size_t ChartSlot(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return 0;
    case ArchiveKind::Daily:
        return 1;
    case ArchiveKind::Monthly:
        return 2;
    }
    return 0;
}

} // namespace

ArchiveChart* TForm1::ShowArchiveChart(ArchiveKind kind, int startIndex, int recordsRead)
{
    const std::span<const ArchiveRecord> run = ArchiveStore_.run(startIndex, recordsRead);
    // A chart needs at least two records, and every asked record must be held: asking for 5 from
    // index 0 when the store returns 3 shows nothing and returns nullptr.
    if (recordsRead < 2 || run.size() != static_cast<std::size_t>(recordsRead)) return nullptr;
    // A reference into the slot: a new chart is written back into it, and because the chart
    // deletes itself on close, the QPointer empties and the next call builds a fresh one.
    QPointer<ArchiveChart>& chart = archiveCharts_[ChartSlot(kind)];
    if (!chart) {
        chart = new ArchiveChart(this);
        chart->setAttribute(Qt::WA_DeleteOnClose);
    }
    const ArchiveReportSettings settings { CurrentData_.SerialNumber, CurrentData_.ForwardDecimals,
        CurrentData_.ReverseDecimals };
    // The directory and series are set on every showing, so a reused chart shows the current
    // reading with the current decimals.
    chart->setSaveDirectory(reportsDirectory());
    chart->setSeries(MakeArchiveChartSeries(kind, settings, run));
    // Showing, raising and activating bring forward a chart that was already open behind the main
    // window.
    chart->show();
    chart->raise();
    chart->activateWindow();
    return chart;
}

void TForm1::SetUpArchiveCharts()
{
    // Each chart button reopens the chart of the last reading, and only when that reading was of
    // the button's kind.
    for (const ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly })
        connect(chartButton(kind), &QPushButton::clicked, this, [this, kind] { ShowLastArchiveChart(kind); });
}

QPushButton* TForm1::chartButton(ArchiveKind kind) const
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return ui->HourChart_Button;
    case ArchiveKind::Daily:
        return ui->DayChart_Button;
    case ArchiveKind::Monthly:
        return ui->MonthChart_Button;
    }
    return ui->HourChart_Button;
}

void TForm1::ShowLastArchiveChart(ArchiveKind kind)
{
    // Only the kind read last is enabled; the check keeps a stale click harmless.
    if (!lastArchiveReading_ || lastArchiveReading_->kind != kind) return;
    ShowArchiveChart(kind, lastArchiveReading_->startIndex, lastArchiveReading_->recordsRead);
}

ArchiveChart* TForm1::archiveChart(ArchiveKind kind) const
{
    return archiveCharts_[ChartSlot(kind)];
}

TrendWindow& TForm1::trendWindow()
{
    // Made on first use and parented to the form, so one trend window gathers every poll's points.
    if (!trend_) trend_ = new TrendWindow(this);
    return *trend_;
}

void TForm1::AddTrendPoint(const QDateTime& when, const CurrentData& data)
{
    TrendWindow& trend = trendWindow();
    // The serial is set with each point, so the trend names the instrument whose data it was last
    // given.
    trend.setInstrumentSerial(data.SerialNumber);
    trend.addPoint({ when, data.FlowRate, data.Pressure });
}
