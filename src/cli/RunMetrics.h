// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ExchangeTally.h"
#include "cli/MeterReader.h"
#include "cli/MeterRunner.h"
#include "store/WatchedMeters.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// What a run learnt of one meter, for --metrics.
struct MeterMetrics {
    QString name; // the targets name; empty for a single meter
    QString link; // as LineKey says: "tcp:host:port", "serial:/dev/ttyUSB0"
    MeterTags tags; // its targets line's free fields, a label each after meter, serial and link
    int position = 0;
    MeterResult result = MeterResult::NotStarted;
    std::optional<int> serialNumber;
    // The instrument's own units, as read.
    std::optional<double> flowM3h;
    std::optional<double> pressureKgfCm2;
    std::optional<double> forwardM3;
    std::optional<double> reverseM3;
    std::optional<double> workHours; // hundredths of an hour
    int recordsRead = 0;
    double seconds = 0; // the meter's turn
    QDateTime startedAt; // the computer's clock when its turn began
    QDateTime readAt; // UTC, when its turn ended with everything read
    bool tallied = false; // its link's exchanges were counted
    int retries = 0;
    int attempts = 0; // turns in the run: more than one after --retry
    std::map<FailureKind, int> failures;
    std::vector<ArchiveSpan> archives; // what the store holds, with --db
};

// The whole run, for --metrics.
struct RunMetricsData {
    std::vector<MeterMetrics> meters; // in the targets file's order, those whose turn began
    int notStarted = 0; // meters a stop kept from their turn
    double seconds = 0;
    int exitCode = 0;
    QDateTime endedAt; // UTC
};

// Gathers a run's metrics as it goes: each meter's outcome from the run's
// observer, its link's counts from its reader.
class RunMetrics {
public:
    RunMetrics();
    ~RunMetrics();

    // Readers that hand their link's counts here when their turn is over.
    MeterReaderFactory countingReaders(MeterReaderFactory makeReader);
    // Passes every event on to `next`, keeping what the metrics need first.
    RunObserver& observing(RunObserver& next);

    void meterEnded(const MeterSummary& row, const MeterTarget* meter);
    void tallied(int position, const ExchangeTally& tally);
    // The newest records and gaps the store holds, matched by serial number, else by name.
    void addStored(const std::vector<WatchedMeter>& stored);

    RunMetricsData finish(double seconds, int exitCode) const;

private:
    class Observer;
    std::map<int, MeterMetrics> meters_;
    std::unique_ptr<Observer> observer_;
};

// The text exposition format of Prometheus, for node_exporter's textfile collector.
QByteArray MetricsText(const RunMetricsData& run);

// A label value as the exposition format writes it: \\, \" and \n escaped.
QString EscapedLabelValue(const QString& value);
