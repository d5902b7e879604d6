// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MqttClient.h"

#include "cli/MqttTexts.h"
#include "cli/QuickAcknowledgements.h"

#include <QFile>
#include <QSocketNotifier>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace {

// Keep-alive for the broker: a ping when the link has been idle this long.
constexpr int kKeepAliveSeconds = 30;
// mosquitto_loop_misc runs at this interval, doing the library's periodic work such as keep-alive
// pings.
constexpr int kHousekeepingMs = 250;
// Bounds what waits for a broker still connecting: a fleet's readings, not an unbounded backlog.
constexpr std::size_t kMaxWaiting = 100000;

// A function-local static is initialised once, even across threads, so mosquitto_lib_init runs at
// most once however many clients start.
void InitLibraryOnce()
{
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    (void)done;
}

// MOSQ_ERR_ERRNO means the cause is in errno, so it is read here before another call can overwrite
// it.
QString LibraryError(int code)
{
    if (code == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(code));
}

} // namespace

// Nothing connects yet: the constructor only wires timers, and the connect deadline fails the
// client only if the CONNACK has not arrived.
MqttClient::MqttClient(MqttTarget target, int connectTimeoutMs)
    : target_(std::move(target))
    , connectTimeoutMs_(connectTimeoutMs)
{
    housekeepingTimer_.setInterval(kHousekeepingMs);
    QObject::connect(&housekeepingTimer_, &QTimer::timeout, [this] { housekeeping(); });
    connectDeadline_.setSingleShot(true);
    QObject::connect(&connectDeadline_, &QTimer::timeout, [this] {
        if (!connected_) fail(MqttTexts::NotConnectedInTime(connectTimeoutMs_));
    });
    finishDeadline_.setSingleShot(true);
}

// The notifiers go before the handle so they stop watching a socket that mosquitto_destroy closes.
MqttClient::~MqttClient()
{
    readWatch_.reset();
    writeWatch_.reset();
    if (handle_) mosquitto_destroy(handle_);
}

// Options, callbacks, credentials and TLS must all be set before mosquitto_connect_async; `this`
// passed to mosquitto_new comes back as `self` in the static callbacks.
void MqttClient::start()
{
    InitLibraryOnce();
    handle_ = mosquitto_new(nullptr, true, this);
    if (!handle_) {
        fail(MqttTexts::Unreachable(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    mosquitto_int_option(handle_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Each message goes out when published, not held back until the one before is acknowledged.
    mosquitto_int_option(handle_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(handle_, &MqttClient::OnConnect);
    mosquitto_disconnect_callback_set(handle_, &MqttClient::OnDisconnect);
    mosquitto_publish_callback_set(handle_, &MqttClient::OnPublish);
    if (!target_.user.isEmpty()) {
        mosquitto_username_pw_set(handle_, target_.user.toUtf8().constData(), target_.password.toUtf8().constData());
    }
    if (target_.tls) {
        int code = MOSQ_ERR_SUCCESS;
        // Without a CA file the operating system's certificate store is trusted; no client
        // certificate is set either way.
        if (target_.caFile.isEmpty())
            code = mosquitto_int_option(handle_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            code = mosquitto_tls_set(
                handle_, QFile::encodeName(target_.caFile).constData(), nullptr, nullptr, nullptr, nullptr);
        if (code != MOSQ_ERR_SUCCESS) {
            fail(MqttTexts::Unreachable(LibraryError(code)));
            return;
        }
    }
    // Both timers start before the connect call, so a handshake that never completes still trips
    // the deadline.
    connectDeadline_.start(connectTimeoutMs_);
    housekeepingTimer_.start();
    // This returns before the broker answers; the answer arrives later through OnConnect, inside
    // readable().
    const int code
        = mosquitto_connect_async(handle_, target_.host.toUtf8().constData(), target_.port, kKeepAliveSeconds);
    if (code != MOSQ_ERR_SUCCESS) {
        fail(MqttTexts::Unreachable(LibraryError(code)));
        return;
    }
    watchSocket();
}

void MqttClient::watchSocket()
{
    // A negative descriptor means the library has no socket.
    const int socket = mosquitto_socket(handle_);
    if (socket < 0) {
        fail(MqttTexts::Unreachable(LibraryError(MOSQ_ERR_NO_CONN)));
        return;
    }
    // Reads are always watched; the write notifier is enabled only while the library has output
    // pending, otherwise an idle writable socket would fire constantly.
    readWatch_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(readWatch_.get(), &QSocketNotifier::activated, [this] { readable(); });
    writeWatch_ = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    QObject::connect(writeWatch_.get(), &QSocketNotifier::activated, [this] { writable(); });
    updateWriteWatch();
}

void MqttClient::publish(const QString& topic, const QByteArray& payload, bool retain)
{
    // Once failed or finishing, messages are dropped silently.
    if (failure_ || closing_) return;
    Message message { topic.toUtf8(), payload, retain };
    if (!connected_) {
        // With 100000 messages already queued before the connection is up, the next publish fails
        // the whole client.
        if (waiting_.size() >= kMaxWaiting) {
            fail(MqttTexts::NotConnectedInTime(connectTimeoutMs_));
            return;
        }
        waiting_.push_back(std::move(message));
        return;
    }
    send(message);
}

void MqttClient::send(const Message& message)
{
    int mid = 0;
    // QoS 1: the library fills `mid`, which stays in unacknowledged_ until OnPublish reports its
    // PUBACK.
    const int code = mosquitto_publish(handle_, &mid, message.topic.constData(), int(message.payload.size()),
        message.payload.constData(), 1, message.retain);
    if (code != MOSQ_ERR_SUCCESS) {
        fail(MqttTexts::ConnectionLost(LibraryError(code)));
        return;
    }
    unacknowledged_.insert(mid);
    // The publish queued bytes for the socket, so the write notifier may now be needed.
    updateWriteWatch();
}

void MqttClient::readable()
{
    if (!handle_ || failure_) return;
    // OnConnect, OnPublish and OnDisconnect run from inside this call.
    const int code = mosquitto_loop_read(handle_, 1);
    if (code != MOSQ_ERR_SUCCESS) {
        loopFailed(code);
        return;
    }
    // While the run waits for the last acknowledgements, ours go back at once:
    // a broker that holds its small writes would wait for them.
    if (closing_ && !unacknowledged_.empty()) AcknowledgeAtOnce(mosquitto_socket(handle_));
    updateWriteWatch();
}

void MqttClient::writable()
{
    if (!handle_ || failure_) return;
    const int code = mosquitto_loop_write(handle_, 1);
    if (code != MOSQ_ERR_SUCCESS) {
        loopFailed(code);
        return;
    }
    updateWriteWatch();
}

void MqttClient::housekeeping()
{
    // Until watchSocket has created the notifiers there is no socket to service.
    if (!handle_ || failure_ || !readWatch_) return;
    const int code = mosquitto_loop_misc(handle_);
    if (code != MOSQ_ERR_SUCCESS) {
        loopFailed(code);
        return;
    }
    updateWriteWatch();
}

void MqttClient::loopFailed(int code)
{
    const QString why = LibraryError(code);
    // Whether the CONNACK had arrived decides between a lost connection and an unreachable broker.
    fail(connected_ ? MqttTexts::ConnectionLost(why) : MqttTexts::Unreachable(why));
}

void MqttClient::updateWriteWatch()
{
    if (writeWatch_ && !failure_) writeWatch_->setEnabled(mosquitto_want_write(handle_));
}

void MqttClient::fail(const QString& why)
{
    // Only the first reason is kept; later calls do nothing.
    if (failure_) return;
    failure_ = why;
    waiting_.clear();
    if (readWatch_) readWatch_->setEnabled(false);
    if (writeWatch_) writeWatch_->setEnabled(false);
    housekeepingTimer_.stop();
    connectDeadline_.stop();
    finishDeadline_.stop();
    // Completing with false wakes a finish() waiting on done_.
    done_.complete(false);
}

void MqttClient::checkDone()
{
    // Success needs finish() to have begun; before that this never completes done_.
    if (closing_ && connected_ && waiting_.empty() && unacknowledged_.empty()) done_.complete(true);
}

void MqttClient::OnConnect(mosquitto*, void* self, int code)
{
    auto* client = static_cast<MqttClient*>(self);
    if (code != 0) {
        client->fail(MqttTexts::Refused(QString::fromUtf8(mosquitto_connack_string(code))));
        return;
    }
    client->connected_ = true;
    client->connectDeadline_.stop();
    // The queue is moved out first, then sent in the order it was published.
    std::deque<Message> waiting = std::exchange(client->waiting_, {});
    for (const Message& message : waiting)
        client->send(message);
    client->checkDone();
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int code)
{
    auto* client = static_cast<MqttClient*>(self);
    // Code 0 while closing is the disconnect finish() asked for; any other disconnect fails the
    // client.
    if (code == 0 && client->closing_) return;
    const QString why = LibraryError(code);
    client->fail(client->connected_ ? MqttTexts::ConnectionLost(why) : MqttTexts::Unreachable(why));
}

void MqttClient::OnPublish(mosquitto*, void* self, int mid)
{
    auto* client = static_cast<MqttClient*>(self);
    // Erasing an id that is not in the set does nothing.
    client->unacknowledged_.erase(mid);
    client->checkDone();
}

Task<std::optional<QString>> MqttClient::finish(int timeoutMs)
{
    // After a failure, finish returns that failure at once.
    if (!failure_) {
        // From here publish drops new messages, and checkDone can succeed.
        closing_ = true;
        // On timeout the failure names either the missing connection or how many messages still
        // lack a PUBACK.
        QObject::connect(&finishDeadline_, &QTimer::timeout, [this, timeoutMs] {
            if (!connected_)
                fail(MqttTexts::NotConnectedInTime(timeoutMs));
            else
                fail(MqttTexts::NotAcknowledged(int(unacknowledged_.size()), timeoutMs));
        });
        finishDeadline_.start(timeoutMs);
        if (connected_ && !unacknowledged_.empty()) AcknowledgeAtOnce(mosquitto_socket(handle_));
        // Called now because nothing may be outstanding, in which case done_ completes before the
        // wait.
        checkDone();
        co_await done_.wait();
        finishDeadline_.stop();
        if (!failure_) {
            // Tells the broker the session ended on purpose; written at once, without waiting.
            mosquitto_disconnect(handle_);
            housekeepingTimer_.stop();
        }
    }
    // nullopt when every message was acknowledged.
    co_return failure_;
}
