// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliTestSupport.h"

#include "cli/ExitCode.h"
#include "cli/ReadProgram.h"
#include "cli/TargetsFile.h"
#include "common/AwaitTask.h"

#include <QTextStream>

#include <ostream>
#include <vector>

namespace clitest {

// A command line mirat-read must refuse, and what its message must name.
struct BadCommandLine {
    const char* name;
    std::initializer_list<const char*> arguments;
    const char* named;
};

// The case's name, not its bytes, in test listings.
inline void PrintTo(const BadCommandLine& c, std::ostream* os)
{
    *os << c.name;
}

// Refused by the parser and by the program alike: the usage code, the
// program's name once before the reason, the option named, nothing on
// standard output.
inline void ExpectRefusedNamingIt(const BadCommandLine& line)
{
    const QStringList arguments = Args(line.arguments);
    const QString named = QString::fromUtf8(line.named);
    const UsageError error = Refused(arguments);
    EXPECT_TRUE(UsageErrorText(error).contains(named)) << UsageErrorText(error).toStdString();

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    StopRequest stop;
    const int code = Await(RunReadProgram(arguments, { outStream, errStream, false }, {}, stop, SteadyClock()));
    EXPECT_EQ(code, ToProcessCode(ExitCode::Usage));
    EXPECT_TRUE(err.contains(named)) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("mirat-read: "))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("mirat-read: mirat-read"))) << err.toStdString();
    EXPECT_TRUE(out.isEmpty());
}

// The meters a --targets text gives; a refusal fails the test with its words.
inline std::vector<MeterTarget> ParsedTargets(const char* text, const MeterTarget& defaults = {})
{
    auto parsed = ParseTargets(QString::fromUtf8(text), defaults);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        ADD_FAILURE() << UsageErrorText(*error).toStdString();
        return {};
    }
    return std::get<std::vector<MeterTarget>>(parsed);
}

} // namespace clitest
