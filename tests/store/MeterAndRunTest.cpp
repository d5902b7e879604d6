// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreTestSupport.h"

#include <QTimeZone>

#include <algorithm>

using namespace storetest;

namespace {

// Checks, on both SQLite and PostgreSQL, how a MeterStore records meters and reading runs. SetUp
// opens a store. The meter helper registers a serial number and name at a UTC time on one day, at
// the minute given, and find looks a meter up by serial number or name; both helpers turn a store
// error into a test failure. Registering the same serial number again returns the same meter and
// updates its name, tags and last-seen time. A run is begun, may be attached to a meter, and is
// then finished.
class MeterAndRunTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // After a fatal failure in the base SetUp there is nothing to open.
        if (HasFatalFailure()) return;
        store_ = openStore();
        ASSERT_NE(store_, nullptr);
    }
    MeterId meter(std::uint16_t serial, const QString& name, int minute = 0)
    {
        const auto id
            = store_->registerMeter(serial, name, QDateTime(QDate(2024, 5, 1), QTime(3, minute), QTimeZone::utc()));
        EXPECT_TRUE(id.ok()) << StoreErrorText(id.error).toStdString();
        // On error a default MeterId is returned, so the test goes on and fails at its
        // comparisons.
        return id.ok() ? *id.value : MeterId {};
    }
    std::optional<MeterInfo> find(const QString& text)
    {
        const auto found = store_->findMeter(text);
        EXPECT_TRUE(found.ok()) << StoreErrorText(found.error).toStdString();
        // found.value is itself an optional: nullopt means no meter matched, which the tests check
        // with has_value.
        return found.ok() ? *found.value : std::nullopt;
    }
    std::unique_ptr<MeterStore> store_;
};

// The tags its targets line gave last are the meter's: given tags replace, none given keeps them.
TEST_P(MeterAndRunTest, AMetersTagsAreTheOnesGivenLastAndKeptWhenNoneAreGiven)
{
    const QDateTime at(QDate(2024, 5, 1), QTime(3, 0), QTimeZone::utc());
    const QTimeZone zone("Europe/Moscow");
    const MeterTags first { { QStringLiteral("site"), QStringLiteral("north") },
        { QStringLiteral("note"), QStringLiteral("a \"quoted\" \\ «value»") } };
    const auto id = store_->registerMeter(1234, QStringLiteral("boiler"), at, zone, first);
    ASSERT_TRUE(id.ok()) << StoreErrorText(id.error).toStdString();
    ASSERT_TRUE(store_->registerMeter(777, QStringLiteral("other"), at, zone, MeterTags { { "site", "south" } }).ok());
    // Tags given for serial 777 do not reach meter 1234, and the note with quotes, a backslash and
    // guillemets comes back unchanged.
    EXPECT_EQ(find(QStringLiteral("1234"))->tags, first);

    // A single-meter run gives none: the stored tags stay.
    ASSERT_TRUE(store_->registerMeter(1234, QString(), at.addSecs(60), zone).ok());
    EXPECT_EQ(find(QStringLiteral("boiler"))->tags, first);

    const MeterTags second { { QStringLiteral("feeder"), QStringLiteral("7") } };
    ASSERT_TRUE(store_->registerMeter(1234, QStringLiteral("boiler"), at.addSecs(120), zone, second).ok());
    const auto all = store_->meters();
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value->size(), 2u);
    // The list is not in registration order: 777 was registered after 1234, yet it comes first.
    EXPECT_EQ(all.value->at(0).serialNumber, 777);
    EXPECT_EQ(all.value->at(0).tags, (MeterTags { { "site", "south" } }));
    EXPECT_EQ(all.value->at(1).tags, second);

    const auto watched = store_->watchedMeters();
    ASSERT_TRUE(watched.ok());
    const auto boiler = std::find_if(watched.value->begin(), watched.value->end(),
        [](const WatchedMeter& m) { return m.serialNumber == std::uint16_t(1234); });
    ASSERT_NE(boiler, watched.value->end());
    // watchedMeters also carries tags, and they are the latest set given.
    EXPECT_EQ(boiler->tags, second);

    // A line without tags takes them away.
    ASSERT_TRUE(store_->registerMeter(1234, QStringLiteral("boiler"), at.addSecs(180), zone, MeterTags {}).ok());
    EXPECT_TRUE(find(QStringLiteral("1234"))->tags.empty());
    // Only serial 777's one tag row is left, so clearing the tags deletes 1234's rows rather than
    // leaving an empty entry.
    EXPECT_EQ(rawCount(QStringLiteral("meter_tags")), 1);
}

// The serial number is the meter; a name is what it was last read under.
TEST_P(MeterAndRunTest, AMeterIsItsSerialNumberAndKeepsTheLastNameGiven)
{
    const MeterId first = meter(1234, QStringLiteral("котельная"), 0);
    // Same serial number with a new name: the same MeterId comes back and no second row is made.
    EXPECT_EQ(meter(1234, QStringLiteral("котельная-2"), 1), first);
    EXPECT_EQ(meter(1234, QString(), 2), first); // a single-meter run names none
    const auto found = find(QStringLiteral("1234"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, QStringLiteral("котельная-2"));
    // firstSeen keeps minute 0 from the first call, while lastSeen moves to minute 2 from the
    // third call, even though that call gave no name.
    EXPECT_EQ(found->firstSeen, QDateTime(QDate(2024, 5, 1), QTime(3, 0), QTimeZone::utc()));
    EXPECT_EQ(found->lastSeen, QDateTime(QDate(2024, 5, 1), QTime(3, 2), QTimeZone::utc()));
    EXPECT_EQ(rawCount(QStringLiteral("meters")), 1);
}

TEST_P(MeterAndRunTest, FindsAMeterBySerialNumberOrByTheNameLastSeen)
{
    const MeterId old = meter(10, QStringLiteral("насосная"), 0);
    const MeterId replacement = meter(11, QStringLiteral("насосная"), 5); // the instrument was replaced
    const MeterId numberName = meter(12, QStringLiteral("42"), 6);
    // Two meters share this name; the lookup returns serial 11, the one seen later, at minute 5.
    EXPECT_EQ(find(QStringLiteral("насосная"))->id, replacement);
    EXPECT_EQ(find(QStringLiteral("10"))->id, old);
    // Text that reads as a number still matches a name when no serial number matches it.
    EXPECT_EQ(find(QStringLiteral("42"))->id, numberName); // no meter has serial number 42
    EXPECT_FALSE(find(QStringLiteral("нет такого")).has_value());
    // 99999 is beyond the 16-bit serial range and is no name, so the lookup succeeds with no meter
    // rather than failing.
    EXPECT_FALSE(find(QStringLiteral("99999")).has_value());
    const auto all = store_->meters();
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value->size(), 3u);
    EXPECT_EQ(all.value->front().serialNumber, 10);
}

// Names and messages reach the database only as bound values: whatever they
// hold is stored and found as it is, and no statement is changed by them.
TEST_P(MeterAndRunTest, HostileNamesAndMessagesAreStoredAsTheyAre)
{
    const QStringList names { QStringLiteral("'; DROP TABLE meters; --"),
        QStringLiteral("x'); DELETE FROM archive_records; --"), QStringLiteral("\\'; SELECT 1; --"),
        QStringLiteral("\"meters\""), QStringLiteral("$1 $$ ? :name %s"), QStringLiteral("a\tb\r\nc"),
        QStringLiteral("котельная «Север» №5"), QStringLiteral("\\x00\\\\") };
    // Each name gets its own serial number counting up from 100, so each registration makes a new
    // meter and the row counts below equal the number of names.
    std::uint16_t serial = 100;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const MeterId id = meter(serial, name);
        const auto found = find(name);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, id);
        EXPECT_EQ(found->name, name);

        RunStart start;
        start.targetName = name;
        start.startedAt = QDateTime::currentDateTimeUtc();
        const auto run = store_->beginRun(start);
        ASSERT_TRUE(run.ok()) << StoreErrorText(run.error).toStdString();
        RunEnd end;
        end.outcome = RunOutcome::InstrumentFailed;
        end.message = name;
        end.endedAt = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(store_->finishRun(*run.value, end).ok());
        const auto stored = store_->run(*run.value);
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ(stored.value->targetName, name);
        EXPECT_EQ(stored.value->message, name);
        ++serial;
    }
    EXPECT_EQ(rawCount(QStringLiteral("meters")), names.size());
    EXPECT_EQ(rawCount(QStringLiteral("reading_runs")), names.size());

    // A NUL, which would cut a PostgreSQL statement short, is refused alike on both.
    const QString withNul = QString::fromUtf16(u"a\u0000b'); DROP TABLE meters; --", 26);
    const auto refused = store_->registerMeter(999, withNul, QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error.problem, StoreProblem::NulInText);
    // The lookup refuses it with the same problem, and the unchanged count shows nothing was
    // written.
    EXPECT_EQ(store_->findMeter(withNul).error.problem, StoreProblem::NulInText);
    EXPECT_EQ(rawCount(QStringLiteral("meters")), names.size());
}

// What an operator looks at in the morning: each run with its meter, outcome and counts.
TEST_P(MeterAndRunTest, ARunIsRecordedFromStartToEnd)
{
    RunStart start;
    start.operation = RunOperation::Archive;
    start.archive = ArchiveKind::Daily;
    start.targetName = QStringLiteral("котельная");
    start.startedAt = QDateTime(QDate(2024, 5, 2), QTime(1, 0), QTimeZone::utc());
    const auto run = store_->beginRun(start);
    ASSERT_TRUE(run.ok());

    // A run that never ended (the process was killed) stays "running" with no end.
    auto begun = store_->run(*run.value);
    ASSERT_TRUE(begun.ok());
    EXPECT_EQ(begun.value->outcome, RunOutcome::Running);
    EXPECT_FALSE(begun.value->endedAt.has_value());
    EXPECT_FALSE(begun.value->meter.has_value());

    const MeterId id = meter(555, QStringLiteral("котельная"));
    // setRunMeter fills in the meter that beginRun left empty.
    ASSERT_TRUE(store_->setRunMeter(*run.value, id).ok());
    RunEnd end;
    end.outcome = RunOutcome::Stopped;
    end.message = QStringLiteral("Чтение остановлено");
    end.recordsRead = 17;
    end.endedAt = QDateTime(QDate(2024, 5, 2), QTime(1, 3), QTimeZone::utc());
    ASSERT_TRUE(store_->finishRun(*run.value, end).ok());

    // This fresh store holds only this one run, so exactly one record comes back.
    const auto recent = store_->recentRuns(5);
    ASSERT_TRUE(recent.ok());
    ASSERT_EQ(recent.value->size(), 1u);
    const RunRecord& done = recent.value->front();
    EXPECT_EQ(done.operation, RunOperation::Archive);
    EXPECT_EQ(done.archive, ArchiveKind::Daily);
    EXPECT_EQ(done.meter, id);
    EXPECT_EQ(done.targetName, QStringLiteral("котельная"));
    // RunStart set no host here, so the store fills it in itself.
    EXPECT_FALSE(done.host.isEmpty());
    EXPECT_EQ(done.startedAt, start.startedAt);
    EXPECT_EQ(done.endedAt, end.endedAt);
    EXPECT_EQ(done.outcome, RunOutcome::Stopped);
    EXPECT_EQ(done.message, end.message);
    EXPECT_EQ(done.recordsRead, 17);
    // The raw columns hold text forms: Archive with Daily is stored as archive-daily, and Stopped
    // as stopped.
    EXPECT_EQ(
        rawValue(QStringLiteral("SELECT operation FROM reading_runs")).toString(), QStringLiteral("archive-daily"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT outcome FROM reading_runs")).toString(), QStringLiteral("stopped"));
}

// Each test above runs once per backend, under the name BackendName gives it.
INSTANTIATE_TEST_SUITE_P(Backends, MeterAndRunTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
