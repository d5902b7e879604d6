// SPDX-License-Identifier: GPL-3.0-or-later
// The phone book as bytes: parse, write, parse again.
#include "FuzzCheck.h"

#include "app/PhoneBook.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList entries = ParsePhoneBook(bytes);
    for (const QString& entry : entries)
        FUZZ_REQUIRE(
            !entry.contains(QLatin1Char('\r')) && !entry.contains(QLatin1Char('\n')) && !entry.contains(QChar(u'\0')));

    // The dialer saves what it loaded: the entries survive, and a second save is byte-identical.
    const QByteArray saved = SerializePhoneBook(entries);
    FUZZ_REQUIRE(ParsePhoneBook(saved) == entries);
    FUZZ_REQUIRE(SerializePhoneBook(ParsePhoneBook(saved)) == saved);
    // A file already in the saved form comes back byte for byte.
    if (bytes == saved) FUZZ_REQUIRE(SerializePhoneBook(entries) == bytes);
    return 0;
}
