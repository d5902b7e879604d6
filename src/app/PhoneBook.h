// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The modem dialer's phone book "tel_numbers.ini": despite its name a plain
// Windows-1251 text with one number per line, each ended by CR LF.

// Lines end at CR LF, a lone LF or a lone CR; a last line without an end
// counts, an empty line in the middle is an empty entry, and a zero byte ends
// the text.
QStringList ParsePhoneBook(const QByteArray& bytes);
// Every entry followed by CR LF; no entries give an empty file.
QByteArray SerializePhoneBook(const QStringList& entries);

// Nothing when the file cannot be read.
std::optional<QStringList> ReadPhoneBookFile(const QString& path);
// Replaces the file as a whole or not at all; false when it could not be written.
bool WritePhoneBookFile(const QString& path, const QStringList& entries);
