// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A throwaway PostgreSQL server for tests and benchmarks: a cluster of its own
// in a temporary folder, listening on 127.0.0.1 on a free port with its socket
// in that folder, run as the "postgres" user when the caller is root (the
// server refuses to run as root). Stopped and removed with the object.
//
// initdb runs once per machine and PostgreSQL version; its output is kept as a
// template in the system's temporary folder and copied for every cluster, so
// that each test process starts a server in a fraction of a second.
class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Starts the server and makes the login role; false with errorText() when it cannot.
    bool start();
    bool isRunning() const { return running_; }
    // Shuts the server down as an administrator would, its sessions ended
    // (fast shutdown), and starts it again on the same port and data. Either
    // blocks until the server has done so; false with errorText() when it failed.
    bool stopServer();
    bool startAgain();
    QString errorText() const { return error_; }

    int port() const { return port_; }
    // A login role that needs a password over TCP (scram-sha-256), as a shared server would.
    QString user() const { return QStringLiteral("mirat"); }
    QString password() const { return password_; }
    // Puts the role's password into PGPASSWORD, where libpq looks for it.
    void exportPassword() const;

    // A new empty database owned by user(); false with errorText() when it fails.
    bool createDatabase(const QString& name);
    // "postgresql://mirat@127.0.0.1:PORT/NAME"
    QString url(const QString& database) const;
    // Runs statements as the superuser over the socket (fixtures: triggers,
    // settings, ending other connections); false with errorText() on the first failure.
    bool runAsSuperuser(const QString& database, const QStringList& statements);

private:
    bool prepareTemplate(const QString& binDir, const QString& templateDir);
    bool runTool(const QString& program, const QStringList& arguments, int timeoutMs);
    bool startServer();
    bool superuserExec(const QString& database, const QStringList& statements);

    std::unique_ptr<QTemporaryDir> root_;
    QString binDir_;
    QString dataDir_;
    QString socketDir_;
    int port_ = 0;
    QString password_;
    QString error_;
    bool running_ = false;
};
