// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveReadingReport.h"
#include "common/ExchangeDoubles.h"
#include "archive/ArchiveRecord.h"
#include "link/Exchange.h"
#include "link/PauseTimer.h"
#include "sim/ArchiveEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace archivetest {

// A record of a steadily running meter, different for every index.
inline sim::ArchiveEntry EntryAt(int index)
{
    sim::ArchiveEntry entry;
    entry.hour = static_cast<std::uint8_t>(index % 24);
    entry.day = static_cast<std::uint8_t>(1 + index / 24 % 28);
    entry.month = static_cast<std::uint8_t>(1 + index / 672 % 12);
    entry.yearOfCentury = static_cast<std::uint8_t>(20 + index / 8064);
    entry.agcVoltageHundredths = static_cast<std::uint16_t>(100 + index % 900);
    entry.failureCount = static_cast<std::uint16_t>(index % 7);
    entry.forwardTotal = 100000 + 137LL * index;
    entry.reverseTotal = 50 + 3LL * index;
    entry.workTimeSeconds = 3600 * index - 36 * (index % 5);
    entry.faultCode = static_cast<std::uint8_t>(index % 3 == 0 ? 0 : 0x10 + index % 16);
    entry.pressure = 2.0f + static_cast<float>(index % 50) * 0.1f;
    return entry;
}

inline ArchiveRecord RecordAt(int index)
{
    const sim::RecordBytes bytes = EntryAt(index).encode();
    return DecodeArchiveRecord(bytes);
}

// The reply PDU the instrument gives for a record: function, index echoed, the 40 bytes.
inline QByteArray RecordReply(std::uint8_t function, int index, const sim::ArchiveEntry& entry)
{
    QByteArray reply;
    reply.append(static_cast<char>(function));
    reply.append(static_cast<char>((index >> 8) & 0xFF));
    reply.append(static_cast<char>(index & 0xFF));
    const sim::RecordBytes bytes = entry.encode();
    reply.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return reply;
}

// What one exchange gives instead of the good record: an error, or these reply bytes.
struct Fault {
    ExchangeError error = ExchangeError::None;
    QByteArray reply; // used when `error` is None
};

// An exchange that answers every archive request with the record of `EntryAt`,
// except where the test has queued faults for an index.
class ScriptedArchiveExchange : public Exchange {
public:
    explicit ScriptedArchiveExchange(LinkKind kind)
        : kind_(kind)
    {
    }

    void queueFaults(int index, const Fault& fault, int times)
    {
        for (int i = 0; i < times; ++i)
            faults_[index].push_back(fault);
    }
    // Runs while the exchange of `index` is under way (first attempt only).
    void duringExchangeOf(int index, std::function<void()> action) { during_[index] = std::move(action); }

    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) override
    {
        requests.emplace_back(
            reinterpret_cast<const char*>(requestPdu.data()), static_cast<qsizetype>(requestPdu.size()));
        expectedLengths.push_back(expectedReplyPduLength);
        const int index = requestPdu.size() >= 3 ? requestPdu[1] << 8 | requestPdu[2] : -1;
        if (auto action = during_.find(index); action != during_.end()) {
            auto run = std::move(action->second);
            during_.erase(action);
            run();
        }
        auto& queued = faults_[index];
        if (!queued.empty()) {
            const Fault fault = queued.front();
            queued.pop_front();
            if (fault.error != ExchangeError::None) co_return ExchangeResult { fault.error, {} };
            reply_ = fault.reply;
        } else {
            reply_ = RecordReply(requestPdu[0], index, EntryAt(index));
        }
        co_return ExchangeResult { ExchangeError::None,
            std::span(
                reinterpret_cast<const std::uint8_t*>(reply_.constData()), static_cast<std::size_t>(reply_.size())) };
    }
    // The bus's pause, where the interface has one: recorded, and really waited
    // on a timer when the test asks for it.
    Task<bool> paceArchiveRequest(int delayMs) override
    {
        if (kind_ == LinkKind::Tcp || delayMs <= 0) co_return true;
        pauses.push_back(delayMs);
        if (onPause) onPause();
        if (realPauses) {
            const bool waited = co_await pauseTimer_.wait(delayMs);
            co_return waited && pauseCompletes;
        }
        co_return pauseCompletes;
    }
    LinkKind kind() const override { return kind_; }

    std::vector<int> requestedIndexes() const
    {
        std::vector<int> indexes;
        for (const QByteArray& request : requests)
            indexes.push_back(static_cast<std::uint8_t>(request[1]) << 8 | static_cast<std::uint8_t>(request[2]));
        return indexes;
    }

    std::vector<QByteArray> requests;
    std::vector<int> expectedLengths;
    std::vector<int> pauses;
    std::function<void()> onPause;
    bool pauseCompletes = true;
    bool realPauses = false;

private:
    LinkKind kind_;
    PauseTimer pauseTimer_;
    std::map<int, std::deque<Fault>> faults_;
    std::map<int, std::function<void()>> during_;
    QByteArray reply_;
};

// Records everything the reading reports, in order.
class RecordingReadingReport : public RecordingReportOf<ArchiveReadingReport> {
public:
    void readingStarted() override
    {
        events << QStringLiteral("started");
        abort = false;
    }
    void progress(int recordsRead, int recordsWanted) override
    {
        progressSteps.push_back({ recordsRead, recordsWanted });
    }
    bool abortRequested() override { return abort; }
    void readingEnded() override { events << QStringLiteral("ended"); }

    std::vector<std::pair<int, int>> progressSteps;
    bool abort = false;
};

} // namespace archivetest
