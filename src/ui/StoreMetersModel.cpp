// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StoreMetersModel.h"

#include "ui/StoreWindowTexts.h"

#include <QBrush>
#include <QColor>
#include <QStringList>

#include <algorithm>
#include <map>

namespace {

// Light enough for black text on it, strong enough to be seen beside the words.
const QColor kLateColour(255, 205, 205);
// The missing colour tints a missing-records cell only when its count is above zero. The late
// colour tints only the state and age cells.
const QColor kMissingColour(255, 236, 179);

// Returns the first span of the kind, or null when the meter has none of it. A null span leaves
// that archive's cells blank and without a tool tip.
const ArchiveSpan* SpanOf(const WatchedMeter& meter, ArchiveKind kind)
{
    const auto found = std::find_if(
        meter.archives.begin(), meter.archives.end(), [kind](const ArchiveSpan& span) { return span.kind == kind; });
    return found == meter.archives.end() ? nullptr : &*found;
}

// The archive a column shows, and whether it is the column of the missing records.
std::optional<ArchiveKind> ColumnKind(int column, bool& missing)
{
    // `missing` is set for every column, including non-archive ones, so callers may read it even
    // when nullopt comes back.
    missing = column == StoreMetersModel::HourlyMissingColumn || column == StoreMetersModel::DailyMissingColumn
        || column == StoreMetersModel::MonthlyMissingColumn;
    switch (column) {
    case StoreMetersModel::HourlyNewestColumn:
    case StoreMetersModel::HourlyMissingColumn:
        return ArchiveKind::Hourly;
    case StoreMetersModel::DailyNewestColumn:
    case StoreMetersModel::DailyMissingColumn:
        return ArchiveKind::Daily;
    case StoreMetersModel::MonthlyNewestColumn:
    case StoreMetersModel::MonthlyMissingColumn:
        return ArchiveKind::Monthly;
    default:
        return std::nullopt;
    }
}

// An empty tag set gives an empty string. The filter text and the sort key both use this same
// text.
QString TagsText(const MeterTags& tags)
{
    QStringList pairs;
    for (const auto& [key, value] : tags)
        pairs << key + u'=' + value;
    return pairs.join(QStringLiteral(", "));
}

} // namespace

void StoreMetersModel::setMeters(std::vector<WatchedMeter> meters, const QDateTime& now)
{
    // A full reset, since the whole list is replaced. The reset drops the view's selection, which
    // is why StoreWindow reselects the kept serial afterwards.
    beginResetModel();
    meters_ = std::move(meters);
    now_ = now;
    endResetModel();
}

void StoreMetersModel::clear()
{
    // Keeps the earlier now_, so only the rows go.
    setMeters({}, now_);
}

void StoreMetersModel::setArchives(const std::vector<WatchedMeter>& counted)
{
    // Counted meters are indexed by id. Those without an id cannot be matched, and a duplicated id
    // keeps the last meter with it.
    std::map<qint64, const WatchedMeter*> byId;
    for (const WatchedMeter& meter : counted)
        if (meter.id) byId[meter.id->value] = &meter;
    for (WatchedMeter& meter : meters_) {
        const auto found = meter.id ? byId.find(meter.id->value) : byId.end();
        // A listed meter that the count lacks, or that has no id, gets no spans. No spans from an
        // earlier count stay behind.
        meter.archives = found == byId.end() ? std::vector<ArchiveSpan> {} : found->second->archives;
    }
    // Only the six archive columns change, so dataChanged covers HourlyNewest to MonthlyMissing
    // over every row. It is skipped on an empty list, where rowCount() - 1 would be -1.
    if (!meters_.empty()) emit dataChanged(index(0, HourlyNewestColumn), index(rowCount() - 1, MonthlyMissingColumn));
}

int StoreMetersModel::rowOfSerial(std::uint16_t serialNumber) const
{
    // Linear search. When two rows share a serial, the first one wins.
    for (std::size_t row = 0; row < meters_.size(); ++row)
        if (meters_[row].serialNumber == serialNumber) return static_cast<int>(row);
    return -1;
}

int StoreMetersModel::lateCount() const
{
    // Never-read meters pass nullopt to IsLate, so whether they count as late is decided there.
    return static_cast<int>(std::count_if(meters_.begin(), meters_.end(),
        [this](const WatchedMeter& meter) { return StoreWindowTexts::IsLate(ageSeconds(meter)); }));
}

std::optional<qint64> StoreMetersModel::ageSeconds(const WatchedMeter& meter) const
{
    if (!meter.lastSuccess) return std::nullopt;
    // A reading stamped ahead of this computer's clock is as fresh as can be.
    return std::max<qint64>(0, meter.lastSuccess->secsTo(now_));
}

int StoreMetersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(meters_.size());
}

int StoreMetersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StoreMetersModel::data(const QModelIndex& index, int role) const
{
    // An index past the end, such as one held across a reset, answers nothing.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const WatchedMeter& meter = meters_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return display(meter, column);
    case SortRole:
        return sortKey(meter, column);
    case FilterRole: {
        // Name, link, tags and serial are joined with spaces. The proxy matches the filter's text
        // as a substring, so "12" finds serial 1234 as well as any name containing it.
        QString text = meter.name + u' ' + meter.link + u' ' + TagsText(meter.tags);
        if (meter.serialNumber) text += u' ' + QString::number(*meter.serialNumber);
        return text;
    }
    case Qt::TextAlignmentRole:
        if (column == NameColumn || column == LinkColumn || column == TagsColumn || column == StateColumn)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        // Late tinting applies only to state and age. Archive columns take the missing colour only
        // on their missing-count cells, so newest-record cells are never tinted.
        if ((column == StateColumn || column == AgeColumn) && StoreWindowTexts::IsLate(ageSeconds(meter)))
            return QBrush(kLateColour);
        bool missing = false;
        const auto kind = ColumnKind(column, missing);
        const ArchiveSpan* span = kind ? SpanOf(meter, *kind) : nullptr;
        if (missing && span && span->missing > 0) return QBrush(kMissingColour);
        return {};
    }
    case Qt::ForegroundRole:
        // Black on the light marks whatever the style's text colour.
        if (data(index, Qt::BackgroundRole).isValid()) return QBrush(Qt::black);
        return {};
    case Qt::ToolTipRole: {
        bool missing = false;
        const auto kind = ColumnKind(column, missing);
        const ArchiveSpan* span = kind ? SpanOf(meter, *kind) : nullptr;
        // Both columns of an archive show the same summary of its span. Columns outside the
        // archives have no tool tip.
        if (!span) return {};
        return QStringLiteral("Записей: %1, с %2 по %3, пропущено: %4")
            .arg(span->stored)
            .arg(StoreWindowTexts::RecordTimeText(span->first), StoreWindowTexts::RecordTimeText(span->newest))
            .arg(span->missing);
    }
    default:
        return {};
    }
}

QVariant StoreMetersModel::display(const WatchedMeter& meter, int column) const
{
    const std::optional<qint64> age = ageSeconds(meter);
    switch (column) {
    case NameColumn:
        return meter.name;
    case SerialColumn:
        // An int rather than text, so the cell shows a number. A meter without a serial shows an
        // empty cell.
        return meter.serialNumber ? QVariant(int(*meter.serialNumber)) : QVariant();
    case LinkColumn:
        return meter.link;
    case LastReadingColumn:
        return meter.lastSuccess ? StoreWindowTexts::LocalTimeText(*meter.lastSuccess) : QString();
    case AgeColumn:
        return age ? StoreWindowTexts::AgeText(*age) : QString();
    case StateColumn:
        // StateWord also receives nullopt, so a never-read meter still gets a state word.
        return StoreWindowTexts::StateWord(age);
    case TagsColumn:
        return TagsText(meter.tags);
    default:
        break;
    }
    bool missing = false;
    const auto kind = ColumnKind(column, missing);
    const ArchiveSpan* span = kind ? SpanOf(meter, *kind) : nullptr;
    if (!span) return {};
    if (missing) return QString::number(span->missing);
    return StoreWindowTexts::RecordTimeText(span->newest);
}

QVariant StoreMetersModel::sortKey(const WatchedMeter& meter, int column) const
{
    switch (column) {
    case NameColumn:
        return meter.name;
    case SerialColumn:
        // -1 sorts meters without a serial before serial 0 in ascending order.
        return meter.serialNumber ? int(*meter.serialNumber) : -1;
    case LinkColumn:
        return meter.link;
    case LastReadingColumn:
    case AgeColumn:
    case StateColumn:
        // Oldest first when ascending by time; never read before everything.
        return meter.lastSuccess ? meter.lastSuccess->toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    case TagsColumn:
        return TagsText(meter.tags);
    default:
        break;
    }
    bool missing = false;
    const auto kind = ColumnKind(column, missing);
    const ArchiveSpan* span = kind ? SpanOf(meter, *kind) : nullptr;
    // Each column keeps a single key type: numbers for missing counts, with -1 for no span, and
    // strings for newest records, empty for no span. This way sorting compares like with like.
    if (!span) return missing ? QVariant(-1LL) : QVariant(QString());
    // Newest-record columns sort by the record's ISO text, not by the shown local text.
    return missing ? QVariant(span->missing) : QVariant(span->newest.isoText());
}

QVariant StoreMetersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Имя");
    case SerialColumn:
        return QStringLiteral("Зав. номер");
    case LinkColumn:
        return QStringLiteral("Линия");
    case LastReadingColumn:
        // The line breaks give two-line headers. FitColumns measures each line on its own.
        return QStringLiteral("Последнее\nчтение");
    case AgeColumn:
        return QStringLiteral("Давность");
    case StateColumn:
        return QStringLiteral("Состояние");
    case HourlyNewestColumn:
        return QStringLiteral("Часовой:\nпоследняя");
    case HourlyMissingColumn:
        return QStringLiteral("Часовой:\nпропуски");
    case DailyNewestColumn:
        return QStringLiteral("Суточный:\nпоследняя");
    case DailyMissingColumn:
        return QStringLiteral("Суточный:\nпропуски");
    case MonthlyNewestColumn:
        return QStringLiteral("Месячный:\nпоследняя");
    case MonthlyMissingColumn:
        return QStringLiteral("Месячный:\nпропуски");
    case TagsColumn:
        return QStringLiteral("Метки");
    default:
        return {};
    }
}

StoreMetersFilter::StoreMetersFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // FilterRole ignores the column, so keying on the name column still searches every field.
    // Matching and sorting are both case-insensitive.
    setFilterRole(StoreMetersModel::FilterRole);
    setFilterKeyColumn(StoreMetersModel::NameColumn);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setSortRole(StoreMetersModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}
