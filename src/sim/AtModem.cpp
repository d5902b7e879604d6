// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/AtModem.h"

namespace sim {

namespace {
// Once this many bytes gather with no carriage return, the line is dropped and starts over.
constexpr int kMaxCommandLine = 256;
constexpr char kEscapeChar = '+';
constexpr int kEscapeLength = 3;
} // namespace

// The silence clock runs from construction, so the first data byte already has a gap to measure;
// both timers fire once per start.
AtModem::AtModem(const ModemSettings& settings, QObject* parent)
    : QObject(parent)
    , settings_(settings)
{
    sinceLastByte_.start();
    escapeGuard_.setSingleShot(true);
    connect(&escapeGuard_, &QTimer::timeout, this, &AtModem::escapeGuardEnded);
    dialAnswer_.setSingleShot(true);
    connect(&dialAnswer_, &QTimer::timeout, this, &AtModem::dialAnswered);
}

// Frames a word in CR LF on both sides, e.g. "OK" becomes the six bytes "\r\nOK\r\n".
QByteArray AtModem::Answer(const QString& word)
{
    return "\r\n" + word.toLatin1() + "\r\n";
}

// The silence clock is restarted only after the bytes are handled, so takeDataBytes measures the
// gap before this chunk, not after it.
void AtModem::receiveFromLine(const QByteArray& bytes)
{
    if (dialling_ && !bytes.isEmpty()) {
        // A modem that dials gives up at the first character it hears, and says so.
        dialling_ = false;
        dialAnswer_.stop();
        heard_.append("stop");
        emit toLine(Answer(QStringLiteral("NO CARRIER")));
        sinceLastByte_.restart();
        return;
    }
    if (online_) {
        takeDataBytes(bytes);
    } else {
        for (const char byte : bytes)
            takeCommandByte(byte);
    }
    sinceLastByte_.restart();
}

// Bytes from the instrument reach the line only while online; in command mode or while dialling
// they are dropped.
void AtModem::sendFromInstrument(const QByteArray& bytes)
{
    if (online_) emit toLine(bytes);
}

// The line is copied and cleared before it runs, so the next command starts empty; a lone LF is
// ignored, so both CR and CR LF endings work.
void AtModem::takeCommandByte(char byte)
{
    if (byte == '\r') {
        const QByteArray line = commandLine_;
        commandLine_.clear();
        runCommand(line);
        return;
    }
    if (byte == '\n') return;
    // Anything that is no command (frames sent while offline) is dropped as a modem would.
    if (commandLine_.size() >= kMaxCommandLine) commandLine_.clear();
    commandLine_.append(byte);
}

void AtModem::runCommand(const QByteArray& line)
{
    // The search runs on an uppercased copy, so "at" also matches, and anything before it is
    // skipped: "xyzatd5" gives start 3 and the command "ATD5".
    const int start = line.toUpper().indexOf("AT");
    if (start < 0) return;
    const QByteArray command = line.mid(start).trimmed().toUpper();
    heard_.append(command);
    if (command.startsWith("ATD")) {
        // The echo keeps the line's own case from "AT" on, ended by CR.
        if (settings_.echoDialCommand) emit toLine(line.mid(start) + '\r');
        dialling_ = true;
        if (settings_.dialAnswer.isEmpty()) return; // dials until stopped
        // With a delay the answer comes from the timer; with none it is sent within this call.
        if (settings_.dialAnswerAfterMs > 0)
            dialAnswer_.start(settings_.dialAnswerAfterMs);
        else
            dialAnswered();
        return;
    }
    // Other commands are answered without echo: the client's hang-up takes exactly the
    // six bytes of "\r\nOK\r\n" as the answer.
    if (command == "ATH" || command == "ATH0") {
        // online_ is already false here, since command bytes are parsed only offline; only the
        // carrier drops.
        carrier_ = false;
        emit toLine(Answer(QStringLiteral("OK")));
    } else if (command == "ATO" || command == "ATO0") {
        // Goes back on line only when a call is still held, and answers with the dial answer
        // again.
        online_ = carrier_;
        emit toLine(Answer(carrier_ ? settings_.dialAnswer : QStringLiteral("NO CARRIER")));
    } else {
        emit toLine(Answer(QStringLiteral("OK")));
    }
}

// Does nothing once the dial was stopped. Carrier and on line are set only for an answer starting
// with "CONNECT": "CONNECT 9600" goes on line, "BUSY" ends the dial with both false.
void AtModem::dialAnswered()
{
    if (!dialling_) return;
    dialling_ = false;
    carrier_ = online_ = settings_.dialAnswer.startsWith(QLatin1String("CONNECT"));
    emit toLine(Answer(settings_.dialAnswer));
}

void AtModem::takeDataBytes(const QByteArray& bytes)
{
    QByteArray data;
    // Only the first byte of a chunk can follow a silence; every later byte has a byte just before
    // it.
    bool silentBefore = sinceLastByte_.elapsed() >= settings_.guardTimeMs;
    for (const char byte : bytes) {
        // The second and third plus of an escape are held back. A fourth plus fails this test,
        // flushes "+++" as data and is passed on itself, so "++++" reaches the instrument whole.
        if (escapePluses_ > 0 && byte == kEscapeChar && escapePluses_ < kEscapeLength) {
            ++escapePluses_;
            continue;
        }
        if (escapePluses_ > 0) {
            // Not an escape after all: the pluses were data.
            data.append(QByteArray(escapePluses_, kEscapeChar));
            escapePluses_ = 0;
            escapeGuard_.stop();
        }
        // A plus opens an escape only after the guard time of silence: after a long pause, "+++"
        // is held; "A+++" goes to the instrument.
        if (byte == kEscapeChar && silentBefore) {
            escapePluses_ = 1;
            escapeGuard_.start(settings_.guardTimeMs);
        } else {
            data.append(byte);
        }
        silentBefore = false;
    }
    if (escapePluses_ > 0)
        escapeGuard_.start(settings_.guardTimeMs); // the guard after the escape counts from its last plus
    if (!data.isEmpty()) emit toInstrument(data);
}

// Fewer than three pluses are data after all and reach the instrument late. Three go to command
// mode but keep the carrier, so ATO can resume the call.
void AtModem::escapeGuardEnded()
{
    const int pluses = escapePluses_;
    escapePluses_ = 0;
    if (pluses < kEscapeLength) {
        emit toInstrument(QByteArray(pluses, kEscapeChar));
        return;
    }
    online_ = false;
    heard_.append("+++");
    emit toLine(Answer(QStringLiteral("OK")));
}

} // namespace sim
