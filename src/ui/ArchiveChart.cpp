// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ArchiveChart.h"

#include "archive/ArchiveReportFormat.h"
#include "ui/ChartStyle.h"
#include "ui/DesktopServices.h"
#include "ui/MessageBox.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Forward bars take kVolumeAndFlowColor from ChartStyle; the reverse bars and the work-time line,
// with its axis, have colours of their own.
const QColor kForwardColor = kVolumeAndFlowColor;
const QColor kReverseColor(0xe0, 0x8a, 0x1e);
const QColor kWorkColor(0x2e, 0x8b, 0x3a);

constexpr double kBarWidth = 0.4; // of an interval, for each of the two bars side by side
constexpr double kMinimumSpan = 4; // intervals on show at the closest zoom
constexpr double kWheelStepFactor = 0.8; // one notch of the wheel

// Label steps that fall on whole hours, days and months of the three archives.
constexpr int kLabelSteps[]
    = { 1, 2, 3, 4, 6, 12, 24, 48, 72, 96, 120, 168, 240, 336, 504, 720, 1440, 2160, 4320, 8760, 17520, 43800 };

// Picks the first table step not below the span divided by the labels that fit, rounding up past
// the table: 200 intervals on show with 10 labels fitting want 20, and 24 is chosen. A fit of zero
// counts as one label.
int LabelStep(double span, int labelsThatFit)
{
    const double wanted = span / std::max(1, labelsThatFit);
    for (const int step : kLabelSteps)
        if (step >= wanted) return step;
    return static_cast<int>(std::ceil(wanted));
}

// The range [low, high] with room above and below, never empty.
std::pair<double, double> Padded(double low, double high, double minimumSpan)
{
    // A narrow range is widened around its middle, then 5% is added on each side: 2.0 to 2.0 with
    // a minimum of 0.2 becomes 1.9 to 2.1, then 1.89 to 2.11.
    if (high - low < minimumSpan) {
        const double middle = (low + high) / 2;
        low = middle - minimumSpan / 2;
        high = middle + minimumSpan / 2;
    }
    const double room = (high - low) * 0.05;
    return { low - room, high + room };
}

} // namespace

// An ArchiveKind outside the three named ones gives an empty title.
QString ArchiveTitle(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return QStringLiteral("Часовой архив");
    case ArchiveKind::Daily:
        return QStringLiteral("Суточный архив");
    case ArchiveKind::Monthly:
        return QStringLiteral("Месячный архив");
    }
    return {};
}

// The picture takes the text report's name with its four-character extension replaced, so both
// files of one archive share one stem.
QString ArchiveChartFileName(ArchiveKind kind, std::uint16_t serialNumber)
{
    QString name = ArchiveReportFileName(kind, serialNumber);
    name.chop(4); // ".txt"
    return name + QStringLiteral(".png");
}

// The chart's view: wheel and drag move the time axis, hovering shows the numbers.
class ArchiveChart::View : public QChartView {
public:
    View(QChart* chart, ArchiveChart& owner)
        : QChartView(chart)
        , owner_(owner)
    {
        // Mouse tracking delivers moves with no button held, which the hover tool tip needs.
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // angleDelta counts 120 per notch, so a high-resolution wheel gives fractions; 0.8 to that
        // power narrows the span for a turn forward and widens it by 1.25 per notch back. Without
        // a built series there is no axis to map through.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches == 0 || !owner_.forward_) return;
        // The time value under the cursor is the anchor, so the interval there stays under the
        // cursor while the span changes.
        owner_.zoom(std::pow(kWheelStepFactor, notches), valueAt(event->position()).x());
        event->accept();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the left button drags; other buttons keep the base behaviour.
        if (event->button() != Qt::LeftButton) return QChartView::mousePressEvent(event);
        dragging_ = true;
        lastX_ = event->position().x();
        QToolTip::hideText();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (dragging_) {
            const double dx = event->position().x() - lastX_;
            lastX_ = event->position().x();
            const auto [first, last] = owner_.visibleRange();
            const double width = chart()->plotArea().width();
            // Pixels become intervals through the visible span over the plot width, negated so the
            // data follows the hand: 40 pixels right on an 800-pixel plot showing 100 intervals
            // pans by -5. A zero width is skipped rather than divided by.
            if (width > 0) owner_.pan(-dx * (last - first) / width);
            event->accept();
            return;
        }
        // When not dragging, the tool tip follows the interval under the cursor and is hidden
        // outside the plot or the data; the base handler still sees the move.
        const int interval = owner_.intervalAt(event->position().toPoint());
        if (interval < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPosition().toPoint(), owner_.intervalToolTip(interval), viewport());
        QChartView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return QChartView::mouseReleaseEvent(event);
        dragging_ = false;
        viewport()->unsetCursor();
        event->accept();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        owner_.showAll();
        event->accept();
    }

private:
    QPointF valueAt(const QPointF& viewPoint) const
    {
        // View coordinates go to the scene, then to the chart item, then to values on the axes
        // that forward_ is attached to, whose x axis is the time axis.
        const QPointF inChart = chart()->mapFromScene(mapToScene(viewPoint.toPoint()));
        return chart()->mapToValue(inChart, owner_.forward_);
    }

    ArchiveChart& owner_;
    bool dragging_ = false;
    double lastX_ = 0;
};

// The volume bars, drawn straight from the intervals on show: a few hundred
// rectangles a frame, however long the reading.
class ArchiveChart::Bars : public QGraphicsItem {
public:
    // A child of the chart item, so it is drawn with the chart and deleted with it.
    explicit Bars(ArchiveChart& owner)
        : QGraphicsItem(owner.chart_)
        , owner_(owner)
    {
        // Above the grid, below the work time and pressure lines.
        setZValue(3.5);
    }

    QRectF boundingRect() const override { return owner_.chart_->plotArea(); }

    // The plot area moved or the axes changed: everything is drawn anew.
    void refresh()
    {
        // The bounding rectangle follows the plot area, so the scene is told of the geometry
        // change before the repaint.
        prepareGeometryChange();
        update();
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const std::size_t count = owner_.series_.intervals.size();
        // Nothing is drawn before buildSeries has made the axes, with no intervals, or with a
        // collapsed range on either axis, which toScreen would divide by.
        if (!owner_.volumeAxis_ || count == 0) return;
        const QRectF area = owner_.chart_->plotArea();
        const auto [first, last] = owner_.visibleRange();
        const double low = owner_.volumeAxis_->min();
        const double high = owner_.volumeAxis_->max();
        if (last <= first || high <= low) return;
        // A linear map from interval and volume to plot pixels, with y flipped because screen y
        // grows downward.
        const auto toScreen = [&](const QPointF& value) {
            return QPointF(area.left() + (value.x() - first) / (last - first) * area.width(),
                area.bottom() - (value.y() - low) / (high - low) * area.height());
        };
        painter->save();
        painter->setClipRect(area);
        painter->setRenderHint(QPainter::Antialiasing, false);
        // Only intervals whose bars can reach the visible range are drawn: -0.5 to 9.5 on ten
        // intervals gives 0 to 9, and a close zoom on a long reading draws a handful.
        const std::size_t from = static_cast<std::size_t>(std::max(0.0, std::floor(first)));
        const std::size_t to = std::min(count - 1, static_cast<std::size_t>(std::max(0.0, std::ceil(last))));
        for (std::size_t i = from; i <= to; ++i) {
            // Each interval's forward bar stands left of its centre and the reverse bar right of
            // it, as barArea lays them out.
            for (const bool reverse : { false, true }) {
                const QRectF value = owner_.barArea(static_cast<int>(i), reverse);
                // normalized because the flip turns the value rectangle's top-left into its lower
                // corner on screen.
                QRectF bar = QRectF(toScreen(value.topLeft()), toScreen(value.bottomRight())).normalized();
                if (bar.width() < 1) bar.setWidth(1); // a long reading still shows every bar
                painter->fillRect(bar, reverse ? kReverseColor : kForwardColor);
            }
        }
        painter->restore();
    }

private:
    ArchiveChart& owner_;
};

ArchiveChart::ArchiveChart(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ArchiveChart"));
    resize(960, 600);

    chart_ = new QChart;
    // Without animation, wheel and drag change the range at once, and the bars item reads the axes
    // as they are.
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(6, 6, 6, 6));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    // The view is given this owner, through which it zooms, pans, resets and asks for tool tips.
    view_ = new View(chart_, *this);
    view_->setObjectName(QStringLiteral("ArchiveChartView"));

    auto* hint
        = new QLabel(QStringLiteral("Колесо мыши — масштаб, перетаскивание — сдвиг, двойной щелчок — весь архив"));
    hint->setObjectName(QStringLiteral("ChartHint_Label"));
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("ChartStatus_Label"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    showAll_ = new QPushButton(QStringLiteral("Весь архив"));
    showAll_->setObjectName(QStringLiteral("ShowAll_Button"));
    saveImage_ = new QPushButton(QStringLiteral("Сохранить изображение"));
    saveImage_->setObjectName(QStringLiteral("SaveImage_Button"));
    for (QPushButton* button : { showAll_, saveImage_ })
        button->setAutoDefault(true);
    connect(showAll_, &QPushButton::clicked, this, &ArchiveChart::showAll);
    connect(saveImage_, &QPushButton::clicked, this, &ArchiveChart::SaveImage_ButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hint, 1);
    buttons->addWidget(showAll_);
    buttons->addWidget(saveImage_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    // The bars item needs chart_, so it is made after it; a new plot area changes how many labels
    // fit and where the bars land, hence both updates.
    bars_ = new Bars(*this);
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        updateTimeLabels();
        bars_->refresh();
    });
}

ArchiveChart::~ArchiveChart() = default;

QChartView* ArchiveChart::view() const
{
    return view_;
}

void ArchiveChart::setSeries(ArchiveChartSeries series)
{
    // A new series rebuilds everything shown: the titles, the status of an earlier save, the
    // series and the axes.
    series_ = std::move(series);
    const QString title
        = ArchiveTitle(series_.kind) + QStringLiteral(", зав. номер ") + QString::number(series_.serialNumber);
    setWindowTitle(QStringLiteral("График: ") + title);
    chart_->setTitle(title);
    status_->clear();
    buildSeries();
}

void ArchiveChart::buildSeries()
{
    // removeAxis hands each axis back, so it is deleted here; the pointers are then cleared so
    // nothing refers to a removed series or axis, pressureAxis_ included, which fitValueAxes
    // tests.
    chart_->removeAllSeries();
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    forward_ = reverse_ = nullptr;
    work_ = pressure_ = nullptr;
    pressureAxis_ = nullptr;

    timeAxis_ = new QCategoryAxis;
    timeAxis_->setTitleText(QStringLiteral("Время"));
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    volumeAxis_ = new QValueAxis;
    volumeAxis_->setTitleText(QStringLiteral("Объем за интервал, м3"));
    workAxis_ = new QValueAxis;
    workAxis_->setTitleText(QStringLiteral("Время работы, ч"));
    workAxis_->setLabelFormat(QStringLiteral("%.2f"));
    StyleValueAxis(*workAxis_, kWorkColor);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(volumeAxis_, Qt::AlignLeft);
    chart_->addAxis(workAxis_, Qt::AlignRight);

    const std::vector<ArchiveChartInterval>& intervals = series_.intervals;
    QList<QPointF> workPoints, pressurePoints;
    workPoints.reserve(2 * static_cast<qsizetype>(intervals.size()));
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const ArchiveChartInterval& interval = intervals[i];
        const double x = static_cast<double>(i);
        // Work time is drawn as steps: interval 3 with 0.75 h gives (2.5, 0.75) and (3.5, 0.75), a
        // flat line across the interval.
        workPoints << QPointF(x - 0.5, interval.workHours) << QPointF(x + 0.5, interval.workHours);
        // Intervals without a pressure reading get no point, so the line runs straight from one
        // reading to the next.
        if (interval.pressure) pressurePoints << QPointF(x, *interval.pressure);
    }

    // The bars are drawn by an item of their own (an area series of a thousand
    // bars takes seconds to draw); these two series carry their names into the
    // legend and tie the volume axis to the time axis.
    const auto addBarsSeries = [this](const QString& name, const QColor& color) {
        auto* area = new QAreaSeries(new QLineSeries);
        // The empty upper line is parented to the area so that it is deleted with it.
        area->upperSeries()->setParent(area);
        area->setName(name);
        area->setColor(color);
        area->setBorderColor(color);
        chart_->addSeries(area);
        area->attachAxis(timeAxis_);
        area->attachAxis(volumeAxis_);
        return area;
    };
    forward_ = addBarsSeries(QStringLiteral("Объем+, м3"), kForwardColor);
    reverse_ = addBarsSeries(QStringLiteral("Объем-, м3"), kReverseColor);

    work_ = new QLineSeries;
    work_->setName(QStringLiteral("Время работы, ч"));
    work_->replace(workPoints);
    work_->setPen(QPen(kWorkColor, 1.5));
    chart_->addSeries(work_);
    work_->attachAxis(timeAxis_);
    work_->attachAxis(workAxis_);

    // The pressure axis and line exist only for a series with pressure; otherwise pressureAxis_
    // and pressure_ stay null.
    if (series_.hasPressure()) {
        pressureAxis_ = new QValueAxis;
        pressureAxis_->setTitleText(QStringLiteral("Давление, кг/см2"));
        pressureAxis_->setLabelFormat(QStringLiteral("%.2f")); // as the report prints it
        StyleValueAxis(*pressureAxis_, kPressureColor);
        chart_->addAxis(pressureAxis_, Qt::AlignRight);
        pressure_ = new QLineSeries;
        pressure_->setName(QStringLiteral("Давление, кг/см2"));
        pressure_->replace(pressurePoints);
        pressure_->setPen(QPen(kPressureColor, 1.5));
        chart_->addSeries(pressure_);
        pressure_->attachAxis(timeAxis_);
        pressure_->attachAxis(pressureAxis_);
    }

    // The value ranges are fitted before the range signals are connected; showAll then sets the
    // time range, which updates the labels and the bars through the new connection, and the last
    // refresh covers the case where no signal came.
    fitValueAxes();
    // QCategoryAxis derives from QValueAxis, so its rangeChanged is reached through the base.
    connect(timeAxis_, &QValueAxis::rangeChanged, this, [this] {
        updateTimeLabels();
        bars_->refresh();
    });
    connect(volumeAxis_, &QValueAxis::rangeChanged, this, [this] { bars_->refresh(); });
    showAll();
    bars_->refresh();
}

void ArchiveChart::fitValueAxes()
{
    // Volume starts from zero at both ends, so the bars always stand on the axis' zero; pressure
    // has no such floor and takes its first reading as the seed.
    double volumeLow = 0, volumeHigh = 0, workHigh = 0;
    double pressureLow = 0, pressureHigh = 0;
    bool anyPressure = false;
    for (const ArchiveChartInterval& interval : series_.intervals) {
        volumeLow = std::min({ volumeLow, interval.forward, interval.reverse });
        volumeHigh = std::max({ volumeHigh, interval.forward, interval.reverse });
        workHigh = std::max(workHigh, interval.workHours);
        if (!interval.pressure) continue;
        pressureLow = anyPressure ? std::min(pressureLow, *interval.pressure) : *interval.pressure;
        pressureHigh = anyPressure ? std::max(pressureHigh, *interval.pressure) : *interval.pressure;
        anyPressure = true;
    }
    // Bars stand on zero; the work time has its floor at zero too.
    volumeAxis_->setRange(volumeLow, volumeHigh > volumeLow ? volumeHigh * 1.05 - volumeLow * 0.05 : volumeLow + 1);
    // The range just set adds 5% of its height on top: low -2 and high 10 give -2 to 10.6, and
    // with no volume at all the axis is 0 to 1; nice numbers then round the ends.
    volumeAxis_->applyNiceNumbers();
    // Work time runs from 0 to 5% above the longest interval, and up to at least 1 hour.
    workAxis_->setRange(0, std::max(workHigh * 1.05, 1.0));
    workAxis_->applyNiceNumbers();
    if (pressureAxis_) {
        // Pressure is padded to at least 0.2 plus 5% on each side; with no reading at all the axis
        // is 0 to 1.
        const auto [low, high] = anyPressure ? Padded(pressureLow, pressureHigh, 0.2) : std::pair { 0.0, 1.0 };
        pressureAxis_->setRange(low, high);
        pressureAxis_->applyNiceNumbers();
    }
}

std::pair<double, double> ArchiveChart::visibleRange() const
{
    // Gives {0, 0} before the first buildSeries.
    if (!timeAxis_) return { 0, 0 };
    return { timeAxis_->min(), timeAxis_->max() };
}

void ArchiveChart::setVisibleRange(double first, double last)
{
    if (!timeAxis_) return;
    // Interval i is centred on i, so the whole archive runs from -0.5 to count - 0.5; a top of at
    // least 0.5 gives an empty archive a span of 1.
    const double lowest = -0.5;
    const double highest = std::max(0.5, static_cast<double>(series_.intervals.size()) - 0.5);
    const double whole = highest - lowest;
    // The span is held between four intervals (or the whole archive if shorter) and the whole
    // archive, centred on the middle asked for, then slid inside: on 100 intervals, 10 to 11
    // becomes 8.5 to 12.5, and -10 to 5 becomes -0.5 to 14.5.
    double span = std::clamp(last - first, std::min(kMinimumSpan, whole), whole);
    double start = (first + last - span) / 2;
    start = std::clamp(start, lowest, highest - span);
    timeAxis_->setRange(start, start + span);
}

void ArchiveChart::zoom(double factor, double anchor)
{
    const auto [first, last] = visibleRange();
    // Distances from the anchor scale by the factor, so the anchor keeps its place: view 0 to 100,
    // anchor 25 and factor 0.8 give 5 to 85.
    anchor = std::clamp(anchor, first, last);
    setVisibleRange(anchor - (anchor - first) * factor, anchor + (last - anchor) * factor);
}

void ArchiveChart::pan(double intervals)
{
    const auto [first, last] = visibleRange();
    const double lowest = -0.5;
    const double highest = std::max(0.5, static_cast<double>(series_.intervals.size()) - 0.5);
    // The shift is clamped so that neither end leaves the archive; the span is kept, and a zero
    // shift sets nothing.
    const double shift = std::clamp(intervals, lowest - first, highest - last);
    if (shift != 0) timeAxis_->setRange(first + shift, last + shift);
}

void ArchiveChart::showAll()
{
    setVisibleRange(-0.5, static_cast<double>(series_.intervals.size()) - 0.5);
}

void ArchiveChart::updateTimeLabels()
{
    // The guard stops a nested call if a connected signal fires while the categories are replaced;
    // an empty archive gets no labels.
    if (!timeAxis_ || updatingLabels_ || series_.intervals.empty()) return;
    updatingLabels_ = true;
    for (const QString& label : timeAxis_->categoriesLabels())
        timeAxis_->remove(label);

    const auto [first, last] = visibleRange();
    const QFontMetrics metrics(timeAxis_->labelsFont());
    // The last interval's time text stands for every label, with four average characters of space:
    // 800 pixels of plot and 80-pixel labels fit 10.
    const int labelWidth = metrics.horizontalAdvance(series_.intervals.back().time) + metrics.averageCharWidth() * 4;
    const int fitting = static_cast<int>(chart_->plotArea().width()) / std::max(1, labelWidth);
    const int step = LabelStep(last - first, fitting);
    // Labels stand on multiples of the step, so they keep their places while the axis pans.
    const qsizetype count = static_cast<qsizetype>(series_.intervals.size());
    // The first label is the smallest multiple of the step at or after the visible start: a start
    // of 13.2 with step 12 gives 24, then 36, on to the visible end or the last interval.
    for (qsizetype i = static_cast<qsizetype>(std::ceil(std::max(first, 0.0) / step)) * step;
         i < count && static_cast<double>(i) <= last; i += step)
        timeAxis_->append(series_.intervals[static_cast<std::size_t>(i)].time, static_cast<double>(i));
    updatingLabels_ = false;
}

QRectF ArchiveChart::barArea(int interval, bool reverse) const
{
    // Bars are in axis values: the forward bar spans x - 0.4 to x and the reverse x to x + 0.4; y
    // runs from min(volume, 0) for |volume|, so a negative volume hangs below zero. An index out
    // of range gives an empty rectangle.
    if (interval < 0 || interval >= static_cast<int>(series_.intervals.size())) return {};
    const ArchiveChartInterval& shown = series_.intervals[static_cast<std::size_t>(interval)];
    const double x = static_cast<double>(interval);
    const double volume = reverse ? shown.reverse : shown.forward;
    const double left = reverse ? x : x - kBarWidth;
    return QRectF(left, std::min(volume, 0.0), kBarWidth, std::fabs(volume));
}

int ArchiveChart::intervalAt(const QPoint& viewPoint) const
{
    // -1 means no interval: no series built, a point outside the plot area, or one beyond the
    // data. Otherwise the nearest centre is taken, so a value of 2.6 gives 3.
    if (!forward_) return -1;
    const QPointF inChart = chart_->mapFromScene(view_->mapToScene(viewPoint));
    if (!chart_->plotArea().contains(inChart)) return -1;
    const double x = chart_->mapToValue(inChart, forward_).x();
    const long interval = std::lround(x);
    if (interval < 0 || interval >= static_cast<long>(series_.intervals.size())) return -1;
    return static_cast<int>(interval);
}

QString ArchiveChart::intervalToolTip(int interval) const
{
    if (interval < 0 || interval >= static_cast<int>(series_.intervals.size())) return {};
    const ArchiveChartInterval& shown = series_.intervals[static_cast<std::size_t>(interval)];
    // The tool tip shows each interval's prepared texts rather than the plotted doubles; the
    // pressure line appears only for a series with pressure.
    QString text = shown.time + QStringLiteral("\nОбъем+: ") + shown.forwardText + QStringLiteral(" м3")
        + QStringLiteral("\nОбъем-: ") + shown.reverseText + QStringLiteral(" м3") + QStringLiteral("\nВремя работы: ")
        + shown.workHoursText + QStringLiteral(" ч");
    if (series_.hasPressure()) text += QStringLiteral("\nДавление: ") + shown.pressureText + QStringLiteral(" кг/см2");
    return text;
}

bool ArchiveChart::saveImage(const QString& path)
{
    // Every message shows the path absolute, with native separators.
    const QString shownPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // The picture is the view as it stands, with the current zoom and range.
    const QPixmap picture = view_->grab();
    // QSaveFile replaces the target only on commit; cancelWriting after a failed encode discards
    // what was written, so an earlier image stays whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowMessage(QStringLiteral("Ошибка открытия файла: ") + shownPath);
        return false;
    }
    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        ShowMessage(QStringLiteral("Ошибка записи файла: ") + shownPath);
        return false;
    }
    if (!file.commit()) {
        ShowMessage(QStringLiteral("Ошибка записи файла: ") + shownPath);
        return false;
    }
    status_->setText(QStringLiteral("Изображение сохранено в файл: ") + shownPath);
    return true;
}

QString ArchiveChart::statusText() const
{
    return status_->text();
}

void ArchiveChart::SaveImage_ButtonClick()
{
    // The suggestion sits in saveDirectory_, or in the current directory while that is empty,
    // under the archive's picture name.
    const QString suggested = QDir(saveDirectory_.isEmpty() ? QDir::currentPath() : saveDirectory_)
                                  .filePath(ArchiveChartFileName(series_.kind, series_.serialNumber));
    QString path = ChooseSaveFile(
        this, QStringLiteral("Сохранить изображение"), suggested, QStringLiteral("Изображение PNG (*.png)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    // A name with no extension gets .png; any other extension is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
    saveImage(path);
}
