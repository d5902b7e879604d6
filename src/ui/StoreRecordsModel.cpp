// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StoreRecordsModel.h"

#include "text/Cp1251.h"

namespace {

// A report line's columns as the operator reads them: without the padding and the line's end.
QStringList Columns(const QString& line)
{
    // For example, "  12.5 \r" becomes "12.5", since trimming removes both the padding and the
    // carriage return.
    QStringList columns = line.split(u'\t');
    for (QString& column : columns)
        column = column.trimmed();
    return columns;
}

} // namespace

QStringList ArchiveReportColumns(ArchiveKind kind)
{
    // The header of an empty report: its third line.
    const QStringList lines = FromCp1251(FormatArchiveReport(kind, {}, {})).split(QStringLiteral("\r\n"));
    return lines.size() > 2 ? Columns(lines[2]) : QStringList();
}

void StoreRecordsModel::setRecords(
    ArchiveKind kind, const ArchiveReportSettings& settings, std::vector<ArchiveRecord> run)
{
    beginResetModel();
    kind_ = kind;
    settings_ = settings;
    run_ = std::move(run);
    header_ = ArchiveReportColumns(kind);
    // n records make n - 1 rows, one per consecutive pair; zero or one record makes none. Every
    // row starts as an empty list, which means "not yet made".
    rows_.assign(run_.size() > 1 ? run_.size() - 1 : 0, {});
    endResetModel();
}

void StoreRecordsModel::clear()
{
    // Keeps the kind and settings, so the header stays while the rows go.
    setRecords(kind_, settings_, {});
}

const QStringList& StoreRecordsModel::rowTexts(int row) const
{
    QStringList& texts = rows_.at(static_cast<std::size_t>(row));
    // Row r is the interval from run_[r] to run_[r + 1]. For example, row 0 spans the first record
    // to the second. The texts are made once and cached in the mutable rows_.
    if (texts.isEmpty()) {
        const std::size_t later = static_cast<std::size_t>(row) + 1;
        texts = Columns(QString::fromStdString(ArchiveReportLine(kind_, settings_, run_[later - 1], run_[later])));
    }
    return texts;
}

int StoreRecordsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StoreRecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(header_.size());
}

QVariant StoreRecordsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    const QStringList& texts = rowTexts(index.row());
    // A line with fewer columns than the header leaves its last cells empty.
    return index.column() < texts.size() ? texts[index.column()] : QString();
}

QVariant StoreRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= header_.size()) return {};
    return header_[section];
}
