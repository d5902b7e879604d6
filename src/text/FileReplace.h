#pragma once

#include <QByteArray>
#include <QString>

// Why a file was not written.
enum class FileWriteError {
    None,
    CannotCreate, // nothing could be created in the folder (missing, read-only), or the name is a folder's
    CannotWrite, // writing, flushing or putting the file in place failed (a full disk)
};

struct FileWriteResult {
    FileWriteError error = FileWriteError::None;
    QString reason; // the system's words; empty on success

    bool ok() const { return error == FileWriteError::None; }
};

// Puts `bytes` at `path` as a whole or not at all. They go to a new hidden file
// in the same folder first, are flushed and checked, and that file is renamed
// over `path` only when complete: a failed write leaves an earlier file as it
// was and nothing partial behind. A symbolic link at `path` is replaced by the
// file, never written through, so nothing is written or created outside the
// folder. An earlier file's permissions are kept.
FileWriteResult ReplaceFile(const QString& path, const QByteArray& bytes);

// The same for a file the operator may keep elsewhere behind a link of its
// name (the settings, the phone book): the file the link names is replaced,
// whole or not at all, and the link stays.
FileWriteResult ReplaceLinkedFile(const QString& path, const QByteArray& bytes);
