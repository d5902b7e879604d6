// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveRecord.h"
#include "archive/ArchiveReportFormat.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

// Stored archive records as the report prints them: a row per pair of
// consecutive records, the report's columns with the report's own texts. A
// row's texts are made when it is first shown, so a year of hours costs
// nothing until it is scrolled through.
class StoreRecordsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // `run`: consecutive records, oldest first.
    void setRecords(ArchiveKind kind, const ArchiveReportSettings& settings, std::vector<ArchiveRecord> run);
    void clear();
    ArchiveKind kind() const { return kind_; }
    const std::vector<ArchiveRecord>& records() const { return run_; }
    // The report's texts of the interval's columns.
    const QStringList& rowTexts(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ArchiveKind kind_ = ArchiveKind::Hourly;
    ArchiveReportSettings settings_;
    std::vector<ArchiveRecord> run_;
    QStringList header_;
    mutable std::vector<QStringList> rows_; // made on first use
};

// The report's column titles of the kind ("Время", "Объем+,м3", ...).
QStringList ArchiveReportColumns(ArchiveKind kind);
