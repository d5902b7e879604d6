// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/IniFile.h"

#include "text/FileReplace.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>

namespace {

// Only spaces and tabs are blanks here, since parse has already split CR and LF off each line.
std::string_view trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Case is folded for ASCII letters only; every other byte, including non-ASCII text, must match
// exactly. For example, "Serial" matches "SERIAL".
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

// Every line keeps its raw text, so text() gives back each line unchanged apart from dropped
// byte-order marks and CR LF line ends. Lines before the first header carry an empty section name.
IniFile IniFile::parse(std::string_view text)
{
    // Editors often save a UTF-8 byte-order mark; left in, it would hide the first header.
    // A file saved twice that way may carry two, and the first line must not keep one.
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    while (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());

    IniFile ini;
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        Line line;
        line.raw = std::string(text.substr(pos, end - pos));
        const std::string_view content = trim(line.raw);
        // A header needs '[' first and a ']' anywhere after it. For example, "[Serial] ; note"
        // names section "Serial", and "[]" names an empty one.
        const std::size_t close = content.find(']');
        if (!content.empty() && content.front() == '[' && close != std::string_view::npos) {
            // Whatever follows the closing bracket (a comment, say) does not make the line any less a header.
            section = std::string(trim(content.substr(1, close - 1)));
            line.isHeader = true;
        } else if (!content.empty() && content.front() != ';' && content.front() != '#') {
            // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
            const std::size_t eq = content.find('=');
            if (eq != std::string_view::npos) {
                line.isEntry = true;
                line.key = std::string(trim(content.substr(0, eq)));
                line.value = std::string(trim(content.substr(eq + 1)));
            }
        }
        line.section = section;
        ini.lines_.push_back(std::move(line));
        // One line end: CR LF, a lone LF or a lone CR.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    return ini;
}

// A file that cannot be opened gives an empty IniFile, the same as an empty file would.
IniFile IniFile::load(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// When a key repeats, the first matching entry wins, matching the entry setValue rewrites.
std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    for (const Line& line : lines_)
        if (line.isEntry && sameName(line.section, section) && sameName(line.key, key)) return line.value;
    return std::nullopt;
}

// A matching key is rewritten in place as "key=value", which loses its spacing and any text around
// it. Otherwise the entry goes after the section's last header or entry, and only a section that
// is missing entirely gains a header, at the end of the file.
void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::size_t lastOfSection = lines_.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        // Lines count only after a header of the section has been seen, so lines before any header
        // are never taken for a section with an empty name.
        if (!sameName(line.section, section) || (!line.isHeader && !sectionFound)) continue;
        sectionFound = true;
        if (line.isEntry && sameName(line.key, key)) {
            line.value = std::string(value);
            line.raw = line.key + "=" + line.value;
            return;
        }
        // Append after the section's last entry or header, not after trailing blank lines.
        if (line.isHeader || line.isEntry) lastOfSection = i;
    }
    Line entry;
    entry.section = std::string(section);
    entry.isEntry = true;
    entry.key = std::string(key);
    entry.value = std::string(value);
    entry.raw = entry.key + "=" + entry.value;
    if (sectionFound) {
        // For example, with a header at 0, an entry at 1 and a blank at 2, the new entry lands at
        // 2 and the blank line moves to 3.
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1, std::move(entry));
        return;
    }
    Line header;
    header.section = std::string(section);
    header.isHeader = true;
    header.raw = "[" + header.section + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(entry));
}

// Repeated headers of the same section are each counted, with names compared as in sameName.
std::size_t IniFile::headerCount(std::string_view section) const
{
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(),
        [section](const Line& line) { return line.isHeader && sameName(line.section, section); }));
}

// Every line, the last one included, ends with CR LF, so a file that lacked a final line end gains
// one.
std::string IniFile::text() const
{
    std::string out;
    for (const Line& line : lines_) {
        out += line.raw;
        out += "\r\n";
    }
    return out;
}

// The result is only whether ReplaceLinkedFile reports success.
bool IniFile::save(const std::string& path) const
{
    const std::string bytes = text();
    return ReplaceLinkedFile(QString::fromStdString(path), QByteArray(bytes.data(), qsizetype(bytes.size()))).ok();
}
