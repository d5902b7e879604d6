// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrafficMonitorModel.h"

#include "instrument/FrameLine.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>

#include <algorithm>
#include <vector>

namespace {

// Dark red on a pale red: readable, and unmistakable beside the plain rows.
const QColor kErrorText(0x8B, 0x00, 0x00);
const QColor kErrorBackground(0xFD, 0xE2, 0xDE);
// The direction arrows of rows not in error: Sent takes kSentArrow and every other direction,
// Unanswered included, takes kReceivedArrow; an error row's kErrorText wins over both in roleData.
const QColor kSentArrow(0x1F, 0x4E, 0xA8);
const QColor kReceivedArrow(0x1B, 0x6E, 0x2A);

// The count, then the bytes sixteen to a line, as a hex dump reads.
QString bytesToolTip(qsizetype count, const QString& hex)
{
    // kLineChars is three hex characters per byte, so each slice covers sixteen bytes, and mid
    // takes one character fewer so a line does not end on the slice's last character. For a
    // 59-character hex text the loop slices at 0 (47 characters) and at 48 (11 characters); an
    // empty hex leaves only the count line.
    constexpr qsizetype kLineChars = 16 * 3;
    QString text = QStringLiteral("Байт: ") + QString::number(count);
    for (qsizetype at = 0; at < hex.size(); at += kLineChars)
        text += QLatin1Char('\n') + hex.mid(at, kLineChars - 1);
    return text;
}

} // namespace

// Copies the record's bytes into a QByteArray the frame owns, so the captured frame can still be
// decoded after the FrameRecord and its buffer are gone; the braces fill the fields in their
// declared order.
CapturedFrame CapturedFrame::of(const FrameRecord& frame, const FrameContext& context)
{
    return { frame.msecsSinceEpoch, frame.direction, frame.link, frame.format, context,
        QByteArray(reinterpret_cast<const char*>(frame.bytes.data()), static_cast<qsizetype>(frame.bytes.size())) };
}

TrafficMonitorModel::TrafficMonitorModel(QObject* parent)
    : QAbstractTableModel(parent)
    , fixedFont_(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    // Thin arrows at text size are hard to tell apart at a glance.
    arrowFont_.setBold(true);
    // The arrows get a bold font 1.4 times the default point size; roleData hands it out for
    // DirectionColumn alone.
    arrowFont_.setPointSizeF(QFont().pointSizeF() * 1.4);
}

// The caller's frames are moved into entries_ and the deque is left empty. The return counts rows
// removed from what the view shows, which with only errors is the error rows dropped, not the
// frames. Example: 9,990 held and 30 arriving make 10,020, so the 20 oldest go first and then 30
// rows follow.
int TrafficMonitorModel::append(std::deque<CapturedFrame>& frames)
{
    // More than the list holds at once: only the newest can stay.
    while (frames.size() > kCapacity)
        frames.pop_front();
    // Nothing arrived: no rows change and nothing is dropped.
    if (frames.empty()) return 0;
    const std::size_t total = entries_.size() + frames.size();
    // Dropping comes before inserting so that entries_ never holds more than kCapacity and the
    // inserted row numbers below are counted on the shortened list; since frames now holds at most
    // kCapacity, the excess never exceeds entries_.size(), as dropOldest requires.
    const int rowsDropped = dropOldest(total > kCapacity ? total - kCapacity : 0);

    if (!onlyErrors_) {
        const int first = static_cast<int>(entries_.size());
        // New rows go after the last, numbered from the held count: 30 frames after 9,980 held
        // become rows 9,980 to 10,009.
        beginInsertRows({}, first, first + static_cast<int>(frames.size()) - 1);
        for (CapturedFrame& frame : frames)
            entries_.push_back({ std::move(frame), std::nullopt });
        endInsertRows();
    } else {
        // With only errors shown each new frame is decoded at once to learn whether it is a row;
        // its serial is taken after push_back, when entries_.size() - 1 is its index, and by then
        // the earlier frames are there for an unanswered reply to name its request.
        std::vector<std::uint64_t> errors;
        for (CapturedFrame& frame : frames) {
            entries_.push_back({ std::move(frame), std::nullopt });
            if (decoded(entries_.size() - 1).isError()) errors.push_back(firstSerial_ + entries_.size() - 1);
        }
        // The entries are already in entries_, but rows map only through errorSerials_, so the
        // view hears of rows just as they join that list; a batch without errors signals nothing.
        if (!errors.empty()) {
            const int first = static_cast<int>(errorSerials_.size());
            beginInsertRows({}, first, first + static_cast<int>(errors.size()) - 1);
            errorSerials_.insert(errorSerials_.end(), errors.begin(), errors.end());
            endInsertRows();
        }
    }
    frames.clear();
    return rowsDropped;
}

// Removes the count oldest entries, which must not exceed entries_.size(); firstSerial_ moves on
// by the same count, so every surviving entry and error serial keeps its number. Returns how many
// shown rows went.
int TrafficMonitorModel::dropOldest(std::size_t count)
{
    if (count == 0) return 0;
    const auto drop = [this, count] {
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(count));
        firstSerial_ += count;
    };
    if (!onlyErrors_) {
        beginRemoveRows({}, 0, static_cast<int>(count) - 1);
        drop();
        endRemoveRows();
        return static_cast<int>(count);
    }
    // errorSerials_ ascends, so the shown rows to remove are its leading serials below newFirst.
    // Example: firstSerial_ 100, count 5, serials {102, 104, 107}: rows 0 and 1 go, and 107 now
    // maps to index 107 - 105 = 2.
    const std::uint64_t newFirst = firstSerial_ + count;
    std::size_t rows = 0;
    while (rows < errorSerials_.size() && errorSerials_[rows] < newFirst)
        ++rows;
    // The entries still go but no view row does, so no remove signal is sent.
    if (rows == 0) {
        drop(); // none of them was shown
        return 0;
    }
    // The serials and the entries are erased between the begin and end calls, so the view sees the
    // model already shortened.
    beginRemoveRows({}, 0, static_cast<int>(rows) - 1);
    errorSerials_.erase(errorSerials_.begin(), errorSerials_.begin() + static_cast<std::ptrdiff_t>(rows));
    drop();
    endRemoveRows();
    return static_cast<int>(rows);
}

void TrafficMonitorModel::clear()
{
    beginResetModel();
    // firstSerial_ moves past the cleared entries instead of returning to zero, so serials keep
    // rising across clears.
    firstSerial_ += entries_.size();
    entries_.clear();
    errorSerials_.clear();
    endResetModel();
}

void TrafficMonitorModel::setOnlyErrors(bool onlyErrors)
{
    if (onlyErrors == onlyErrors_) return;
    // Rows change wholesale, so the view is reset; turning errors on decodes every held entry, up
    // to kCapacity of them, to rebuild the list, and turning them off just empties it.
    beginResetModel();
    onlyErrors_ = onlyErrors;
    errorSerials_.clear();
    if (onlyErrors_) collectErrors();
    endResetModel();
}

void TrafficMonitorModel::collectErrors()
{
    // Walks the entries oldest first, so errorSerials_ comes out ascending, the order dropOldest
    // and entryIndexOfRow rely on.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (decoded(i).isError()) errorSerials_.push_back(firstSerial_ + i);
}

// Decodes on first request and keeps the result in the entry's mutable cache, so a const caller
// can fill it and later calls return the same object; index must lie within entries_.
const DecodedFrame& TrafficMonitorModel::decoded(std::size_t index) const
{
    const Entry& entry = entries_[index];
    if (!entry.decoded) {
        const CapturedFrame& frame = entry.frame;
        // The span views the entry's own bytes, which stay in the entry while it is held.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(frame.bytes.constData()),
            static_cast<std::size_t>(frame.bytes.size()));
        entry.decoded
            = DecodeFrame({ frame.msecsSinceEpoch, frame.direction, frame.link, frame.format, bytes }, frame.context);
        // An unanswered reply gets its request appended once, at first decode; what is found
        // depends on the rows held at that moment, and the cache keeps that text afterwards.
        if (frame.direction == FrameDirection::Unanswered) entry.decoded->meaning += unansweredRequestText(index);
    }
    return *entry.decoded;
}

QString TrafficMonitorModel::unansweredRequestText(std::size_t index) const
{
    // A lost reply names its request: the request's time, and what it asked while its row is still held,
    // so that the line reads alone, in "only errors" and in a saved journal too.
    const CapturedFrame& lost = entries_[index].frame;
    // No request was seen for this frame, so nothing is appended.
    if (!lost.context.requestSeen) return {};
    QString text = QStringLiteral(" на запрос от ") + FrameClockText(lost.context.requestMsecsSinceEpoch);
    constexpr std::size_t kLookBack = 16; // the request is the row before, unless other links spoke between
    // std::min(index, kLookBack) keeps the walk inside entries_: at index 3 only entries 2, 1 and
    // 0 are checked. A match needs a Sent frame on the same link with exactly the request's time,
    // and decoding it here fills its cache too.
    for (std::size_t back = 1; back <= std::min(index, kLookBack); ++back) {
        const CapturedFrame& earlier = entries_[index - back].frame;
        if (earlier.direction == FrameDirection::Sent && earlier.link == lost.link
            && earlier.msecsSinceEpoch == lost.context.requestMsecsSinceEpoch)
            return text + QStringLiteral(": ") + decoded(index - back).meaning;
    }
    // The request has left the list or lies more than sixteen rows back: only its time is named.
    return text;
}

std::size_t TrafficMonitorModel::entryIndexOfRow(int row) const
{
    const auto index = static_cast<std::size_t>(row);
    // With only errors a row holds a serial, turned into an index by subtracting firstSerial_:
    // serial 107 with firstSerial_ 105 is index 2. The row is not range-checked here; data and
    // multiData check it first.
    return onlyErrors_ ? static_cast<std::size_t>(errorSerials_[index] - firstSerial_) : index;
}

const DecodedFrame& TrafficMonitorModel::decodedAt(int row) const
{
    return decoded(entryIndexOfRow(row));
}

// Covers the rows shown, so with only errors the lines hold the error frames alone; any frame not
// yet decoded is decoded here.
QStringList TrafficMonitorModel::lines() const
{
    QStringList lines;
    const int rows = rowCount();
    lines.reserve(rows);
    for (int row = 0; row < rows; ++row)
        lines << FrameLine(decodedAt(row));
    return lines;
}

int TrafficMonitorModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return static_cast<int>(onlyErrors_ ? errorSerials_.size() : entries_.size());
}

int TrafficMonitorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficMonitorModel::data(const QModelIndex& index, int role) const
{
    // Rows or columns out of range get an empty value before entryIndexOfRow could index past its
    // lists.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) return {};
    return roleData(index.row(), index.column(), decodedAt(index.row()), role);
}

void TrafficMonitorModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    // An out-of-range cell gets every requested role cleared rather than left as it was.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) {
        for (QModelRoleData& data : roleDataSpan)
            data.clearData();
        return;
    }
    const DecodedFrame& frame = decodedAt(index.row());
    for (QModelRoleData& data : roleDataSpan)
        data.setData(roleData(index.row(), index.column(), frame, data.role()));
}

QVariant TrafficMonitorModel::roleData(int row, int column, const DecodedFrame& frame, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case TimeColumn:
            return FrameClockText(frame.msecsSinceEpoch);
        case DirectionColumn:
            return FrameDirectionText(frame.direction);
        case LinkColumn:
            return FrameLinkText(frame.link);
        case RoundTripColumn:
            // A negative round trip gives an empty QVariant, so the cell stays blank instead of
            // showing a number.
            return frame.roundTripMs >= 0 ? QVariant(frame.roundTripMs) : QVariant();
        case MeaningColumn:
            return frame.meaning;
        case BytesColumn:
            return frame.hex;
        }
        return {};
    case Qt::ToolTipRole:
        switch (column) {
        case TimeColumn:
            return FrameTimeText(frame.msecsSinceEpoch);
        case BytesColumn:
            // The count comes from the stored bytes, so the row is mapped back to its entry; the
            // decoded hex supplies the lines.
            return bytesToolTip(entries_[entryIndexOfRow(row)].frame.bytes.size(), frame.hex);
        default:
            // Other columns show the meaning, with an error row's fault text in front of it.
            return frame.isError() ? FrameFaultText(frame.fault) + QStringLiteral(": ") + frame.meaning : frame.meaning;
        }
    case Qt::ForegroundRole:
        // Error rows take the error colour in every column, ahead of the arrows' colours.
        if (frame.isError()) return QBrush(kErrorText);
        if (column == DirectionColumn)
            return QBrush(frame.direction == FrameDirection::Sent ? kSentArrow : kReceivedArrow);
        return {};
    case Qt::BackgroundRole:
        return frame.isError() ? QVariant(QBrush(kErrorBackground)) : QVariant();
    case Qt::FontRole:
        // The fixed-width font where characters must line up: the hex bytes and the clock.
        if (column == BytesColumn || column == TimeColumn) return fixedFont_;
        if (column == DirectionColumn) return arrowFont_;
        return {};
    case Qt::TextAlignmentRole:
        // Centred, so the round trip stands clear of the meaning beside it.
        if (column == RoundTripColumn || column == DirectionColumn) return QVariant(Qt::AlignCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TrafficMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the column headers have text; rows have none.
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant(section == RoundTripColumn ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Время");
    case DirectionColumn:
        return QStringLiteral("Напр.");
    case LinkColumn:
        return QStringLiteral("Интерфейс");
    case RoundTripColumn:
        return QStringLiteral("Ответ, мс");
    case MeaningColumn:
        return QStringLiteral("Расшифровка");
    case BytesColumn:
        return QStringLiteral("Байты");
    }
    return {};
}
