// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// How a reading reached its meter, as the store keeps it and its windows show
// it: "tcp:host:port" for a socket, "serial:" and the device for a line.
QString TcpLinkName(const QString& host, int port);
QString SerialLinkName(const QString& device);
