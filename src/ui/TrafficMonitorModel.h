// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/FrameDecoder.h"
#include "instrument/FrameSequence.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QFont>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>

// A frame as the observer caught it: its own copy of the bytes and what the
// frames before it said, so it can be decoded later, in any order.
struct CapturedFrame {
    qint64 msecsSinceEpoch = 0;
    FrameDirection direction = FrameDirection::Sent;
    LinkKind link = LinkKind::Serial;
    FrameFormat format = FrameFormat::Rtu;
    FrameContext context;
    QByteArray bytes;

    static CapturedFrame of(const FrameRecord& frame, const FrameContext& context);
};

// The traffic monitor's list: the last kCapacity frames, oldest first, decoded
// when first shown. With "only errors" it lists the frames in error alone.
class TrafficMonitorModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr std::size_t kCapacity = 10'000;
    enum Column { TimeColumn, DirectionColumn, LinkColumn, RoundTripColumn, MeaningColumn, BytesColumn, ColumnCount };

    explicit TrafficMonitorModel(QObject* parent = nullptr);

    // Adds frames after the newest, dropping the oldest beyond the capacity.
    // Returns how many rows left the top of the list.
    int append(std::deque<CapturedFrame>& frames);
    void clear();
    void setOnlyErrors(bool onlyErrors);
    bool onlyErrors() const { return onlyErrors_; }

    std::size_t frameCount() const { return entries_.size(); }
    // The frame a row shows.
    const DecodedFrame& decodedAt(int row) const;
    // The lines of every row shown, as the journal and the command line write them.
    QStringList lines() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Every role a cell is painted with, from one look-up of its frame.
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        CapturedFrame frame;
        mutable std::optional<DecodedFrame> decoded;
    };

    const DecodedFrame& decoded(std::size_t index) const;
    QVariant roleData(int row, int column, const DecodedFrame& frame, int role) const;
    // " на запрос от 14:03:27.512: адрес 1, ..." after a lost reply's own words.
    QString unansweredRequestText(std::size_t index) const;
    std::size_t entryIndexOfRow(int row) const;
    int dropOldest(std::size_t count);
    void collectErrors();

    std::deque<Entry> entries_;
    std::uint64_t firstSerial_ = 0; // the serial number of entries_.front(), counted since the start
    bool onlyErrors_ = false;
    std::deque<std::uint64_t> errorSerials_; // with only errors shown: the entries in error, in order
    QFont fixedFont_;
    QFont arrowFont_;
};
