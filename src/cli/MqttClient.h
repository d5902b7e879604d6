// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MqttTarget.h"
#include "link/Task.h"
#include "link/Waiter.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <set>

class QSocketNotifier;
struct mosquitto;

// A publisher to one MQTT broker driven by the Qt event loop: libmosquitto's
// socket is watched by notifiers and its housekeeping runs on a timer, so no
// thread of its own and no blocking call. QoS 1 throughout; it never
// reconnects: the first failure ends it and says why, and later messages are
// dropped (the store and files still hold the readings).
class MqttClient {
public:
    explicit MqttClient(MqttTarget target, int connectTimeoutMs = 10000);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Begins the connection; messages published before it is up wait for it.
    void start();
    void publish(const QString& topic, const QByteArray& payload, bool retain);
    // Waits until the broker acknowledged every message (or `timeoutMs` went
    // by, or the connection failed), then disconnects. The failure, if any.
    Task<std::optional<QString>> finish(int timeoutMs);

    const std::optional<QString>& failure() const { return failure_; }

private:
    struct Message {
        QByteArray topic;
        QByteArray payload;
        bool retain = false;
    };

    void send(const Message& message);
    void watchSocket();
    void readable();
    void writable();
    void housekeeping();
    void loopFailed(int code);
    void fail(const QString& why);
    void checkDone();
    void updateWriteWatch();

    static void OnConnect(mosquitto*, void* self, int code);
    static void OnDisconnect(mosquitto*, void* self, int code);
    static void OnPublish(mosquitto*, void* self, int mid);

    MqttTarget target_;
    int connectTimeoutMs_;
    mosquitto* handle_ = nullptr;
    std::unique_ptr<QSocketNotifier> readWatch_;
    std::unique_ptr<QSocketNotifier> writeWatch_;
    QTimer housekeepingTimer_;
    QTimer connectDeadline_;
    QTimer finishDeadline_;
    bool connected_ = false;
    bool closing_ = false;
    std::deque<Message> waiting_; // until the broker accepted the connection
    std::set<int> unacknowledged_; // message ids sent, no PUBACK yet
    std::optional<QString> failure_;
    Waiter<bool> done_ { false };
};
