// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/SharedPostgresCluster.h"
#include "sim/ArchiveEntry.h"
#include "store/MeterStore.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace storetest {

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// A record of a steadily running meter: `hours` after 2024-01-01 00:00 for an
// hourly record, days or months after it for the others.
sim::ArchiveEntry EntryAt(ArchiveKind kind, int step);
ArchiveRecordBytes BytesOf(const sim::ArchiveEntry& entry);
std::vector<ArchiveRecordBytes> RecordRun(ArchiveKind kind, int first, int count);

// A fresh empty store on the test's backend, and a way to look into it and to
// change it behind the store's back, as another program could.
class StoreTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;

    bool isSqlite() const { return GetParam() == Backend::Sqlite; }
    const StoreLocation& location() const { return location_; }
    QString sqlitePath() const { return dir_.filePath(QStringLiteral("meters.db")); }

    // Opens the store; a failure to open fails the test.
    std::unique_ptr<MeterStore> openStore(const StoreOptions& options = {});
    StoreResult<std::unique_ptr<MeterStore>> tryOpen(const StoreOptions& options = {}) const;

    // Statements on a connection of their own (the superuser's on PostgreSQL).
    bool rawExec(const QStringList& statements);
    // The first column of the first row, or an invalid value when there is none.
    QVariant rawValue(const QString& query);
    qint64 rawCount(const QString& table)
    {
        return rawValue(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }

    QTemporaryDir dir_;
    QString database_;
    StoreLocation location_;
};

// The zone of the test meter's clock: three hours ahead of UTC the whole year.
inline constexpr const char* kMeterZone = "Europe/Moscow";

// The test's store with one meter registered (in kMeterZone) and a run begun.
class ArchiveStoreTest : public StoreTest {
protected:
    void SetUp() override;

    StoreResult<ArchiveWriteCounts> store(
        ArchiveKind kind, const std::vector<ArchiveRecordBytes>& records, std::optional<RunId> run = std::nullopt);
    RunRecord runRecord();
    std::vector<StoredArchiveRecord> all(ArchiveKind kind);

    std::unique_ptr<MeterStore> store_;
    MeterId meter_;
    RunId run_;
};

} // namespace storetest
