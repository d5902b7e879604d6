// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrendWindow.h"

#include "ui/ChartStyle.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kMinimumSpanSeconds = 60; // the first polls spread over a minute, not over a few pixels

// A negative serial number leaves the title without one.
QString Title(int serialNumber)
{
    QString title = QStringLiteral("Опрос: расход и давление за последний час");
    if (serialNumber >= 0) title += QStringLiteral(", зав. номер ") + QString::number(serialNumber);
    return title;
}

// The values' range with some room, never empty.
void FitRange(QValueAxis& axis, double low, double high, bool any)
{
    if (!any) {
        low = 0;
        high = 1;
    }
    // A range narrower than a millionth is widened by a tenth of its size or by 0.5, whichever is
    // more: all values 5 give 4.5 to 5.5 and all values 100 give 90 to 110; with no values the 0
    // to 1 set above is already wide enough.
    if (high - low < 1e-6) {
        const double room = std::max(std::fabs(low) * 0.1, 0.5);
        low -= room;
        high += room;
    }
    // Five per cent more on each side keeps points off the frame: 4.5 to 5.5 becomes 4.45 to 5.55,
    // which applyNiceNumbers may widen further to round ticks.
    const double room = (high - low) * 0.05;
    axis.setRange(low - room, high + room);
    axis.applyNiceNumbers();
}

QString NumberText(double value)
{
    // Non-finite values read as no data; others take the locale's number form with six significant
    // digits.
    return std::isfinite(value) ? QLocale().toString(value, 'g', 6) : QStringLiteral("нет данных");
}

} // namespace

TrendWindow::TrendWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(Title(-1));
    resize(800, 480);

    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(6, 6, 6, 6));
    chart_->setTitle(QStringLiteral("Расход и давление за последний час"));
    chart_->legend()->setAlignment(Qt::AlignBottom);

    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setTitleText(QStringLiteral("Время компьютера"));
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    flowAxis_ = new QValueAxis;
    flowAxis_->setTitleText(QStringLiteral("Расход, м3/час"));
    StyleValueAxis(*flowAxis_, kVolumeAndFlowColor);
    pressureAxis_ = new QValueAxis;
    pressureAxis_->setTitleText(QStringLiteral("Давление, кг/см2"));
    StyleValueAxis(*pressureAxis_, kPressureColor);
    // The axes join the chart here and the series are added below, before attachAxis, which needs
    // both in the chart.
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(flowAxis_, Qt::AlignLeft);
    chart_->addAxis(pressureAxis_, Qt::AlignRight);

    flow_ = new QLineSeries;
    flow_->setName(QStringLiteral("Расход, м3/час"));
    flow_->setPen(QPen(kVolumeAndFlowColor, 2));
    flow_->setPointsVisible(true);
    pressure_ = new QLineSeries;
    pressure_->setName(QStringLiteral("Давление, кг/см2"));
    pressure_->setPen(QPen(kPressureColor, 2));
    pressure_->setPointsVisible(true);
    for (QLineSeries* series : { flow_, pressure_ })
        chart_->addSeries(series);
    // Each series shares the time axis and has its own value axis, the flow on the left and the
    // pressure on the right.
    flow_->attachAxis(timeAxis_);
    flow_->attachAxis(flowAxis_);
    pressure_->attachAxis(timeAxis_);
    pressure_->attachAxis(pressureAxis_);

    view_ = new QChartView(chart_);
    view_->setObjectName(QStringLiteral("TrendChartView"));
    view_->setRenderHint(QPainter::Antialiasing);
    latest_ = new QLabel(QStringLiteral("Опросов пока нет"));
    latest_->setObjectName(QStringLiteral("TrendLatest_Label"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addWidget(latest_);
    // With no points yet, the axes show the minute before the current time and the 0 to 1 value
    // ranges.
    fitAxes();
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::setInstrumentSerial(int serialNumber)
{
    setWindowTitle(Title(serialNumber));
}

void TrendWindow::addPoint(const TrendPoint& point)
{
    // A point without a valid time is dropped whole; the label keeps its earlier text.
    if (!point.time.isValid()) return;
    // The polls come in order; one that does not (the computer's clock set back) starts the trend anew.
    if (!points_.empty() && point.time < points_.back().time) points_.clear();
    points_.push_back(point);
    // The hour is counted back from the newest point, not from the clock; the new point is never
    // older than that, so points_ never empties in the loop and front() stays valid.
    const QDateTime oldest = point.time.addSecs(-kSpanSeconds);
    while (points_.front().time < oldest)
        points_.pop_front();
    // Every add rebuilds both lines and refits the axes.
    rebuildLines();
    latest_->setText(QStringLiteral("Последний опрос ") + point.time.toString(QStringLiteral("HH:mm:ss"))
        + QStringLiteral(": расход ") + NumberText(point.flow) + QStringLiteral(" м3/час, давление ")
        + NumberText(point.pressure) + QStringLiteral(" кг/см2"));
}

void TrendWindow::clear()
{
    points_.clear();
    rebuildLines();
    latest_->setText(QStringLiteral("Опросов пока нет"));
}

void TrendWindow::rebuildLines()
{
    // At most an hour of polls, one a second at the fastest: a few thousand points, replaced in one go.
    QList<QPointF> flow, pressure;
    for (const TrendPoint& point : points_) {
        const double x = static_cast<double>(point.time.toMSecsSinceEpoch());
        // A non-finite value leaves out only its own line's point; the series joins the points on
        // either side.
        if (std::isfinite(point.flow)) flow << QPointF(x, point.flow);
        if (std::isfinite(point.pressure)) pressure << QPointF(x, point.pressure);
    }
    // Past 120 points the markers are hidden on both lines; at 120 or fewer they mark each poll.
    const bool fewPoints = points_.size() <= 120; // markers help while they do not crowd the line
    flow_->setPointsVisible(fewPoints);
    pressure_->setPointsVisible(fewPoints);
    flow_->replace(flow);
    pressure_->replace(pressure);
    fitAxes();
}

void TrendWindow::fitAxes()
{
    // With no points the axis ends at the current time.
    const QDateTime last = points_.empty() ? QDateTime::currentDateTime() : points_.back().time;
    QDateTime first = points_.empty() ? last.addSecs(-kMinimumSpanSeconds) : points_.front().time;
    // A span shorter than a minute is widened backward to a minute before the last point.
    if (first.secsTo(last) < kMinimumSpanSeconds) first = last.addSecs(-kMinimumSpanSeconds);
    // Ticks on round times ("14:30:20", "14:30:40"), at most eight of them.
    const qint64 from = first.toSecsSinceEpoch();
    const qint64 to = last.toSecsSinceEpoch();
    qint64 step = 0;
    // Takes the smallest step that cuts the span into fewer than eight whole steps, else 900.
    // Example: 60 seconds make 12 steps of 5 but 6 of 10, so the step is 10; an hour gives 600.
    for (const qint64 candidate : { 5, 10, 15, 20, 30, 60, 120, 300, 600, 900 }) {
        step = candidate;
        if ((to - from) / candidate < 8) break;
    }
    // start rounds down and end rounds up to the step: 14:30:03 to 14:31:03 with step 10 becomes
    // 14:30:00 to 14:31:10, seven intervals and eight ticks.
    const qint64 start = from / step * step;
    const qint64 end = (to + step - 1) / step * step;
    timeAxis_->setRange(
        QDateTime::fromSecsSinceEpoch(start), QDateTime::fromSecsSinceEpoch(std::max(end, start + step)));
    timeAxis_->setTickCount(static_cast<int>(std::max<qint64>(end - start, step) / step) + 1);

    // The first finite value seeds both the low and the high, and later ones only widen them;
    // non-finite values are skipped, as in the lines.
    double flowLow = 0, flowHigh = 0, pressureLow = 0, pressureHigh = 0;
    bool anyFlow = false, anyPressure = false;
    for (const TrendPoint& point : points_) {
        if (std::isfinite(point.flow)) {
            flowLow = anyFlow ? std::min(flowLow, point.flow) : point.flow;
            flowHigh = anyFlow ? std::max(flowHigh, point.flow) : point.flow;
            anyFlow = true;
        }
        if (std::isfinite(point.pressure)) {
            pressureLow = anyPressure ? std::min(pressureLow, point.pressure) : point.pressure;
            pressureHigh = anyPressure ? std::max(pressureHigh, point.pressure) : point.pressure;
            anyPressure = true;
        }
    }
    // An axis with no finite values falls back to 0 to 1 in FitRange.
    FitRange(*flowAxis_, flowLow, flowHigh, anyFlow);
    FitRange(*pressureAxis_, pressureLow, pressureHigh, anyPressure);
}
