// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PostgresCluster.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QVersionNumber>

#include <algorithm>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// With effective uid 0, the tools run through runuser as postgres and the folders are handed to
// that account.
bool RunningAsRoot()
{
    return geteuid() == 0;
}

// The newest installed server: /usr/lib/postgresql/<version>/bin.
QString FindBinDir()
{
    QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted as version numbers, highest first, so "16" comes before "9.6", where string order
    // would not put it. The first version holding both initdb and pg_ctl as executables wins.
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString& version : versions) {
        const QString bin = base.filePath(version + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()
            && QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
            return bin;
    }
    // Empty makes start() fail with its install hint.
    return {};
}

int FreeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the kernel choose. The probe closes on return, so the port is only known free at
    // that moment. 0 here means no port.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

bool GiveToPostgres(const QString& path)
{
    // Without root, the caller already owns the folder. As root, a missing postgres account fails
    // the start.
    if (!RunningAsRoot()) return true;
    const passwd* account = getpwnam("postgres");
    if (!account) return false;
    return chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid) == 0;
}

QString UniqueConnectionName()
{
    // QSqlDatabase keys connections by name, so each superuser connection gets its own. The atomic
    // counter keeps names distinct across threads.
    static QAtomicInt counter;
    return QStringLiteral("postgres-cluster-admin-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

PostgresCluster::PostgresCluster() = default;

PostgresCluster::~PostgresCluster()
{
    // Immediate mode does not wait for sessions. The temporary folder and its data go with root_
    // after this body.
    if (running_)
        runTool(binDir_ + QStringLiteral("/pg_ctl"),
            { QStringLiteral("-D"), dataDir_, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                QStringLiteral("stop") },
            30000);
}

bool PostgresCluster::runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    // Before start() makes root_, the system temporary folder is used.
    process.setWorkingDirectory(root_ ? root_->path() : QDir::tempPath());
    // Merged channels, so the failure text below carries both stdout and stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (RunningAsRoot())
        process.start(QStringLiteral("runuser"),
            QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program }
                + arguments);
    else
        process.start(program, arguments);
    // A tool that runs past the timeout is killed and given a second to exit.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        error_ = program + QStringLiteral(" did not finish: ") + process.errorString();
        return false;
    }
    // A crash or a nonzero exit keeps the tool's output in error_.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool PostgresCluster::prepareTemplate(const QString& binDir, const QString& templateDir)
{
    // PG_VERSION marks a finished template. The template is built under root_ and only then
    // renamed into place.
    if (QFileInfo::exists(templateDir + QStringLiteral("/PG_VERSION"))) return true;
    const QString building = root_->filePath(QStringLiteral("template"));
    if (!runTool(binDir + QStringLiteral("/initdb"),
            { QStringLiteral("-D"), building, QStringLiteral("--no-sync"), QStringLiteral("--no-locale"),
                QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("-U"), QStringLiteral("postgres"),
                QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256") },
            120000))
        return false;
    // Whole or not at all: another test process may be making the same template.
    if (QDir().rename(building, templateDir)) return true;
    // The rename failed, as when another process put its template there first. Drop this copy and
    // accept the other if it is complete.
    QDir(building).removeRecursively();
    if (QFileInfo::exists(templateDir + QStringLiteral("/PG_VERSION"))) return true;
    error_ = QStringLiteral("could not keep the cluster template in ") + templateDir;
    return false;
}

bool PostgresCluster::start()
{
    // Order matters: server folder, temporary root, template, copy, port, server, role. Each later
    // step uses what the earlier ones set.
    binDir_ = FindBinDir();
    if (binDir_.isEmpty()) {
        error_ = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (scripts/install-deps.sh installs it)");
        return false;
    }
    root_ = std::make_unique<QTemporaryDir>();
    if (!root_->isValid() || !GiveToPostgres(root_->path())) {
        error_ = QStringLiteral("could not prepare a temporary folder for the cluster");
        return false;
    }
    // The parent of binDir_ names the version, e.g. /usr/lib/postgresql/16/bin gives "16".
    // Together with the uid, it gives one template per version and user.
    const QString major = QFileInfo(QFileInfo(binDir_).path()).fileName();
    const QString templateDir
        = QDir::temp().filePath(QStringLiteral("mirat-pg-template-%1-%2").arg(major).arg(geteuid()));
    if (!prepareTemplate(binDir_, templateDir)) return false;

    dataDir_ = root_->filePath(QStringLiteral("data"));
    socketDir_ = root_->path();
    // cp -a keeps modes and, as root, ownership, so the copied data stays the postgres account's.
    if (QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-a"), templateDir, dataDir_ }) != 0) {
        error_ = QStringLiteral("could not copy the cluster template");
        return false;
    }
    // The server needs a data folder that no one else can read, so this resets it to owner-only
    // after the copy.
    chmod(QFile::encodeName(dataDir_).constData(), 0700);

    // A port found free may be taken before the server binds it: try a few.
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
        port_ = FreeLoopbackPort();
        // A port of 0 means the probe failed, and the server is not tried on it.
        running_ = port_ != 0 && startServer();
    }
    if (!running_) return false;
    // 64 random bits written in hex, up to 16 digits.
    password_ = QString::number(QRandomGenerator::global()->generate64(), 16);
    // Runs over the socket as postgres. If this fails, start() returns false while the server
    // keeps running.
    return superuserExec(
        QStringLiteral("postgres"), { QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(user(), password_) });
}

bool PostgresCluster::startServer()
{
    // -w waits up to 60 s (-t) until the server accepts connections. -k puts its Unix socket in
    // root_, which superuserExec uses as host.
    return runTool(binDir_ + QStringLiteral("/pg_ctl"),
        { QStringLiteral("-D"), dataDir_, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
            QStringLiteral("-l"), root_->filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
            // Small and not durable: many test processes may each run one at once.
            QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off "
                           "-c full_page_writes=off -c shared_buffers=16MB -c max_connections=20")
                .arg(port_)
                .arg(socketDir_),
            QStringLiteral("start") },
        90000);
}

bool PostgresCluster::stopServer()
{
    if (!running_) return true;
    // If pg_ctl stop fails, running_ stays true, so isRunning() and the destructor still treat the
    // server as up.
    running_ = !runTool(binDir_ + QStringLiteral("/pg_ctl"),
        { QStringLiteral("-D"), dataDir_, QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
            QStringLiteral("stop") },
        30000);
    return !running_;
}

bool PostgresCluster::startAgain()
{
    // Nothing happens when the server is already running. It reuses port_ and dataDir_, so an
    // earlier url() stays valid.
    if (!running_) running_ = startServer();
    return running_;
}

void PostgresCluster::exportPassword() const
{
    // This is process-wide: later connections here and any program started afterwards see it.
    qputenv("PGPASSWORD", password_.toUtf8());
}

bool PostgresCluster::createDatabase(const QString& name)
{
    // Double quotes keep the name's case and characters as given.
    return superuserExec(
        QStringLiteral("postgres"), { QStringLiteral("CREATE DATABASE \"%1\" OWNER %2").arg(name, user()) });
}

QString PostgresCluster::url(const QString& database) const
{
    // No password in the URL; it comes from PGPASSWORD once exportPassword() has run.
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user()).arg(port_).arg(database);
}

bool PostgresCluster::runAsSuperuser(const QString& database, const QStringList& statements)
{
    return superuserExec(database, statements);
}

bool PostgresCluster::superuserExec(const QString& database, const QStringList& statements)
{
    const QString name = UniqueConnectionName();
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // A folder as host name makes the driver use the Unix socket there. initdb set local
        // connections to trust, so postgres needs no password.
        db.setHostName(socketDir_);
        db.setPort(port_);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(database);
        if (!db.open()) {
            error_ = db.lastError().text();
            done = false;
        }
        for (const QString& statement : statements) {
            // After the first failure, the rest are skipped and error_ keeps that failure.
            if (!done) break;
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                error_ = statement + QStringLiteral(": ") + query.lastError().text();
                done = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}
