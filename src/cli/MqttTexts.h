// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every text --mqtt shows the operator. None carries a password.
namespace MqttTexts {

QString BadUrl();
QString PasswordInUrl();
QString UserInUrl();
QString CredentialsUnreadable(const QString& path);
QString CredentialsOpen(const QString& path);
QString CredentialsMalformed(const QString& path);
QString CaUnreadable(const QString& path);

// The run's one line when the broker failed it: "MQTT: <why>".
QString Unreachable(const QString& why);
QString Refused(const QString& why);
QString ConnectionLost(const QString& why);
QString NotConnectedInTime(int milliseconds);
QString NotAcknowledged(int unacknowledged, int milliseconds);
QString Line(const QString& problem);

} // namespace MqttTexts
