// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreLocation.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QRegularExpression& SchemePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    return pattern;
}

// A keyword string starts with a keyword and "=".
const QRegularExpression& KeywordStart()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    return pattern;
}

// The keywords libpq takes in an address (PostgreSQL 15), besides those of the fields.
const QSet<QString>& LibpqKeywordNames()
{
    static const QSet<QString> names { QStringLiteral("hostaddr"), QStringLiteral("passfile"),
        QStringLiteral("channel_binding"), QStringLiteral("connect_timeout"), QStringLiteral("client_encoding"),
        QStringLiteral("options"), QStringLiteral("application_name"), QStringLiteral("fallback_application_name"),
        QStringLiteral("keepalives"), QStringLiteral("keepalives_idle"), QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"), QStringLiteral("tcp_user_timeout"), QStringLiteral("gssencmode"),
        QStringLiteral("sslmode"), QStringLiteral("requiressl"), QStringLiteral("sslcompression"),
        QStringLiteral("sslcert"), QStringLiteral("sslkey"), QStringLiteral("sslrootcert"), QStringLiteral("sslcrl"),
        QStringLiteral("sslcrldir"), QStringLiteral("sslsni"), QStringLiteral("requirepeer"),
        QStringLiteral("ssl_min_protocol_version"), QStringLiteral("ssl_max_protocol_version"),
        QStringLiteral("krbsrvname"), QStringLiteral("gsslib"), QStringLiteral("service"),
        QStringLiteral("target_session_attrs"), QStringLiteral("load_balance_hosts"), QStringLiteral("ssl") };
    return names;
}

bool IsPasswordKeyword(const QString& keyword)
{
    return keyword == QStringLiteral("password") || keyword == QStringLiteral("sslpassword");
}

// The text with anything between a user name and "@" left out, for addresses
// too broken to parse that may still carry a password.
QString WithoutPassword(const QString& text)
{
    const qsizetype start = text.indexOf(QStringLiteral("://"));
    if (start < 0) return text;
    const qsizetype authorityStart = start + 3;
    qsizetype authorityEnd = text.indexOf(u'/', authorityStart);
    if (authorityEnd < 0) authorityEnd = text.size();
    const qsizetype at = text.lastIndexOf(u'@', authorityEnd - 1);
    if (at < authorityStart) return text;
    const qsizetype colon = text.indexOf(u':', authorityStart);
    if (colon < 0 || colon > at) return text;
    return text.left(colon) + text.mid(at);
}

bool HasControlCharacters(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return true;
    return false;
}

StoreError AddressError(StoreProblem problem, const QString& store, const QString& detail)
{
    StoreError error;
    error.problem = problem;
    error.store = store;
    error.detail = detail;
    return error;
}

// A keyword string with every password's value left out, for one too broken to parse.
QString WithoutKeywordPasswords(const QString& text)
{
    static const QRegularExpression password(
        QStringLiteral("((?:ssl)?password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|\\S*)"));
    QString shown = text;
    return shown.replace(password, QStringLiteral("\\1…"));
}

// One keyword of either form into the location; a refusal says why.
std::optional<QString> TakeKeyword(StoreLocation& location, const QString& keyword, const QString& value)
{
    if (HasControlCharacters(value)) return QStringLiteral("управляющие символы в адресе");
    if (keyword == QStringLiteral("host")) {
        location.host = value;
    } else if (keyword == QStringLiteral("dbname")) {
        location.database = value;
    } else if (keyword == QStringLiteral("user")) {
        location.user = value;
    } else if (keyword == QStringLiteral("port")) {
        bool number = false;
        location.port = value.toInt(&number);
        if (!number || location.port <= 0 || location.port > 65535) return QStringLiteral("неверный порт");
    } else if (LibpqKeywordNames().contains(keyword)) {
        // The connection's options travel with ";" standing for a space.
        if (value.contains(u';')) return QStringLiteral("знак «;» в значении %1 не поддерживается").arg(keyword);
        location.parameters.emplace_back(keyword, value);
    } else {
        return QStringLiteral("неизвестный параметр libpq «%1» (файл SQLite с «=» в имени: sqlite:ФАЙЛ)").arg(keyword);
    }
    return std::nullopt;
}

// libpq's keyword string: keyword = value pairs apart by spaces, a value
// either bare or in single quotes with "\" escaping the next character.
std::variant<StoreLocation, StoreError> ParseKeywordString(const QString& text)
{
    StoreLocation location;
    location.backend = StoreBackend::PostgreSql;
    location.keywordForm = true;
    std::vector<std::pair<QString, QString>> pairs;
    bool password = false;
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    const auto refuse = [&](const QString& why) {
        return AddressError(StoreProblem::BadAddress, WithoutKeywordPasswords(text), why);
    };
    while (true) {
        skipSpaces();
        if (i >= text.size()) break;
        const qsizetype keyStart = i;
        while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_'))
            ++i;
        const QString keyword = text.mid(keyStart, i - keyStart);
        skipSpaces();
        if (keyword.isEmpty() || i >= text.size() || text[i] != u'=')
            return refuse(
                QStringLiteral("ожидается ключ=значение после «%1»").arg(WithoutKeywordPasswords(text.left(keyStart))));
        ++i;
        skipSpaces();
        QString value;
        if (i < text.size() && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == u'\\' && i + 1 < text.size()) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == u'\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) return refuse(QStringLiteral("не закрыта кавычка в значении %1").arg(keyword));
        } else {
            while (i < text.size() && !text[i].isSpace()) {
                if (text[i] == u'\\' && i + 1 < text.size()) ++i;
                value += text[i++];
            }
        }
        if (IsPasswordKeyword(keyword))
            password = true;
        else
            pairs.emplace_back(keyword, value);
    }
    for (const auto& [keyword, value] : pairs)
        if (const auto why = TakeKeyword(location, keyword, value)) {
            // Its name leaves out whatever the address says: a value may be a password put in the wrong place.
            return AddressError(StoreProblem::BadAddress, location.displayName(), *why);
        }
    if (password) return AddressError(StoreProblem::PasswordInAddress, location.displayName(), {});
    return location;
}

std::variant<StoreLocation, StoreError> ParsePostgresUrl(const QString& text)
{
    const QString safeName = WithoutPassword(text);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return AddressError(StoreProblem::BadAddress, safeName,
            QStringLiteral("ожидается postgresql://пользователь@сервер[:порт]/база"));

    StoreLocation location;
    location.backend = StoreBackend::PostgreSql;
    location.user = url.userName(QUrl::FullyDecoded);
    location.host = url.host(QUrl::FullyDecoded);
    location.port = url.port(0);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/')) path.remove(0, 1);
    location.database = path;

    if (url.userInfo().contains(u':')) return AddressError(StoreProblem::PasswordInAddress, location.displayName(), {});
    if (location.port < 0 || location.port > 65535)
        return AddressError(StoreProblem::BadAddress, location.displayName(), QStringLiteral("неверный порт"));
    if (location.database.contains(u'/'))
        return AddressError(StoreProblem::BadAddress, location.displayName(),
            QStringLiteral("после сервера ожидается имя базы данных: /база"));
    if (url.hasFragment())
        return AddressError(StoreProblem::BadAddress, location.displayName(), QStringLiteral("«#» в адресе"));
    if (HasControlCharacters(location.user) || HasControlCharacters(location.database)
        || HasControlCharacters(location.host))
        return AddressError(
            StoreProblem::BadAddress, location.displayName(), QStringLiteral("управляющие символы в адресе"));
    // The query's keywords are libpq's own, as in a keyword string.
    const QUrlQuery query(url);
    bool password = false;
    for (const auto& [keyword, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (IsPasswordKeyword(keyword)) {
            password = true;
            continue;
        }
        if (const auto why = TakeKeyword(location, keyword, value))
            return AddressError(StoreProblem::BadAddress, location.displayName(), *why);
    }
    if (password) return AddressError(StoreProblem::PasswordInAddress, location.displayName(), {});
    return location;
}

QString QuotedValue(const QString& value)
{
    static const QRegularExpression plain(QStringLiteral("^[^\\s'\\\\]+$"));
    if (plain.match(value).hasMatch()) return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("'"), QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

} // namespace

QString LibpqKeywords(const std::vector<std::pair<QString, QString>>& parameters)
{
    QStringList words;
    for (const auto& [keyword, value] : parameters)
        words << keyword + u'=' + QuotedValue(value);
    return words.join(u' ');
}

QString StoreLocation::displayName() const
{
    if (backend == StoreBackend::Sqlite) return filePath;
    if (keywordForm) {
        std::vector<std::pair<QString, QString>> shown;
        if (!host.isEmpty()) shown.emplace_back(QStringLiteral("host"), host);
        if (port > 0) shown.emplace_back(QStringLiteral("port"), QString::number(port));
        if (!database.isEmpty()) shown.emplace_back(QStringLiteral("dbname"), database);
        if (!user.isEmpty()) shown.emplace_back(QStringLiteral("user"), user);
        return LibpqKeywords(shown);
    }
    // A socket folder is written as libpq reads it back from a URI.
    const QString shownHost = host.startsWith(u'/') ? QString(host).replace(u'/', QStringLiteral("%2F"))
        : host.contains(u':')                       ? u'[' + host + u']'
                                                    : host;
    QString name = QStringLiteral("postgresql://");
    if (!user.isEmpty()) name += user + u'@';
    name += shownHost;
    if (port > 0) name += u':' + QString::number(port);
    return name + u'/' + database;
}

std::variant<StoreLocation, StoreError> ParseStoreLocation(const QString& text)
{
    const QRegularExpressionMatch scheme = SchemePattern().match(text);
    if (scheme.hasMatch()) {
        const QString name = scheme.captured(1).toLower();
        if (name == QStringLiteral("postgresql") || name == QStringLiteral("postgres")) return ParsePostgresUrl(text);
        return AddressError(StoreProblem::BadAddress, WithoutPassword(text),
            QStringLiteral("ожидается файл SQLite, sqlite:ФАЙЛ, postgresql://пользователь@сервер[:порт]/база или "
                           "ключи libpq (host=... dbname=...)"));
    }
    if (KeywordStart().match(text).hasMatch()) return ParseKeywordString(text);
    StoreLocation location;
    location.backend = StoreBackend::Sqlite;
    location.filePath = text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive) ? text.mid(7) : text;
    if (location.filePath.isEmpty())
        return AddressError(StoreProblem::BadAddress, text, QStringLiteral("не указан файл"));
    if (location.filePath.contains(QChar(0)))
        return AddressError(StoreProblem::BadAddress, text, QStringLiteral("управляющие символы в имени файла"));
    return location;
}
