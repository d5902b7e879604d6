// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <variant>

// Where --mqtt publishes: mqtt://HOST[:PORT]/PREFIX, or mqtts:// over TLS.
struct MqttTarget {
    QString host;
    int port = 1883;
    QString prefix; // topics are PREFIX/<serial>/...
    bool tls = false;
    QString caFile; // --mqtt-ca; empty: the system's CA store
    QString user; // from --mqtt-credentials
    QString password; // never printed

    bool operator==(const MqttTarget&) const = default;
};

// The URL checked; a password in it is refused (it would show in `ps` and in
// shell histories) and the refusal never repeats the URL. Else the reason.
std::variant<MqttTarget, QString> ParseMqttUrl(const QString& url);

// --mqtt-credentials FILE: one line "user:password" (the password may hold
// ':'). Refused when the group or others may read it, as ssh refuses a key.
// The reason never carries the file's content.
std::optional<QString> ReadMqttCredentials(const QString& path, MqttTarget& target);
