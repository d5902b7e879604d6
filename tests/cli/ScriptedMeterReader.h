// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterReader.h"
#include "link/PauseTimer.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>

// A stand-in for the instrument side of a run: each meter, by name, either
// refuses the connection or gives a set outcome, after a set time on the
// event loop if asked. Every meter's turn gets a reader of its own from
// factory(), as in the program; they all log into this one book, so tests
// can check the order of the steps and how many meters were read at once.
class ScriptedMeterReader {
public:
    struct Script {
        std::optional<ConnectFailure> connectFailure;
        MeterOutcome outcome;
        std::function<void(StopRequest&)> duringRead; // e.g. a Ctrl-C while the meter is read
        int readMs = 0; // how long the reading waits on the event loop
        // The meter's first reads give these, in turn; later ones `outcome` (--retry).
        QList<MeterOutcome> firstOutcomes;
    };

    QMap<QString, Script> scripts;
    QStringList calls;
    QStringList outputDirs;
    int connected = 0; // readers between connect and disconnect now
    int mostConnected = 0;
    int readersAlive = 0;
    QMap<QString, int> reads; // by meter name

    MeterReaderFactory factory()
    {
        return [this] { return std::make_unique<Meter>(*this); };
    }

private:
    class Meter : public MeterReader {
    public:
        explicit Meter(ScriptedMeterReader& book)
            : book_(book)
        {
            ++book_.readersAlive;
        }
        ~Meter() override { --book_.readersAlive; }

        Task<std::optional<ConnectFailure>> connect(const MeterTarget& meter) override
        {
            name_ = meter.name;
            book_.calls << QStringLiteral("connect %1").arg(meter.name);
            book_.mostConnected = std::max(book_.mostConnected, ++book_.connected);
            co_return book_.scripts.value(meter.name).connectFailure;
        }

        Task<MeterOutcome> read(const ReadRequest&, const MeterTarget& meter, const QString& outputDir,
            ReadingProgress& progress, StopRequest& stop) override
        {
            book_.calls << QStringLiteral("read %1").arg(meter.name);
            book_.outputDirs << outputDir;
            const Script script = book_.scripts.value(meter.name);
            const int attempt = book_.reads[meter.name]++;
            const MeterOutcome outcome
                = attempt < script.firstOutcomes.size() ? script.firstOutcomes[attempt] : script.outcome;
            if (script.duringRead) script.duringRead(stop);
            if (script.readMs > 0) co_await pause_.wait(script.readMs);
            if (outcome.records > 0) {
                progress.begin(meter.name, outcome.records);
                progress.end(outcome.records);
            }
            co_return outcome;
        }

        Task<void> disconnect() override
        {
            book_.calls << QStringLiteral("disconnect %1").arg(name_);
            --book_.connected;
            co_return;
        }

    private:
        ScriptedMeterReader& book_;
        QString name_;
        PauseTimer pause_;
    };
};

inline MeterOutcome ReadOutcome(int records)
{
    MeterOutcome outcome;
    outcome.result = MeterResult::Read;
    outcome.records = records;
    return outcome;
}

inline MeterOutcome FailedOutcome(MeterResult result, const QString& message, bool worthRetrying = false)
{
    MeterOutcome outcome;
    outcome.result = result;
    outcome.message = message;
    outcome.worthRetrying = worthRetrying;
    return outcome;
}
