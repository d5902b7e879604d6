// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliTestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace clitest {

// One mirat-sim process serving a fleet, and its instruments' TCP endpoints in
// their order (instrument i has serial number 1234 + i).
class SimFleetProcess {
public:
    explicit SimFleetProcess(const QStringList& arguments)
    {
        process_.start(QStringLiteral(MIRAT_SIM_PROGRAM), arguments);
        QByteArray output;
        while (!output.contains("READY\n") && process_.waitForReadyRead(10000))
            output += process_.readAllStandardOutput();
        static const QRegularExpression meterLine(
            QStringLiteral("^METER index=\\d+ .*?tcp=(\\S+)"), QRegularExpression::MultilineOption);
        for (auto match = meterLine.globalMatch(QString::fromUtf8(output)); match.hasNext();)
            endpoints << match.next().captured(1);
    }
    ~SimFleetProcess()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
    }
    SimFleetProcess(const SimFleetProcess&) = delete;
    SimFleetProcess& operator=(const SimFleetProcess&) = delete;

    // A targets file naming instrument i "m<i>".
    bool writeTargets(const QString& path) const
    {
        QByteArray lines;
        for (int i = 0; i < endpoints.size(); ++i)
            lines += QStringLiteral("m%1,tcp:%2\n").arg(i).arg(endpoints[i]).toUtf8();
        return WriteFile(path, lines);
    }

    QStringList endpoints;

private:
    QProcess process_;
};

} // namespace clitest
