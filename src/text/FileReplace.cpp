// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 16;

fs::path FsPath(const QString& path)
{
    return fs::path(path.toStdU16String());
}

QString SystemReason(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

FileWriteResult Failed(FileWriteError error, const QString& reason)
{
    // An empty reason would read as success to a caller that only looks at the text.
    return { error, reason.isEmpty() ? QStringLiteral("Неизвестная ошибка записи") : reason };
}

// A rename keeps the data only if it reached the disk before the name did.
bool SyncToDisk(QFile& file, QString& reason)
{
#if defined(Q_OS_UNIX)
    // EINVAL: a file system with nothing to sync to.
    if (::fsync(file.handle()) == 0 || errno == EINVAL) return true;
    reason = SystemReason(errno);
    return false;
#elif defined(Q_OS_WIN)
    if (::_commit(file.handle()) == 0) return true;
    reason = SystemReason(errno);
    return false;
#else
    Q_UNUSED(file);
    Q_UNUSED(reason);
    return true;
#endif
}

// What stands there instead of a file, in the nominative and in the accusative
// (the same words for these three).
QString KindName(fs::file_type type)
{
    switch (type) {
    case fs::file_type::directory:
        return QStringLiteral("папка");
    case fs::file_type::block:
    case fs::file_type::character:
        return QStringLiteral("устройство");
    case fs::file_type::fifo:
        return QStringLiteral("канал (FIFO)");
    case fs::file_type::socket:
        return QStringLiteral("сокет");
    case fs::file_type::symlink:
        return QStringLiteral("символьная ссылка");
    default:
        return {};
    }
}

bool IsSpecial(fs::file_type type)
{
    return type == fs::file_type::block || type == fs::file_type::character || type == fs::file_type::fifo
        || type == fs::file_type::socket;
}

// Why the name may not take our file; empty when it may. A link is replaced,
// not followed, unless it leads to a device, a FIFO or a socket.
QString RefusalAt(const fs::path& path, fs::file_status existing)
{
    if (existing.type() != fs::file_type::symlink) return NotAFileText(existing.type());
    std::error_code ignored;
    const fs::file_type target = fs::status(path, ignored).type();
    if (IsSpecial(target)) return QStringLiteral("это ссылка на %1, а не файл").arg(KindName(target));
    return {};
}

// A new file of a fresh hidden name beside the target. NewOnly (O_EXCL) never
// opens what is already there, a symbolic link included.
bool CreateBeside(const QFileInfo& target, QFile& file)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = QStringLiteral(".%1.%2")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        file.setFileName(target.dir().filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
        std::error_code ignored;
        // Anything but a name already taken is the folder's fault, and trying again will not mend it.
        if (!fs::exists(fs::symlink_status(FsPath(file.fileName()), ignored))) return false;
    }
    return false;
}

} // namespace

FileWriteResult ReplaceFile(const QString& path, const QByteArray& bytes, FileDurability durability)
{
    const QFileInfo target(path);
    std::error_code statusError;
    const fs::file_status existing = fs::symlink_status(FsPath(path), statusError);
    // Before anything is created: a refused name leaves the folder as it was.
    if (const QString refusal = RefusalAt(FsPath(path), existing); !refusal.isEmpty())
        return Failed(FileWriteError::CannotCreate, refusal);

    QFile file;
    if (!CreateBeside(target, file)) return Failed(FileWriteError::CannotCreate, file.errorString());
    if (fs::is_regular_file(existing)) file.setPermissions(QFile::permissions(path));

    QString reason;
    // The file buffers its writes: only a flush that succeeded says the bytes went down.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written) reason = file.errorString();
    const bool synced = written && (durability == FileDurability::Snapshot || SyncToDisk(file, reason));
    file.close();
    if (synced && file.error() != QFileDevice::NoError) reason = file.errorString();
    if (!reason.isEmpty() || !synced) {
        file.remove();
        return Failed(FileWriteError::CannotWrite, reason);
    }

    // rename() takes the place of whatever bears the name, a link as well, in one step:
    // a reader sees the earlier file or the new one, never a part.
    std::error_code renameError;
    fs::rename(FsPath(file.fileName()), FsPath(path), renameError);
    if (renameError) {
        file.remove();
        return Failed(FileWriteError::CannotWrite, QString::fromStdString(renameError.message()));
    }
    return {};
}

namespace {

QString LinkedFilePath(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

} // namespace

FileWriteResult ReplaceLinkedFile(const QString& path, const QByteArray& bytes)
{
    return ReplaceFile(LinkedFilePath(path), bytes);
}

QString FileRefusal(const QString& path)
{
    const fs::path target = FsPath(path);
    std::error_code ignored;
    return RefusalAt(target, fs::symlink_status(target, ignored));
}

QString LinkedFileRefusal(const QString& path)
{
    const fs::path target = FsPath(LinkedFilePath(path));
    std::error_code ignored;
    return RefusalAt(target, fs::symlink_status(target, ignored));
}

QString NotAFileText(fs::file_type type)
{
    switch (type) {
    case fs::file_type::none:
    case fs::file_type::not_found:
    case fs::file_type::regular:
        return {};
    case fs::file_type::directory:
    case fs::file_type::block:
    case fs::file_type::character:
    case fs::file_type::fifo:
    case fs::file_type::socket:
    case fs::file_type::symlink:
        return QStringLiteral("это %1, а не файл").arg(KindName(type));
    default:
        return QStringLiteral("это не обычный файл");
    }
}
