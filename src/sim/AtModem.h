#pragma once

#include "sim/ModemSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace sim {

// A dial-up modem between the serial line and the instrument. Offline it takes AT
// commands; after a dial answered with CONNECT it passes bytes both ways until the
// escape "+++" (framed by silence) brings it back to commands.
class AtModem : public QObject {
    Q_OBJECT
public:
    explicit AtModem(const ModemSettings& settings, QObject* parent = nullptr);

    void receiveFromLine(const QByteArray& bytes);
    void sendFromInstrument(const QByteArray& bytes);
    bool online() const { return online_; }

signals:
    void toLine(const QByteArray& bytes);
    void toInstrument(const QByteArray& bytes);

private:
    void takeCommandByte(char byte);
    void runCommand(const QByteArray& line);
    void takeDataBytes(const QByteArray& bytes);
    void escapeGuardEnded();
    static QByteArray Answer(const QString& word);

    const ModemSettings& settings_;
    bool carrier_ = false;
    bool online_ = false;
    QByteArray commandLine_;
    int escapePluses_ = 0;
    QElapsedTimer sinceLastByte_;
    QTimer escapeGuard_;
};

} // namespace sim
