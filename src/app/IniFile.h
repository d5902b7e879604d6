// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small INI text kept line by line, so that a save rewrites only the values
// it sets: other keys, comments and blank lines survive in their places.
// Section and key names match without regard to ASCII case, as the classic
// profile functions do.
class IniFile {
public:
    // Parses INI text (CR LF, LF or CR line ends). A UTF-8 byte-order mark at
    // the start is skipped and not written back. A line that begins with "["
    // and holds a "]" is a section header; what follows the first "]" is ignored.
    static IniFile parse(std::string_view text);
    // Reads the file; a missing or unreadable file gives an empty one.
    static IniFile load(const std::string& path);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Overwrites the key in place, or appends it to its section, adding the section at the end when missing.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // How many header lines open the section (it may be split in a hand-edited file).
    std::size_t headerCount(std::string_view section) const;

    // The text with CR LF line ends.
    std::string text() const;
    // Writes the text beside the file and then replaces it, so a failed save
    // never leaves a half-written file; a symbolic link of that name is replaced,
    // not written through. False when the file could not be written.
    bool save(const std::string& path) const;

private:
    struct Line {
        std::string raw;
        std::string section; // the section the line belongs to (for a header, its own name)
        bool isHeader = false;
        bool isEntry = false;
        std::string key;
        std::string value;
    };

    std::vector<Line> lines_;
};
