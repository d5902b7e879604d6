// SPDX-License-Identifier: GPL-3.0-or-later
// --mqtt: the real mirat-read publishes to a real throwaway mosquitto broker
// on loopback, watched by the real mosquitto_sub; the messages against the
// meter's own --json lines, the archive's records one message each, and a
// broker that is down or dies: code 7, the store still whole.

#include "CliTestSupport.h"
#include "SimFleetProcess.h"
#include "SimulatedMeter.h"
#include "common/FreePort.h"
#include "common/RefusingPort.h"

#include "cli/MqttTarget.h"
#include "instrument/CurrentData.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <map>
#include <pwd.h>
#include <set>
#include <unistd.h>

using namespace clitest;

namespace {

const QString kPrefix = QStringLiteral("plant/meters");

// A mosquitto broker of the test's own, on a free loopback port.
class Broker {
public:
    // `passwords`: user and password of the one account; anonymous clients are refused then.
    // `tls`: the listener speaks TLS with a certificate for 127.0.0.1 from a CA of its own (caFile()).
    explicit Broker(std::optional<std::pair<QString, QString>> account = std::nullopt, bool tls = false)
        : port_(FreePort())
    {
        QByteArray config = QStringLiteral("listener %1 127.0.0.1\n").arg(port_).toUtf8();
        if (tls) {
            if (!MakeCertificates()) return;
            config += "cafile " + caFile().toUtf8() + "\ncertfile "
                + dir_.filePath(QStringLiteral("server.crt")).toUtf8() + "\nkeyfile "
                + dir_.filePath(QStringLiteral("server.key")).toUtf8() + "\n";
        }
        // Started as root, mosquitto would become the user mosquitto, who cannot read the test's folder.
        if (const passwd* user = getpwuid(getuid())) config += QByteArray("user ") + user->pw_name + '\n';
        if (account) {
            const QString passwords = dir_.filePath(QStringLiteral("passwords"));
            QProcess make;
            make.start(QStringLiteral("mosquitto_passwd"),
                { QStringLiteral("-c"), QStringLiteral("-b"), passwords, account->first, account->second });
            if (!make.waitForFinished(10000) || make.exitCode() != 0) return;
            config += "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n";
        } else {
            config += "allow_anonymous true\n";
        }
        const QString file = dir_.filePath(QStringLiteral("mosquitto.conf"));
        if (!WriteFile(file, config)) return;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("mosquitto"), { QStringLiteral("-c"), file });
        if (!process_.waitForStarted(10000)) return;
        // Listening once a connection is taken.
        ready_ = QTest::qWaitFor(
            [this] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port_);
                return probe.waitForConnected(200);
            },
            10000);
    }
    ~Broker() { stop(); }

    bool ready() const { return ready_; }
    QString caFile() const { return dir_.filePath(QStringLiteral("ca.crt")); }
    quint16 port() const { return port_; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(port_).arg(kPrefix); }
    // The broker dies as a crash would end it: no goodbye to its clients.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) kill();
    }

private:
    bool Openssl(const QStringList& arguments)
    {
        QProcess openssl;
        openssl.setWorkingDirectory(dir_.path());
        openssl.start(QStringLiteral("openssl"), arguments);
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    }
    bool MakeCertificates()
    {
        return WriteFile(dir_.filePath(QStringLiteral("san.ext")), "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
            && Openssl(Args({ "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
                "-subj", "/CN=mirat test CA", "-days", "2" }))
            && Openssl(Args({ "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                "-subj", "/CN=127.0.0.1" }))
            && Openssl(Args({ "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "san.ext" }));
    }

    QTemporaryDir dir_;
    quint16 port_;
    QProcess process_;
    bool ready_ = false;
};

struct Message {
    QString topic;
    QJsonObject payload;
};

// mosquitto_sub on PREFIX/#, its messages as they come; -d shows its SUBACK,
// so nothing is published before it listens.
class Subscriber {
public:
    explicit Subscriber(const Broker& broker, const QStringList& more = {})
    {
        // Line-buffered: into a pipe, its standard output would wait for a full buffer.
        process_.start(QStringLiteral("stdbuf"),
            QStringList { QStringLiteral("-oL"), QStringLiteral("mosquitto_sub"), QStringLiteral("-d"),
                QStringLiteral("-v"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                QString::number(broker.port()), QStringLiteral("-t"), kPrefix + QStringLiteral("/#"),
                QStringLiteral("-W"), QStringLiteral("120") }
                << more);
        subscribed_ = QTest::qWaitFor(
            [this] {
                take();
                return seenSubAck_;
            },
            10000);
    }
    ~Subscriber()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    bool subscribed() const { return subscribed_; }

    // Keeps the event loop turning until `count` messages came, or a while more when it is 0.
    const std::vector<Message>& waitFor(std::size_t count)
    {
        (void)QTest::qWaitFor(
            [&] {
                take();
                return count > 0 && messages_.size() >= count;
            },
            count > 0 ? 10000 : 500);
        take();
        return messages_;
    }
    const std::vector<Message>& messages()
    {
        take();
        return messages_;
    }

private:
    void take()
    {
        buffer_ += process_.readAllStandardOutput();
        for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
            const QString line = QString::fromUtf8(buffer_.left(end));
            buffer_.remove(0, end + 1);
            if (line.contains(QLatin1String("SUBACK"))) seenSubAck_ = true;
            if (!line.startsWith(kPrefix + QLatin1Char('/'))) continue;
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            messages_.push_back({ line.left(space), QJsonDocument::fromJson(line.mid(space + 1).toUtf8()).object() });
        }
    }

    QProcess process_;
    QByteArray buffer_;
    bool seenSubAck_ = false;
    bool subscribed_ = false;
    std::vector<Message> messages_;
};

std::vector<QJsonObject> JsonLinesOfType(const QString& out, const QString& type)
{
    std::vector<QJsonObject> objects;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value(QStringLiteral("type")).toString() == type) objects.push_back(object);
    }
    return objects;
}

std::vector<Message> OnTopic(const std::vector<Message>& messages, const QString& topic)
{
    std::vector<Message> found;
    for (const Message& m : messages)
        if (m.topic == topic) found.push_back(m);
    return found;
}

// Rows of a query on an SQLite store, one number.
qint64 StoreCount(const QString& path, const QString& sql)
{
    static int counter = 0;
    const QString name = QStringLiteral("mqtt-test-%1").arg(++counter);
    qint64 count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next()) count = query.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// The simulated meter's hourly archive went out one message a record, each
// record once, as many as the store holds, and its state once.
void ExpectEveryRecordOnceAndOneState(Subscriber& subscriber, SimulatedMeter& meter, const QString& store)
{
    const std::vector<Message>& messages = subscriber.waitFor(kHourlyRecords + 1);
    const QString serial = QString::number(
        DecodeCurrentData(Span(RegisterBytes(meter.instrument().readInput(0x1000, 45)))).SerialNumber);
    const std::vector<Message> records = OnTopic(messages, QStringLiteral("%1/%2/archive/hourly").arg(kPrefix, serial));
    EXPECT_EQ(int(records.size()), kHourlyRecords);
    std::set<QString> times;
    for (const Message& m : records) {
        EXPECT_EQ(m.payload.value(QStringLiteral("type")).toString(), QStringLiteral("record"));
        times.insert(m.payload.value(QStringLiteral("device_time_local")).toString());
    }
    EXPECT_EQ(int(times.size()), kHourlyRecords);
    EXPECT_EQ(StoreCount(store, QStringLiteral("SELECT COUNT(*) FROM archive_records WHERE kind = 'hourly'")),
        qint64(kHourlyRecords));
    EXPECT_EQ(OnTopic(messages, QStringLiteral("%1/%2/state").arg(kPrefix, serial)).size(), 1u);
}

class Mqtt : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

// Every meter of a fleet: its current reading on PREFIX/<serial>/current is
// the very object of its --json line, and its retained state says it was read.
TEST_F(Mqtt, EveryMeterReadingIsPublishedAsItsJsonLine)
{
    Broker broker;
    ASSERT_TRUE(broker.ready()) << "mosquitto is missing (scripts/install-deps.sh installs it)";
    SimFleetProcess fleet(Args({ "--tcp", "0", "--meters", "4" }));
    ASSERT_EQ(fleet.endpoints.size(), 4);
    ASSERT_TRUE(fleet.writeTargets(path("fleet.csv")));
    Subscriber subscriber(broker);
    ASSERT_TRUE(subscriber.subscribed());

    const ReaderRun run = RunReader(Args({ "current", "--json", "--quiet", "--targets" })
        << path("fleet.csv") << QStringLiteral("--out") << dir_.path() << QStringLiteral("--mqtt") << broker.url());
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const std::vector<QJsonObject> lines = JsonLinesOfType(run.out, QStringLiteral("meter"));
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<Message>& messages = subscriber.waitFor(8);
    EXPECT_EQ(messages.size(), 8u);
    for (const QJsonObject& line : lines) {
        const int serial
            = line.value(QStringLiteral("values")).toObject().value(QStringLiteral("serial_number")).toInt();
        const QString meter = line.value(QStringLiteral("meter")).toString();
        ASSERT_EQ(serial, 1234 + meter.mid(1).toInt()) << meter.toStdString();
        const QString topic = QStringLiteral("%1/%2/").arg(kPrefix).arg(serial);
        const std::vector<Message> current = OnTopic(messages, topic + QStringLiteral("current"));
        ASSERT_EQ(current.size(), 1u) << topic.toStdString();
        EXPECT_EQ(current[0].payload, line);
        const std::vector<Message> state = OnTopic(messages, topic + QStringLiteral("state"));
        ASSERT_EQ(state.size(), 1u) << topic.toStdString();
        EXPECT_EQ(state[0].payload.value(QStringLiteral("result")).toString(), QStringLiteral("read"));
        EXPECT_EQ(state[0].payload.value(QStringLiteral("serial_number")).toInt(), serial);
    }

    // The state is retained: a subscriber that comes later still gets it, and only it.
    Subscriber late(broker);
    ASSERT_TRUE(late.subscribed());
    const std::vector<Message>& retained = late.waitFor(4);
    ASSERT_EQ(retained.size(), 4u);
    for (const Message& m : retained) {
        EXPECT_TRUE(m.topic.endsWith(QLatin1String("/state"))) << m.topic.toStdString();
        EXPECT_TRUE(QDateTime::fromString(m.payload.value(QStringLiteral("time")).toString(), Qt::ISODate).isValid());
    }
}

// An archive read over a line that loses every fourth reply: each record read
// is one message on PREFIX/<serial>/archive/hourly, none twice, as many as the
// store took.
TEST_F(Mqtt, ArchiveRecordsAreOneMessageEachDespiteRetries)
{
    Broker broker;
    ASSERT_TRUE(broker.ready());
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    meter.sim().faults().dropEvery = 4;
    Subscriber subscriber(broker);
    ASSERT_TRUE(subscriber.subscribed());
    const QString store = path("meters.db");

    const ReaderRun run = RunReader(Args({ "archive", "hourly", "--timeout", "300", "--quiet", "--json", "--db" })
        << store << QStringLiteral("--mqtt") << broker.url() << meter.connectionArgs());
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_GT(meter.sim().totalStats().drops, 0u);
    ExpectEveryRecordOnceAndOneState(subscriber, meter, store);
}

// The line drops the meter's connection part-way through its archive; --retry
// reads it again once the line is back. Its records still go out one message
// each and its reading once, though two attempts read the newest of them.
TEST_F(Mqtt, ARetriedMeterPublishesEachRecordOnce)
{
    Broker broker;
    ASSERT_TRUE(broker.ready());
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    meter.sim().faults().closeAfterRequests = 12;
    Subscriber subscriber(broker);
    ASSERT_TRUE(subscriber.subscribed());
    const QString store = path("meters.db");

    QString seenErr;
    const ReaderRun run = RunReader(Args({ "archive", "hourly", "--timeout", "300", "--quiet", "--json", "--retry", "1",
                                        "--retry-delay", "500ms", "--db" })
            << store << QStringLiteral("--mqtt") << broker.url() << meter.connectionArgs(),
        QStringLiteral("C"), [&](QProcess& process) {
            seenErr += QString::fromUtf8(process.readAllStandardError());
            if (!seenErr.contains(QStringLiteral("ещё раз"))) return false;
            meter.sim().faults().closeAfterRequests = 0;
            return true;
        });
    ASSERT_EQ(run.code, 0) << (seenErr + run.err).toStdString();
    const std::vector<QJsonObject> lines = JsonLinesOfType(run.out, QStringLiteral("meter"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].value(QStringLiteral("attempts")).toInt(), 2);

    ExpectEveryRecordOnceAndOneState(subscriber, meter, store);
}

// A broker nobody runs: the meters are read and stored all the same, the run
// says why on its error stream and ends with code 7.
TEST_F(Mqtt, BrokerDownFromTheStartEndsWithCodeSevenAndTheStoreWritten)
{
    SimFleetProcess fleet(Args({ "--tcp", "0", "--meters", "3" }));
    ASSERT_EQ(fleet.endpoints.size(), 3);
    ASSERT_TRUE(fleet.writeTargets(path("fleet.csv")));
    const QString store = path("meters.db");
    const RefusingPort nobody;
    const ReaderRun run = RunReader(Args({ "current", "--quiet", "--targets" })
        << path("fleet.csv") << QStringLiteral("--out") << dir_.path() << QStringLiteral("--db") << store
        << QStringLiteral("--mqtt") << QStringLiteral("mqtt://%1/%2").arg(nobody.endpoint(), kPrefix));
    EXPECT_EQ(run.code, 7) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("MQTT: брокер недоступен"))) << run.err.toStdString();
    EXPECT_EQ(StoreCount(store, QStringLiteral("SELECT COUNT(*) FROM current_readings")), 3);
    EXPECT_LT(run.elapsedMs, 10000);
}

// The broker dies once the first meter's messages went out: the rest of the
// fleet is read and stored whole, and the run ends with code 7.
TEST_F(Mqtt, BrokerKilledMidRunEndsWithCodeSevenAndTheStoreComplete)
{
    Broker broker;
    ASSERT_TRUE(broker.ready());
    SimFleetProcess fleet(Args({ "--tcp", "0", "--meters", "4" }));
    ASSERT_EQ(fleet.endpoints.size(), 4);
    ASSERT_TRUE(fleet.writeTargets(path("fleet.csv")));
    Subscriber subscriber(broker);
    ASSERT_TRUE(subscriber.subscribed());
    const QString store = path("meters.db");
    bool killed = false;
    const ReaderRun run = RunReader(Args({ "archive", "hourly", "--quiet", "--json", "--jobs", "1", "--targets" })
            << path("fleet.csv") << QStringLiteral("--out") << dir_.path() << QStringLiteral("--db") << store
            << QStringLiteral("--mqtt") << broker.url(),
        QStringLiteral("C"), [&](QProcess&) {
            if (subscriber.messages().empty()) return false;
            broker.kill();
            killed = true;
            return true;
        });
    ASSERT_TRUE(killed);
    EXPECT_EQ(run.code, 7) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("MQTT: "))) << run.err.toStdString();
    const std::vector<QJsonObject> lines = JsonLinesOfType(run.out, QStringLiteral("meter"));
    ASSERT_EQ(lines.size(), 4u);
    for (const QJsonObject& line : lines) {
        EXPECT_EQ(line.value(QStringLiteral("result")).toString(), QStringLiteral("read"));
        const int serial = 1234 + line.value(QStringLiteral("meter")).toString().mid(1).toInt();
        const qint64 stored = StoreCount(store,
            QStringLiteral("SELECT COUNT(*) FROM archive_records r JOIN meters m ON m.id = r.meter_id "
                           "WHERE m.serial_number = %1 AND r.kind = 'hourly'")
                .arg(serial));
        EXPECT_EQ(stored, line.value(QStringLiteral("records_read")).toInteger()) << serial;
        EXPECT_GT(stored, 0);
    }
}

// The account's password from a file only its owner may read; the broker
// takes it. Readable by others, the file is refused before anything is read,
// and the password is never shown.
TEST_F(Mqtt, CredentialsComeFromAFileOnlyItsOwnerMayRead)
{
    const QString password = QStringLiteral("s3cret-pw");
    Broker broker(std::pair { QStringLiteral("reader"), password });
    ASSERT_TRUE(broker.ready());
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    const QString credentials = path("mqtt.credentials");
    ASSERT_TRUE(WriteFile(credentials, (QStringLiteral("reader:") + password + QLatin1Char('\n')).toUtf8()));

    struct Case {
        const char* name;
        QFile::Permissions permissions;
        int code;
    };
    const Case cases[] = {
        { "OwnerOnly", QFile::ReadOwner | QFile::WriteOwner, 0 },
        { "GroupReadable", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, 2 },
        { "WorldReadable", QFile::ReadOwner | QFile::ReadOther, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::setPermissions(credentials, c.permissions));
        const ReaderRun run = RunReader(Args({ "current", "--mqtt" })
            << broker.url() << QStringLiteral("--mqtt-credentials") << credentials << meter.connectionArgs());
        EXPECT_EQ(run.code, c.code) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(password) || run.out.contains(password));
        if (c.code == 2) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("chmod 600"))) << run.err.toStdString();
        }
    }

    // Without the account the broker refuses: code 7, and the reason.
    const ReaderRun anonymous = RunReader(Args({ "current", "--mqtt" }) << broker.url() << meter.connectionArgs());
    EXPECT_EQ(anonymous.code, 7) << anonymous.err.toStdString();
    EXPECT_TRUE(anonymous.err.contains(QStringLiteral("брокер отказал"))) << anonymous.err.toStdString();
}

// mqtts://: the broker's certificate checked against --mqtt-ca; without it
// the system's CAs do not know the test's own, so the broker is not trusted.
TEST_F(Mqtt, TlsTrustsTheBrokerOnlyThroughItsCa)
{
    Broker broker(std::nullopt, true);
    ASSERT_TRUE(broker.ready()) << "openssl or mosquitto is missing";
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    const QString url = QStringLiteral("mqtts://127.0.0.1:%1/%2").arg(broker.port()).arg(kPrefix);
    struct Case {
        const char* name;
        bool withCa;
        int code;
    };
    for (const Case& c : { Case { "WithItsCa", true, 0 }, Case { "SystemCasOnly", false, 7 } }) {
        SCOPED_TRACE(c.name);
        QStringList arguments = Args({ "current", "--mqtt" }) << url << meter.connectionArgs();
        if (c.withCa) arguments << QStringLiteral("--mqtt-ca") << broker.caFile();
        const ReaderRun run = RunReader(arguments);
        EXPECT_EQ(run.code, c.code) << run.err.toStdString();
        if (c.code == 7) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("MQTT: "))) << run.err.toStdString();
        }
    }
}

// A listener that takes the connection and never answers: the run waits
// --mqtt-timeout for the broker's reply, no longer, and ends with code 7.
TEST_F(Mqtt, SilentBrokerIsGivenUpAfterTheTimeout)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    const QString store = path("meters.db");
    const ReaderRun run = RunReader(Args({ "current", "--mqtt-timeout", "700", "--db" })
        << store << QStringLiteral("--mqtt")
        << QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(silent.serverPort()).arg(kPrefix) << meter.connectionArgs());
    EXPECT_EQ(run.code, 7) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("нет ответа на подключение за 700 мс"))) << run.err.toStdString();
    EXPECT_GE(run.elapsedMs, 600);
    EXPECT_LT(run.elapsedMs, 5000);
    EXPECT_EQ(StoreCount(store, QStringLiteral("SELECT COUNT(*) FROM current_readings")), 1);
}

// The URL's parts, with the ports MQTT and MQTT over TLS listen on by default.
TEST(MqttUrl, GivesHostPortPrefixAndTls)
{
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* prefix;
        bool tls;
    };
    const Case cases[] = {
        { "mqtt://broker.example.net/plant/meters", "broker.example.net", 1883, "plant/meters", false },
        { "mqtts://broker.example.net/plant", "broker.example.net", 8883, "plant", true },
        { "mqtt://127.0.0.1:1884/plant/meters/", "127.0.0.1", 1884, "plant/meters", false },
        { "mqtts://[::1]:9000/p", "::1", 9000, "p", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parsed = ParseMqttUrl(QString::fromLatin1(c.url));
        ASSERT_TRUE(std::holds_alternative<MqttTarget>(parsed));
        const MqttTarget& target = std::get<MqttTarget>(parsed);
        EXPECT_EQ(target.host, QString::fromLatin1(c.host));
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.prefix, QString::fromLatin1(c.prefix));
        EXPECT_EQ(target.tls, c.tls);
    }
}

// One line user:password; the password keeps any further ':'.
TEST(MqttCredentials, SplitAtTheFirstColon)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("credentials"));
    ASSERT_TRUE(WriteFile(file, "reader:pa:ss word\r\nignored\n"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    MqttTarget target;
    EXPECT_EQ(ReadMqttCredentials(file, target), std::nullopt);
    EXPECT_EQ(target.user, QStringLiteral("reader"));
    EXPECT_EQ(target.password, QStringLiteral("pa:ss word"));
    ASSERT_TRUE(WriteFile(file, "no colon here\n"));
    EXPECT_NE(ReadMqttCredentials(file, target), std::nullopt);
}

// A password in the URL is refused with code 2 before anything is reached, and never echoed.
TEST_F(Mqtt, PasswordInTheUrlIsRefusedUnechoed)
{
    const QString password = QStringLiteral("hunter2-in-url");
    for (const QString& scheme : { QStringLiteral("mqtt"), QStringLiteral("mqtts") }) {
        SCOPED_TRACE(scheme.toStdString());
        const ReaderRun run = RunReader(Args({ "current", "--tcp", "127.0.0.1:1", "--mqtt" })
            << QStringLiteral("%1://reader:%2@127.0.0.1:1883/%3").arg(scheme, password, kPrefix));
        EXPECT_EQ(run.code, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("пароль в адресе не принимается"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(password) || run.out.contains(password));
    }
}

} // namespace
