#include "store/StoreLocation.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QRegularExpression& SchemePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    return pattern;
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
    location.port = url.port(5432);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/')) path.remove(0, 1);
    location.database = path;

    if (url.userInfo().contains(u':')) return AddressError(StoreProblem::PasswordInAddress, location.displayName(), {});
    if (location.host.isEmpty())
        return AddressError(StoreProblem::BadAddress, location.displayName(), QStringLiteral("не указан сервер"));
    if (location.port <= 0 || location.port > 65535)
        return AddressError(StoreProblem::BadAddress, location.displayName(), QStringLiteral("неверный порт"));
    if (location.database.isEmpty() || location.database.contains(u'/'))
        return AddressError(StoreProblem::BadAddress, location.displayName(),
            QStringLiteral("после сервера ожидается имя базы данных: /база"));
    if (url.hasQuery() || url.hasFragment())
        return AddressError(StoreProblem::BadAddress, location.displayName(),
            QStringLiteral("параметры после «?» или «#» не принимаются; задайте их переменными окружения libpq "
                           "(PGSSLMODE и другими)"));
    if (HasControlCharacters(location.user) || HasControlCharacters(location.database)
        || HasControlCharacters(location.host))
        return AddressError(
            StoreProblem::BadAddress, location.displayName(), QStringLiteral("управляющие символы в адресе"));
    return location;
}

} // namespace

QString StoreLocation::displayName() const
{
    if (backend == StoreBackend::Sqlite) return filePath;
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    QString name = QStringLiteral("postgresql://");
    if (!user.isEmpty()) name += user + u'@';
    return name + shownHost + u':' + QString::number(port) + u'/' + database;
}

std::variant<StoreLocation, StoreError> ParseStoreLocation(const QString& text)
{
    const QRegularExpressionMatch scheme = SchemePattern().match(text);
    if (scheme.hasMatch()) {
        const QString name = scheme.captured(1).toLower();
        if (name == QStringLiteral("postgresql") || name == QStringLiteral("postgres")) return ParsePostgresUrl(text);
        return AddressError(StoreProblem::BadAddress, WithoutPassword(text),
            QStringLiteral("ожидается файл SQLite, sqlite:ФАЙЛ или postgresql://пользователь@сервер[:порт]/база"));
    }
    StoreLocation location;
    location.backend = StoreBackend::Sqlite;
    location.filePath = text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive) ? text.mid(7) : text;
    if (location.filePath.isEmpty())
        return AddressError(StoreProblem::BadAddress, text, QStringLiteral("не указан файл"));
    if (location.filePath.contains(QChar(0)))
        return AddressError(StoreProblem::BadAddress, text, QStringLiteral("управляющие символы в имени файла"));
    return location;
}
