// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The program's own sources build on a system without POSIX: a header or a
// call that only POSIX has may stand only in the files listed here, each of
// which its build includes only where POSIX is (or guards with an #if).

namespace {

namespace fs = std::filesystem;

// Relative to src/.
const std::set<std::string> kGuardedFiles = {
    "QuitOnStopSignalsPosix.cpp", // built on UNIX only; QuitOnStopSignalsPortable.cpp elsewhere
    "cli/Terminal.cpp", // the POSIX half stands under #ifdef Q_OS_WIN ... #else
    // Their POSIX halves stand under #ifdef Q_OS_UNIX; their *Portable.cpp twins under #ifndef.
    "cli/StopSignalsPosix.cpp",
    "cli/DescriptorLimitPosix.cpp",
    "cli/InputFilePosix.cpp",
    "cli/TraceFileOpenPosix.cpp",
    "cli/QuickAcknowledgementsPosix.cpp",
    "link/StraightWrite.cpp", // under #ifdef Q_OS_UNIX; elsewhere the device's own queue writes every byte
    "text/FileReplace.cpp", // fsync under #if defined(Q_OS_UNIX), _commit on Windows, nothing elsewhere
    // The simulator's pseudo-terminal line and its program's signal pipe: the
    // demo needs neither, and on a system without them runs over TCP alone.
    "sim/FdPort.cpp",
    "sim/SerialLine.cpp",
    "sim/main.cpp",
};

// The text without comments and string literals, so words in them do not count.
std::string CodeOnly(const std::string& text)
{
    std::string code;
    code.reserve(text.size());
    enum class In { Code, LineComment, BlockComment, String, Char } in = In::Code;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (in) {
        case In::Code:
            if (c == '/' && next == '/') {
                in = In::LineComment;
                ++i;
            } else if (c == '/' && next == '*') {
                in = In::BlockComment;
                ++i;
            } else if (c == '"') {
                in = In::String;
                code += c;
            } else if (c == '\'') {
                in = In::Char;
                code += c;
            } else {
                code += c;
            }
            break;
        case In::LineComment:
            if (c == '\n') {
                in = In::Code;
                code += c;
            }
            break;
        case In::BlockComment:
            if (c == '*' && next == '/') {
                in = In::Code;
                ++i;
            } else if (c == '\n') {
                code += c;
            }
            break;
        case In::String:
        case In::Char:
            if (c == '\\') {
                ++i;
            } else if ((in == In::String && c == '"') || (in == In::Char && c == '\'')) {
                in = In::Code;
                code += c;
            }
            break;
        }
    }
    return code;
}

// What in `text` only POSIX offers, one entry per finding: "line 12: #include <unistd.h>".
std::vector<std::string> PosixUses(const std::string& text)
{
    // Headers of POSIX and of its systems; angle-bracket includes only, so the program's own
    // "sim/SerialLine.h" does not count.
    static const std::regex header(
        R"(^\s*#\s*include\s*<((unistd|fcntl|termios|pty|poll|pthread|dlfcn|libutil|utmp|signal|syslog|pwd|grp|netdb|dirent|strings)\.h|(sys|linux|netinet|arpa)/[^>]+)>)");
    // Calls and names the C and C++ standards do not have (their <csignal> has SIGINT and SIGTERM only).
    static const std::regex call(
        R"(\b(sigaction|sigemptyset|kill|fork|execv|execvp|pipe|pipe2|socketpair|openpty|ioctl|isatty|fileno|getppid|getpid|geteuid|prctl|tcgetattr|tcsetattr)\s*\(|\b(SIGHUP|SIGKILL|SIGPIPE|SIGUSR1|SIGUSR2|SIGCHLD)\b)");
    std::vector<std::string> found;
    std::istringstream lines(CodeOnly(text));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::smatch match;
        if (std::regex_search(line, match, header) || std::regex_search(line, match, call))
            found.push_back("line " + std::to_string(number) + ": " + match.str());
    }
    return found;
}

TEST(Portability, TheCheckSeesPosixHeadersAndCallsButNotTheirNamesInComments)
{
    EXPECT_EQ(PosixUses("#include <unistd.h>\n").size(), 1u);
    EXPECT_EQ(PosixUses("  #  include <sys/ioctl.h>\n").size(), 1u);
    EXPECT_EQ(PosixUses("#include <csignal>\nstd::signal(SIGTERM, handler);\n").size(), 0u);
    EXPECT_EQ(
        PosixUses("int x;\n  sigaction(SIGHUP, &a, nullptr);\n"), std::vector<std::string> { "line 2: sigaction(" });
    EXPECT_EQ(PosixUses("::kill (pid, SIGTERM);\n").size(), 1u);
    EXPECT_EQ(PosixUses("// sigaction(SIGHUP) is POSIX\n/* #include <unistd.h>\n */\n").size(), 0u);
    EXPECT_EQ(PosixUses("const char* s = \"kill(\";\n").size(), 0u);
    EXPECT_EQ(PosixUses("#include \"sim/SerialLine.h\"\n#include <QSocketNotifier>\n").size(), 0u);
    EXPECT_EQ(PosixUses("QProcess::kill();\nprocess.kill();\n").size(), 2u)
        << "a method of that name is caught too: rename or list it";
}

TEST(Portability, OnlyTheGuardedFilesUsePosix)
{
    const fs::path root = MIRAT_SOURCE_ROOT;
    ASSERT_TRUE(fs::is_directory(root)) << root;
    std::size_t scanned = 0;
    std::set<std::string> guardedSeen;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
        const std::string relative = fs::relative(path, root).generic_string();
        ++scanned;
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::vector<std::string> uses = PosixUses(text);
        if (kGuardedFiles.contains(relative)) {
            guardedSeen.insert(relative);
            continue;
        }
        for (const std::string& use : uses)
            ADD_FAILURE() << "src/" << relative << " " << use
                          << ": move it behind Qt, or into a guarded file listed in this test";
    }
    EXPECT_GT(scanned, 100u);
    // A guarded file that is gone or renamed must leave the list, so the list never hides a new file.
    for (const std::string& guarded : kGuardedFiles)
        EXPECT_TRUE(guardedSeen.contains(guarded)) << guarded << " is listed but not in src/";
}

} // namespace
