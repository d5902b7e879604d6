// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251, the code page of the phone book and the report files. Qt 6
// carries no codec for it, so the conversion is done here at the file boundary.
//
// Characters the code page cannot hold become '?'. The byte 0x98, unassigned in
// the code page, decodes to U+0098 (as Windows does) so every byte round-trips.
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
