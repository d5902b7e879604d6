// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/WatchedMeters.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSortFilterProxyModel>

#include <optional>
#include <vector>

// The store's meters as the store window lists them: name, serial number, the
// last successful reading, its age and the state that follows from it, then
// for each archive its newest record and the records missing, then the tags.
class StoreMetersModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        NameColumn,
        SerialColumn,
        LinkColumn,
        LastReadingColumn,
        AgeColumn,
        StateColumn,
        HourlyNewestColumn,
        HourlyMissingColumn,
        DailyNewestColumn,
        DailyMissingColumn,
        MonthlyNewestColumn,
        MonthlyMissingColumn,
        TagsColumn,
        ColumnCount
    };
    // What the filter looks in (name, serial number, tags) and what the columns sort by.
    static constexpr int FilterRole = Qt::UserRole + 1;
    static constexpr int SortRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;

    // The meters as the store gave them; ages count to `now`.
    void setMeters(std::vector<WatchedMeter> meters, const QDateTime& now);
    void clear();
    // The archives' spans of the meters listed, counted after the list: each meter takes those of its id.
    void setArchives(const std::vector<WatchedMeter>& counted);
    const WatchedMeter& meter(int row) const { return meters_.at(static_cast<std::size_t>(row)); }
    // The row of the meter of this serial number; -1 when none.
    int rowOfSerial(std::uint16_t serialNumber) const;
    int lateCount() const;
    std::optional<qint64> ageSeconds(const WatchedMeter& meter) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant display(const WatchedMeter& meter, int column) const;
    QVariant sortKey(const WatchedMeter& meter, int column) const;

    std::vector<WatchedMeter> meters_;
    QDateTime now_;
};

// The meters whose name, serial number or tags hold the filter's text, sorted
// by the column's own order (numbers as numbers, times as times).
class StoreMetersFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit StoreMetersFilter(QObject* parent = nullptr);
};
