// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleStore.h"

#include "sim/ArchiveEntry.h"
#include "store/MeterStore.h"

#include <QFile>

#include <cmath>
#include <vector>

namespace {

// Zero-initialising `bytes` means any bytes past the encoded record stay zero.
ArchiveRecordBytes Bytes(const sim::ArchiveEntry& entry)
{
    const sim::RecordBytes encoded = entry.encode();
    ArchiveRecordBytes bytes {};
    std::copy(encoded.begin(), encoded.end(), bytes.begin());
    return bytes;
}

// The counters of a waterworks meter at `at`, `step` hours after its first record:
// more water by day than at night, a reverse flow now and then.
sim::ArchiveEntry EntryAt(const QDateTime& at, long long step, int meter)
{
    sim::ArchiveEntry entry;
    entry.hour = static_cast<std::uint8_t>(at.time().hour());
    entry.day = static_cast<std::uint8_t>(at.date().day());
    entry.month = static_cast<std::uint8_t>(at.date().month());
    entry.yearOfCentury = static_cast<std::uint8_t>(at.date().year() - 2000);
    // This is a sine over the day with a 24-hour period, shifted by six hours: it is 1 at 12:00,
    // -1 at 00:00, and 0 at 06:00 and 18:00.
    const double daytime = std::sin((at.time().hour() - 6) * 3.14159265 / 12);
    // Each meter starts its counter at (meter % 50) million, so meter 53 starts where meter 3
    // does. The counter grows 1800 an hour, with ±600 from the time of day. For example, meter 3
    // at step 10 and noon gives 3,000,000 + 18,000 + 600 = 3,018,600. The daytime term changes by
    // at most about 157 between neighbouring hours, so it never outweighs the 1800 step.
    entry.forwardTotal = 1000000LL * (meter % 50) + 1800LL * step + static_cast<long long>(600 * daytime);
    // The extra 150 is added only on steps that are multiples of 97, step 0 included, and is not
    // carried into later steps.
    entry.reverseTotal = 3LL * step + (step % 97 == 0 ? 150 : 0);
    entry.workTimeSeconds = static_cast<std::int32_t>(3600 * step);
    entry.agcVoltageHundredths = static_cast<std::uint16_t>(250 + step % 40);
    // Step 0 is a multiple of 500 as well, so every meter's first record counts one failure.
    entry.failureCount = static_cast<std::uint16_t>(step % 500 == 0 ? 1 : 0);
    entry.faultCode = static_cast<std::uint8_t>(step % 1000 == 17 ? 0x12 : 0);
    // Pressure is 3.6 at noon and 4.8 at midnight, plus 0 to 0.18 from (step * 13) % 10.
    entry.pressure = static_cast<float>(4.2 - 0.6 * daytime + static_cast<double>((step * 13) % 10) * 0.02);
    return entry;
}

QString StoreFailure(const StoreError& error)
{
    return StoreErrorText(error);
}

} // namespace

QString WriteSampleStore(const QString& path, const SampleStoreShape& shape)
{
    // The store is built under a ".part" name, and a leftover one with its -wal and -shm files is
    // removed first. That way a run that stopped halfway is never reopened and added to.
    const QString part = path + QStringLiteral(".part");
    for (const char* suffix : { "", "-wal", "-shm" })
        QFile::remove(part + QLatin1String(suffix));
    StoreLocation location;
    location.filePath = part;
    {
        auto opened = MeterStore::open(location);
        if (!opened.ok()) return StoreFailure(opened.error);
        MeterStore& store = **opened.value;
        // `now` is cut back to its hour: 14:37 gives 14:00. The usual meter's newest record is
        // then 13:00, and a late meter's is 08:00.
        const QDateTime lastHour(shape.now.date(), QTime(shape.now.time().hour(), 0));
        static const char* const kSites[] = { "north", "south", "east", "west" };
        for (int meter = 0; meter < shape.meters; ++meter) {
            // Meters 4, 13, 22, … are late (one in nine), and meters 2, 9, 16, … have the gap (one
            // in seven).
            const bool late = meter % 9 == 4;
            const bool gap = meter % 7 == 2;
            const QDateTime newest = lastHour.addSecs(late ? -6 * 3600 : -3600);
            // Each meter that is not late was read 1 to 50 minutes before `now`, by meter % 50:
            // meter 0 a minute before, meter 49 fifty.
            const QDateTime readAt = late ? shape.now.addSecs(-6 * 3600) : shape.now.addSecs(-60 * (meter % 50 + 1));
            const QString name = QStringLiteral("Узел %1").arg(meter + 1, 3, 10, QLatin1Char('0'));
            const MeterTags tags { { QStringLiteral("site"), QLatin1String(kSites[meter % 4]) } };
            const auto id = store.registerMeter(
                static_cast<std::uint16_t>(1000 + meter), name, readAt.toUTC(), StoreTimes::ComputerZone(), tags);
            if (!id.ok()) return StoreFailure(id.error);
            const auto run = store.beginRun(
                { RunOperation::Archive, ArchiveKind::Hourly, name, QString(), readAt.toUTC().addSecs(-30) });
            if (!run.ok()) return StoreFailure(run.error);
            if (const auto bound = store.setRunMeter(*run.value, *id.value); !bound.ok())
                return StoreFailure(bound.error);

            std::vector<ArchiveRecordBytes> hours, days, months;
            hours.reserve(static_cast<std::size_t>(shape.hours));
            // The first record lies hours - 1 hours before `newest`, so the hourly series ends
            // exactly at `newest`.
            const QDateTime first = newest.addSecs(-3600LL * (shape.hours - 1));
            for (long long step = 0; step < shape.hours; ++step) {
                const QDateTime at = first.addSecs(3600 * step);
                // Steps hours-112 through hours-101 are skipped: twelve hours ending 100 hours
                // before `newest`. With 10000 hours that is steps 9888 to 9899. A midnight inside
                // the gap loses its daily record too.
                if (gap && step >= shape.hours - 112 && step < shape.hours - 100) continue;
                const sim::ArchiveEntry entry = EntryAt(at, step, meter);
                hours.push_back(Bytes(entry));
                // Daily and monthly records are copies of the hourly entry at that midnight, so
                // all three archives agree on their counters.
                if (at.time().hour() == 0) days.push_back(Bytes(entry));
                if (at.time().hour() == 0 && at.date().day() == 1) months.push_back(Bytes(entry));
            }
            for (const auto& [kind, records] : { std::pair { ArchiveKind::Hourly, &hours },
                     std::pair { ArchiveKind::Daily, &days }, std::pair { ArchiveKind::Monthly, &months } }) {
                ArchiveBatch batch;
                batch.meter = *id.value;
                batch.kind = kind;
                batch.records = *records;
                batch.run = *run.value;
                const auto stored = store.storeArchiveRecords(batch);
                if (!stored.ok()) return StoreFailure(stored.error);
            }
            // The count given is the hourly records actually stored, so a gap meter reports twelve
            // fewer.
            const auto finished = store.finishRun(
                *run.value, { RunOutcome::Read, QString(), static_cast<int>(hours.size()), readAt.toUTC() });
            if (!finished.ok()) return StoreFailure(finished.error);
        }
    }
    // QFile::rename fails when the target exists, hence the removal first. An empty QString means
    // success.
    QFile::remove(path);
    if (!QFile::rename(part, path)) return QStringLiteral("не удалось переименовать %1").arg(part);
    return {};
}
