// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterRunner.h"

#include <QString>

class MqttClient;

// Hands each meter's outcome to the broker as it ends, then to `next`:
//   PREFIX/<serial>/current           its reading, as its --json line (QoS 1)
//   PREFIX/<serial>/archive/<kind>    each archive record read, as a --json-records line (QoS 1)
//   PREFIX/<serial>/state             retained: the turn's result code and when it ended
// A meter whose serial number was never read has no topic of its own and
// publishes nothing.
class MqttPublisher : public RunObserver {
public:
    MqttPublisher(MqttClient& client, QString prefix, const std::vector<MeterTarget>& meters, RunObserver& next);

    ReadingProgress& meterStarted(const MeterTarget& meter, std::size_t index) override;
    void meterEnded(const MeterSummary& row, std::size_t index) override;
    // Nothing is published for an attempt that will be made again: the meter's end publishes once.
    void meterToRetry(const MeterSummary& row, std::size_t index) override { next_.meterToRetry(row, index); }

private:
    MqttClient& client_;
    const QString prefix_;
    const std::vector<MeterTarget>& meters_;
    RunObserver& next_;
};

// The serial number a meter's outcome carries: from its reading's values, else its identification.
std::optional<int> OutcomeSerialNumber(const MeterOutcome& outcome);
