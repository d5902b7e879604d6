// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveChartSeries.h"

#include <QRectF>
#include <QWidget>

#include <utility>

class QAreaSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

// The chart of an archive reading, in a window of its own beside the main
// one: per interval the forward and reverse volume as bars, the work time as
// a step line, and for the hourly archive the pressure as a line on its own
// axis. The mouse wheel zooms the time axis around the pointer, dragging
// pans it, and the tool tip gives the exact numbers of the interval under the
// pointer as the report prints them.
class ArchiveChart : public QWidget {
    Q_OBJECT

public:
    explicit ArchiveChart(QWidget* parent = nullptr);
    ~ArchiveChart() override;

    void setSeries(ArchiveChartSeries series);
    const ArchiveChartSeries& series() const { return series_; }
    // Where "Сохранить изображение" proposes to save.
    void setSaveDirectory(const QString& directory) { saveDirectory_ = directory; }

    QChart* chart() const { return chart_; }
    QChartView* view() const;

    // The intervals on show, in interval numbers (0 the oldest); the ends lie half an interval outside.
    std::pair<double, double> visibleRange() const;
    void setVisibleRange(double first, double last);
    // Zooms by `factor` (below 1 in, above 1 out) keeping `anchor` where it is.
    void zoom(double factor, double anchor);
    // Moves the range by `intervals` (positive: later), never past the data.
    void pan(double intervals);
    void showAll();

    // Where a bar stands in the values of the axes: interval numbers across,
    // m3 up from zero. The forward bar fills the left part of its interval's
    // place, the reverse bar the right part.
    QRectF barArea(int interval, bool reverse) const;

    // The interval under a point of the view, -1 for none.
    int intervalAt(const QPoint& viewPoint) const;
    QString intervalToolTip(int interval) const;

    // Writes the chart as a PNG to `path`, whole or not at all; false after
    // telling the operator why.
    bool saveImage(const QString& path);
    QString statusText() const;

public slots:
    void SaveImage_ButtonClick();

private:
    class View;
    class Bars;

    void buildSeries();
    void updateTimeLabels();
    void fitValueAxes();

    ArchiveChartSeries series_;
    QString saveDirectory_;
    QChart* chart_ = nullptr;
    View* view_ = nullptr;
    Bars* bars_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* showAll_ = nullptr;
    QPushButton* saveImage_ = nullptr;
    QCategoryAxis* timeAxis_ = nullptr;
    QValueAxis* volumeAxis_ = nullptr;
    QValueAxis* workAxis_ = nullptr;
    QValueAxis* pressureAxis_ = nullptr;
    QAreaSeries* forward_ = nullptr;
    QAreaSeries* reverse_ = nullptr;
    QLineSeries* work_ = nullptr;
    QLineSeries* pressure_ = nullptr;
    bool updatingLabels_ = false;
};

// "Часовой архив", "Суточный архив", "Месячный архив".
QString ArchiveTitle(ArchiveKind kind);
// "ZIMRAarchH1234.png": the report's name with the picture's extension.
QString ArchiveChartFileName(ArchiveKind kind, std::uint16_t serialNumber);
