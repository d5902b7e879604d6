// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QWidget>

#include <deque>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

// One poll of the current data, as the trend keeps it.
struct TrendPoint {
    QDateTime time; // the computer's time of the reply
    double flow = 0; // m3/h
    double pressure = 0; // kg/cm2
};

// The live trend of the polls: the flow rate and the pressure over the last
// hour, each on its own axis, fed point by point. Points older than an hour
// before the newest one are dropped, so a poll left running all day keeps
// the window small.
class TrendWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr qint64 kSpanSeconds = 3600;

    explicit TrendWindow(QWidget* parent = nullptr);
    ~TrendWindow() override;

    // A flow or pressure that is no number is left out of its line.
    void addPoint(const TrendPoint& point);
    void clear();
    // The serial number in the title once known; negative for none.
    void setInstrumentSerial(int serialNumber);

    const std::deque<TrendPoint>& points() const { return points_; }
    QChart* chart() const { return chart_; }
    QChartView* view() const { return view_; }
    QLineSeries* flowSeries() const { return flow_; }
    QLineSeries* pressureSeries() const { return pressure_; }

private:
    void rebuildLines();
    void fitAxes();

    std::deque<TrendPoint> points_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLabel* latest_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* flowAxis_ = nullptr;
    QValueAxis* pressureAxis_ = nullptr;
    QLineSeries* flow_ = nullptr;
    QLineSeries* pressure_ = nullptr;
};
