// SPDX-License-Identifier: GPL-3.0-or-later
// The archive reading that goes down from the newest record and stops where its caller says.

#include "archive/ArchiveNewestFirst.h"
#include "ArchiveTestSupport.h"
#include "common/AwaitTask.h"
#include "link/Waiter.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace archivetest;

namespace {

// The result of one RunWalk: the outcome ReadArchiveNewestFirst returned, together with what the
// test's callback saw while the walk ran.
struct Walk {
    ArchiveWalkOutcome outcome;
    std::vector<int> taken; // indexes handed to the caller, in order
    bool bytesRight = true; // every record handed over was that index's record
};

// The caller's verdict as the walk awaits it.
Task<bool> Verdict(bool take)
{
    // Completes with the given verdict without waiting on anything, so the walk resumes at once.
    // LateVerdict below is the delayed counterpart.
    co_return take;
}

// Walks a daily archive of count records from the newest index down to lowest, forwarding delayMs.
// The callback checks each record's bytes against RecordAt for that index, refuses the record at
// stopAt and takes every other one. The default stopAt of -1 matches no index, so nothing is
// refused.
Walk RunWalk(ScriptedArchiveExchange& exchange, RecordingReadingReport& report, int count, int lowest = 0,
    int stopAt = -1, int delayMs = 0)
{
    Walk walk;
    ArchiveWalkRequest request;
    request.kind = ArchiveKind::Daily;
    request.recordCount = count;
    request.lowestIndex = lowest;
    request.delayMs = delayMs;
    // Await drives the walk to its end here. The callback captures walk by reference, so taken and
    // bytesRight fill in while the walk runs.
    walk.outcome = Await(ReadArchiveNewestFirst(exchange, request, report, [&](int index, const auto& bytes) {
        if (DecodeArchiveRecord(bytes) != RecordAt(index)) walk.bytesRight = false;
        // The refused index is checked but never pushed, so after a stop taken ends one index
        // above stopAt.
        if (index == stopAt) return Verdict(false);
        walk.taken.push_back(index);
        return Verdict(true);
    }));
    return walk;
}

// Gives the indexes from from down to to, both included. For example, Down(5, 3) gives {5, 4, 3}
// and Down(4, 4) gives {4}.
std::vector<int> Down(int from, int to)
{
    std::vector<int> indexes;
    for (int index = from; index >= to; --index)
        indexes.push_back(index);
    return indexes;
}

// Each case gives the indexes expected to be requested and taken. With count 6 and stopAt 3,
// indexes 5, 4 and 3 are requested but only 5 and 4 are taken, because 3 is handed over and then
// refused. With lowest 7 and count 3, the bound lies above the newest index 2, yet index 2 is
// still requested and taken.
TEST(ArchiveNewestFirst, GoesDownToTheLowestIndexOrToWhereTheCallerStops)
{
    const struct {
        const char* name;
        int count;
        int lowest;
        int stopAt;
        std::vector<int> asked;
        std::vector<int> taken;
        bool stoppedByCaller;
    } cases[] = {
        { "whole archive", 6, 0, -1, Down(5, 0), Down(5, 0), false },
        { "bounded", 6, 3, -1, Down(5, 3), Down(5, 3), false },
        { "stopped at a stored record", 6, 0, 3, Down(5, 3), Down(5, 4), true },
        { "stopped at the newest", 6, 0, 5, { 5 }, {}, true },
        { "empty archive", 0, 0, -1, {}, {}, false },
        { "a bound past the archive", 3, 7, -1, { 2 }, { 2 }, false },
    };
    for (const auto& c : cases) {
        ScriptedArchiveExchange exchange(LinkKind::Tcp);
        RecordingReadingReport report;
        const Walk walk = RunWalk(exchange, report, c.count, c.lowest, c.stopAt);
        // A stop by the caller still ends as Completed; only stoppedByCaller tells a stop apart
        // from a full walk.
        EXPECT_EQ(walk.outcome.end, ArchiveReadEnd::Completed) << c.name;
        EXPECT_EQ(exchange.requestedIndexes(), c.asked) << c.name;
        EXPECT_EQ(walk.taken, c.taken) << c.name;
        EXPECT_TRUE(walk.bytesRight) << c.name;
        // recordsTaken counts only accepted records, while exchanges also counts the refused
        // record's request, as in the stop cases.
        EXPECT_EQ(walk.outcome.recordsTaken, int(c.taken.size())) << c.name;
        EXPECT_EQ(walk.outcome.exchanges, int(c.asked.size())) << c.name;
        EXPECT_EQ(walk.outcome.stoppedByCaller, c.stoppedByCaller) << c.name;
        // Each request's first byte must be the function code of the requested kind.
        for (const QByteArray& request : exchange.requests)
            EXPECT_EQ(std::uint8_t(request[0]), ArchiveFunctionCode(ArchiveKind::Daily)) << c.name;
        // The window's order of events around the exchanges.
        EXPECT_EQ(report.events.front(), QStringLiteral("started")) << c.name;
        EXPECT_EQ(report.events.back(), QStringLiteral("ended")) << c.name;
        // Even the empty archive, with no request at all, must report a progress step, and the
        // last step equals the number taken. ASSERT ends this case's checks when none is reported.
        ASSERT_FALSE(report.progressSteps.empty()) << c.name;
        EXPECT_EQ(report.progressSteps.back().first, int(c.taken.size())) << c.name;
    }
}

TEST(ArchiveNewestFirst, AsksForARecordAgainAsTheReadingFromTheOldestDoes)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    // Index 4 fails one time fewer than the attempt limit, so its last attempt succeeds. The
    // request count is then the whole limit for index 4 plus one request each for indexes 3 to 0.
    exchange.queueFaults(4, { ExchangeError::NoAnswer, {} }, kArchiveAttemptsPerRecord - 1);
    RecordingReadingReport report;
    const Walk walk = RunWalk(exchange, report, 5);
    EXPECT_EQ(walk.outcome.end, ArchiveReadEnd::Completed);
    EXPECT_EQ(walk.taken, Down(4, 0));
    EXPECT_EQ(exchange.requests.size(), std::size_t(kArchiveAttemptsPerRecord + 4));
    EXPECT_TRUE(report.statuses.contains(QStringLiteral("Идет чтение архива: 4:4")));
}

TEST(ArchiveNewestFirst, EndsAsTheReadingFromTheOldestEnds)
{
    {
        // Five failures of one record: the last one's message, and nothing below it asked for.
        ScriptedArchiveExchange exchange(LinkKind::Serial);
        // Index 3 fails on every attempt, so the walk stops on it as Failed, with only index 4
        // taken and nothing below 3 requested.
        exchange.queueFaults(3, { ExchangeError::NoAnswer, {} }, kArchiveAttemptsPerRecord);
        RecordingReadingReport report;
        const Walk walk = RunWalk(exchange, report, 5);
        EXPECT_EQ(walk.outcome.end, ArchiveReadEnd::Failed);
        EXPECT_EQ(walk.taken, Down(4, 4));
        EXPECT_EQ(exchange.requestedIndexes().back(), 3);
        EXPECT_FALSE(report.messages.isEmpty());
        EXPECT_TRUE(report.statuses.contains(QStringLiteral("Ошибка чтения архива")));
    }
    {
        // The operator's abort, asked between attempts.
        ScriptedArchiveExchange exchange(LinkKind::Tcp);
        RecordingReadingReport report;
        // The abort is raised while index 3's exchange runs. Index 3 is still handed over and
        // taken, and the walk ends as Aborted before asking for anything further.
        exchange.duringExchangeOf(3, [&] { report.abort = true; });
        const Walk walk = RunWalk(exchange, report, 5);
        EXPECT_EQ(walk.outcome.end, ArchiveReadEnd::Aborted);
        EXPECT_EQ(walk.taken, Down(4, 3));
    }
    {
        // The line's pause cut short.
        ScriptedArchiveExchange exchange(LinkKind::Serial);
        // With a 20 ms delay on a serial link, the first pause is cut short, so the walk ends as
        // Interrupted before any request goes out.
        exchange.pauseCompletes = false;
        RecordingReadingReport report;
        const Walk walk = RunWalk(exchange, report, 5, 0, -1, 20);
        EXPECT_EQ(walk.outcome.end, ArchiveReadEnd::Interrupted);
        EXPECT_TRUE(exchange.requests.empty());
    }
}

// A verdict given later, from a timer, as a store's answer comes from its thread.
Task<bool> LateVerdict(bool take, const ScriptedArchiveExchange& exchange, bool& askedMeanwhile)
{
    // Notes the request count before the caller answers and compares it afterwards. If a request
    // went out during the wait, askedMeanwhile is set.
    const std::size_t requests = exchange.requests.size();
    Waiter<bool> later { false };
    // A 5 ms single-shot timer completes the waiter, so the verdict arrives only after the event
    // loop has run.
    QTimer::singleShot(5, [&later, take] { later.complete(take); });
    const bool verdict = co_await later.wait();
    if (exchange.requests.size() != requests) askedMeanwhile = true;
    co_return verdict;
}

// Indexes 5, 4 and 3 are taken and 2 is refused, each verdict arriving late. The requests must
// stop at 2, and no request may go out before the previous verdict returns.
TEST(ArchiveNewestFirst, ACallerThatTakesItsTimeHoldsTheNextRequestBackUntilItAnswers)
{
    ScriptedArchiveExchange exchange(LinkKind::Tcp);
    RecordingReadingReport report;
    ArchiveWalkRequest request;
    request.kind = ArchiveKind::Daily;
    request.recordCount = 6;
    bool askedMeanwhile = false;
    std::vector<int> verdicts;
    const ArchiveWalkOutcome outcome
        = Await(ReadArchiveNewestFirst(exchange, request, report, [&](int index, const auto&) {
              verdicts.push_back(index);
              return LateVerdict(index != 2, exchange, askedMeanwhile);
          }));
    EXPECT_FALSE(askedMeanwhile) << "a request went out while the caller had not answered";
    EXPECT_EQ(verdicts, Down(5, 2));
    EXPECT_EQ(exchange.requestedIndexes(), Down(5, 2));
    EXPECT_EQ(outcome.recordsTaken, 3);
    EXPECT_TRUE(outcome.stoppedByCaller);
}

} // namespace
