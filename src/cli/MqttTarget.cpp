// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MqttTarget.h"

#include "cli/MqttTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

// Checks the URL one part at a time and returns the first refusal text it meets. On success the
// target has host, port, prefix and tls set; caFile, user and password are left for later steps.
std::variant<MqttTarget, QString> ParseMqttUrl(const QString& text)
{
    // StrictMode refuses malformed input rather than repairing it, so a mistyped URL fails here
    // and is not guessed at.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return MqttTexts::BadUrl();
    MqttTarget target;
    if (url.scheme() == QLatin1String("mqtts")) {
        target.tls = true;
        // mqtts changes the default port from the struct's 1883 to 8883. A port written in the URL
        // still wins below.
        target.port = 8883;
    } else if (url.scheme() != QLatin1String("mqtt")) {
        return MqttTexts::BadUrl();
    }
    // The password is checked before the user, so a URL with both gets the password refusal. No
    // refusal text takes the URL as an argument, so it is never echoed.
    if (!url.password().isEmpty()) return MqttTexts::PasswordInUrl();
    if (!url.userName().isEmpty()) return MqttTexts::UserInUrl();
    target.host = url.host();
    if (target.host.isEmpty()) return MqttTexts::BadUrl();
    target.port = url.port(target.port);
    if (target.port <= 0 || target.port > 65535) return MqttTexts::BadUrl();
    // FullyDecoded turns percent-encoded characters back into plain ones before the wildcard check
    // below looks for them.
    target.prefix = url.path(QUrl::FullyDecoded);
    // Removes every leading and trailing slash but keeps inner ones: "/fleet/a//" becomes
    // "fleet/a".
    while (target.prefix.startsWith(QLatin1Char('/')))
        target.prefix.remove(0, 1);
    while (target.prefix.endsWith(QLatin1Char('/')))
        target.prefix.chop(1);
    // Wildcards and an empty prefix would publish where a subscriber cannot tell the fleet apart.
    if (target.prefix.isEmpty() || target.prefix.contains(QLatin1Char('+')) || target.prefix.contains(QLatin1Char('#'))
        || url.hasQuery() || url.hasFragment())
        return MqttTexts::BadUrl();
    return target;
}

// Returns nullopt after filling user and password into target, or else a reason. Target is written
// only after every check passes, so a refusal leaves it unchanged.
std::optional<QString> ReadMqttCredentials(const QString& path, MqttTarget& target)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return MqttTexts::CredentialsUnreadable(path);
    const QFile::Permissions open = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // Any group or other bit refuses the file, even execute alone: 0640 and 0601 are refused,
    // while 0600 and 0400 pass.
    if (info.permissions() & open) return MqttTexts::CredentialsOpen(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return MqttTexts::CredentialsUnreadable(path);
    // One short line is all it holds; more is not a credentials file.
    const QByteArray content = file.read(4096);
    // Only the text before the first newline is used, and anything after it is ignored.
    QString line = QString::fromUtf8(content).section(QLatin1Char('\n'), 0, 0);
    // Drops the carriage return of a CRLF line ending so that it does not become part of the
    // password.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // colon <= 0 refuses both a line with no colon (-1) and an empty user (":pw"). The split is at
    // the first colon, so "bob:a:b" gives user "bob" and password "a:b", and "bob:" gives an empty
    // password.
    if (colon <= 0) return MqttTexts::CredentialsMalformed(path);
    target.user = line.left(colon);
    target.password = line.mid(colon + 1);
    return std::nullopt;
}
