// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/ModemSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

namespace sim {

// A dial-up modem between the serial line and the instrument. Offline it takes AT
// commands; after a dial answered with CONNECT it passes bytes both ways until the
// escape "+++" (framed by silence) brings it back to commands. While it dials, any
// character stops the dial. It keeps what it heard, so tests can tell whether every
// call it was asked for was ended.
class AtModem : public QObject {
    Q_OBJECT
public:
    explicit AtModem(const ModemSettings& settings, QObject* parent = nullptr);

    void receiveFromLine(const QByteArray& bytes);
    void sendFromInstrument(const QByteArray& bytes);
    bool online() const { return online_; }
    // Off-hook: dialling, or holding a call (on line or in command mode during it).
    bool offHook() const { return dialling_ || carrier_; }
    // What the modem heard, in order: each command line ("ATD123", "ATH"), "+++" for an
    // escape it took, and "stop" for a character that stopped a dial.
    const QList<QByteArray>& heard() const { return heard_; }

signals:
    void toLine(const QByteArray& bytes);
    void toInstrument(const QByteArray& bytes);

private:
    void takeCommandByte(char byte);
    void runCommand(const QByteArray& line);
    void takeDataBytes(const QByteArray& bytes);
    void escapeGuardEnded();
    void dialAnswered();
    static QByteArray Answer(const QString& word);

    const ModemSettings& settings_;
    bool carrier_ = false;
    bool online_ = false;
    bool dialling_ = false;
    QList<QByteArray> heard_;
    QTimer dialAnswer_;
    QByteArray commandLine_;
    int escapePluses_ = 0;
    QElapsedTimer sinceLastByte_;
    QTimer escapeGuard_;
};

} // namespace sim
