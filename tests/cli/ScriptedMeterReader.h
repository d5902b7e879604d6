#pragma once

#include "cli/MeterReader.h"

#include <QMap>
#include <QStringList>

#include <functional>

// A stand-in for the instrument side of a run: each meter, by name, either
// refuses the connection or gives a set outcome. It logs every call so tests
// can check the order of the steps.
class ScriptedMeterReader : public MeterReader {
public:
    struct Script {
        std::optional<QString> connectFailure;
        MeterOutcome outcome;
        std::function<void(StopRequest&)> duringRead; // e.g. a Ctrl-C while the meter is read
    };

    QMap<QString, Script> scripts;
    QStringList calls;
    QStringList outputDirs;

    Task<std::optional<QString>> connect(const MeterTarget& meter) override
    {
        current_ = meter.name;
        calls << QStringLiteral("connect %1").arg(meter.name);
        co_return scripts.value(meter.name).connectFailure;
    }

    Task<MeterOutcome> read(const ReadRequest&, const MeterTarget& meter, const QString& outputDir, ReadingProgress&,
        StopRequest& stop) override
    {
        calls << QStringLiteral("read %1").arg(meter.name);
        outputDirs << outputDir;
        const Script script = scripts.value(meter.name);
        if (script.duringRead) script.duringRead(stop);
        co_return script.outcome;
    }

    Task<void> disconnect() override
    {
        calls << QStringLiteral("disconnect %1").arg(current_);
        co_return;
    }

private:
    QString current_;
};

inline MeterOutcome ReadOutcome(int records)
{
    MeterOutcome outcome;
    outcome.result = MeterResult::Read;
    outcome.records = records;
    return outcome;
}

inline MeterOutcome FailedOutcome(MeterResult result, const QString& message)
{
    MeterOutcome outcome;
    outcome.result = result;
    outcome.message = message;
    return outcome;
}
