// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ConnectionSettings.h"
#include "archive/ArchiveKind.h"
#include "cli/MqttTarget.h"
#include "store/StoreLocation.h"
#include "store/StoreValues.h"

#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

enum class ReadCommand { Current, Clock, Comm, Config, Archive };

// What to do with each meter once connected.
struct ReadRequest {
    ReadCommand command = ReadCommand::Current;
    bool setClockNow = false; // clock --set-now
    std::optional<int> setClockIfOffBySeconds; // --if-off-by: set only a clock off by more than this
    bool writeConfigReport = false; // config --report
    ArchiveKind archive = ArchiveKind::Hourly;
    std::optional<int> recordCount; // archive --count; the whole archive when empty
    bool storeReadings = false; // --db: readings go into the store, archives are read incrementally
    bool fullArchive = false; // archive --full: the whole archive again, whatever the store holds
    bool writeArchiveReport = false; // archive --report: with --db the report is written only when asked
    bool keepArchiveRecords = false; // archive --json-records: the records themselves go out too, a line each

    bool operator==(const ReadRequest&) const = default;
};

// One meter and how to reach it, in the settings' own terms so that the
// connection is made exactly as the window makes it.
struct MeterTarget {
    QString name; // the --targets line's name; empty for a single meter
    ConnectionSettingsData settings; // Type 0 serial line, 1 TCP: Modbus TCP, or RTU frames when RtuOverTcp
    QString serialDevice; // "/dev/ttyUSB0", "COM3"
    QString modemNumber; // dialed before the first exchange when settings.Modem is set
    // --timeout: how long a reply is waited for; the window's waits when empty.
    std::optional<int> replyTimeoutMs;
    // --modem-guard-ms: the silence around "+++" the modem needs before it
    // listens (its S12 register); 1000 ms when empty.
    std::optional<int> modemGuardMs;

    // Fleet runs and the dial.
    // The meter's place among the meters of the --targets file, from 0.
    int position = 0;
    // --dial-timeout: how long a modem may take to answer the dial; 60 s when empty.
    std::optional<int> dialTimeoutMs;
    // The zone the meter's clock keeps: its targets line's tz=, else --tz;
    // invalid: the computer's. The instants of what is stored are taken in it.
    QTimeZone zone;
    // The free fields of its targets line ("site=north"): stored with the meter, in its JSON and metric labels.
    MeterTags tags;

    bool operator==(const MeterTarget&) const = default;
};

// Everything the command line asked for, checked before anything is opened.
struct ReadOptions {
    bool help = false;
    ReadRequest request;
    std::vector<MeterTarget> meters; // one, or each line of --targets
    bool manyMeters = false; // --targets: a folder and a summary row per meter
    QString outDir = QStringLiteral(".");
    bool json = false;
    bool jsonRecords = false; // --json-records: the records kept for --mqtt go to standard output only when asked
    bool quiet = false;
    bool traceToErrorStream = false; // --trace: every frame on standard error
    QString traceFile; // --trace-file: every frame appended to this file
    std::optional<StoreLocation> store; // --db
    QString metricsFile; // --metrics: the run's metrics for Prometheus, written whole at its end
    std::optional<MqttTarget> mqtt; // --mqtt, with --mqtt-ca and --mqtt-credentials
    int mqttTimeoutMs = 10000; // how long the broker may take to connect, and to acknowledge at the end

    // Fleet runs and --version.
    bool version = false;
    int jobs = 16; // --jobs: meters read at once (meters on one serial line still one after another)
    int shardIndex = 1; // --shard K/N: only the meters at positions K-1 modulo N; K from 1
    int shardCount = 1;
    // --retry: rounds of reading again, at the end of the round, the meters
    // whose line failed; --retry-delay: the pause before each.
    int retryRounds = 0;
    int retryDelayMs = 30000;
};
