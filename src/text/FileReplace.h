// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>

// Why a file was not written.
enum class FileWriteError {
    None,
    CannotCreate, // nothing could be created in the folder (missing, read-only), or the name is not a file's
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
// folder. An earlier file's permissions are kept. A name that holds something
// other than a file (a folder, a device, a FIFO, a socket), or a link to a
// device, a FIFO or a socket, is refused before anything is created: renaming
// over it would take a device's or another program's name away.
//
// A snapshot (a file remade whole by every run, such as the metrics file a
// collector reads) is not waited onto the disk before the rename: a crash may
// cost it, and the next run remakes it, while the wait would hold up every run.
enum class FileDurability { Synced, Snapshot };
FileWriteResult ReplaceFile(
    const QString& path, const QByteArray& bytes, FileDurability durability = FileDurability::Synced);

// Why ReplaceFile would refuse `path`, before anything is written; empty when
// it would not. For a file written only at the end of a long run: a name it
// can never take is better said before the run than after it.
QString FileRefusal(const QString& path);

// The same for a file the operator may keep elsewhere behind a link of its
// name (the settings, the phone book): the file the link names is replaced,
// whole or not at all, and the link stays. What the link names must be a
// file or nothing, as for ReplaceFile.
FileWriteResult ReplaceLinkedFile(const QString& path, const QByteArray& bytes);

// Why ReplaceLinkedFile would refuse `path`, before anything is read or
// written; empty when it would not. For a writer that reads the earlier file
// first: a FIFO there would hang that read, a device (/dev/zero) flood it.
QString LinkedFileRefusal(const QString& path);

// Why a file of ours may not stand where something of `type` is, in the
// operator's words ("это устройство, а не файл"); empty for a regular file or
// for nothing there. Every writer of files refuses with these words.
QString NotAFileText(std::filesystem::file_type type);
