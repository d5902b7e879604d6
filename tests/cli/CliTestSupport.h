// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/OptionParser.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace clitest {

inline QStringList Args(std::initializer_list<const char*> words)
{
    QStringList list;
    for (const char* word : words)
        list << QString::fromUtf8(word);
    return list;
}

inline bool WriteFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The options of a command line that must be accepted.
inline ReadOptions Accepted(const QStringList& arguments)
{
    auto parsed = ParseReadOptions(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        ADD_FAILURE() << "refused: " << UsageErrorText(*error).toStdString();
        return {};
    }
    return std::get<ReadOptions>(parsed);
}

// The refusal of a command line that must be refused.
inline UsageError Refused(const QStringList& arguments)
{
    auto parsed = ParseReadOptions(arguments);
    if (!std::holds_alternative<UsageError>(parsed)) {
        ADD_FAILURE() << "accepted: " << arguments.join(QLatin1Char(' ')).toStdString();
        return {};
    }
    return std::get<UsageError>(parsed);
}

// The objects of --json output, one a line; a line that is not an object fails the test.
inline std::vector<QJsonObject> JsonLines(const QString& text)
{
    std::vector<QJsonObject> objects;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        objects.push_back(document.object());
    }
    return objects;
}

// The object of one meter among JSON lines, by name; empty when it is missing.
inline QJsonObject JsonMeter(const std::vector<QJsonObject>& lines, const QString& name)
{
    for (const QJsonObject& line : lines)
        if (line.value(QStringLiteral("type")).toString() == QStringLiteral("meter")
            && line.value(QStringLiteral("meter")).toString() == name)
            return line;
    return {};
}

// Test names may hold letters, digits and "_" only.
inline std::string TestName(const char* text)
{
    std::string name;
    for (const char* c = text; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

} // namespace clitest
