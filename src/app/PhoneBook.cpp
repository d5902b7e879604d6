// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PhoneBook.h"

#include "text/Cp1251.h"
#include "text/FileReplace.h"

#include <QFile>

QStringList ParsePhoneBook(const QByteArray& bytes)
{
    // Everything from the first zero byte on is dropped; without a zero byte the whole array is
    // parsed.
    const qsizetype zero = bytes.indexOf('\0');
    const qsizetype end = zero < 0 ? bytes.size() : zero;

    QStringList entries;
    qsizetype lineStart = 0;
    qsizetype i = 0;
    while (i < end) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        // A line ends at the first CR or LF; for example "a\r\nb\rc" gives "a" at the CR LF, "b"
        // at the lone CR, and "c" from the tail check after the loop.
        entries << FromCp1251(bytes.mid(lineStart, i - lineStart));
        // A CR directly followed by LF counts as one line end, and the bound check keeps a CR at
        // the very end from reading past it.
        i += (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') ? 2 : 1;
        lineStart = i;
    }
    // Only a last line without its own end is added here, so a text ending in a line end gets no
    // extra empty entry.
    if (lineStart < end) entries << FromCp1251(bytes.mid(lineStart, end - lineStart));
    return entries;
}

QByteArray SerializePhoneBook(const QStringList& entries)
{
    QByteArray out;
    for (const QString& entry : entries)
        out += ToCp1251(entry) + "\r\n";
    return out;
}

std::optional<QStringList> ReadPhoneBookFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return ParsePhoneBook(bytes);
}

bool WritePhoneBookFile(const QString& path, const QStringList& entries)
{
    // A failed save must not leave half a phone book behind.
    return ReplaceLinkedFile(path, SerializePhoneBook(entries)).ok();
}
