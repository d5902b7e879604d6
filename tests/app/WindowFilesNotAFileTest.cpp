// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own files (settings, phone book) where their names hold no file:
// a FIFO, a device, or a link to one. The save is refused and says so, before
// anything is read or written; nothing waits on the FIFO.

#include "app/PhoneBook.h"
#include "app/Settings.h"
#include "common/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct WindowFileCase {
    const char* name;
    const char* fileName;
    std::function<bool(const QString& path)> save;
    // Makes what stands at the name; `outside` is a folder of its own. False when this system cannot.
    std::function<bool(const QString& at, const QString& outside, QString& fifo)> make;
};

void PrintTo(const WindowFileCase& c, std::ostream* os)
{
    *os << c.name;
}

bool SaveTheSettings(const QString& path)
{
    return SaveSettings(ConnectionSettingsData {}, ProgramSettings {}, path);
}

bool SaveThePhoneBook(const QString& path)
{
    return WritePhoneBookFile(path, { QStringLiteral("111") });
}

bool AFifo(const QString& at, const QString&, QString& fifo)
{
    fifo = at;
    return specialfiles::MakeFifo(at);
}

bool ALinkToAFifo(const QString& at, const QString& outside, QString& fifo)
{
    fifo = QDir(outside).filePath(QStringLiteral("fifo"));
    return specialfiles::MakeFifo(fifo) && QFile::link(fifo, at);
}

// A device node of the test's own (root may make one); nothing else may be risked here.
bool ALinkToADevice(const QString& at, const QString& outside, QString&)
{
    const QString node = QDir(outside).filePath(QStringLiteral("full"));
    return specialfiles::MakeDeviceNode(node, specialfiles::Device::Full) && QFile::link(node, at);
}

bool ADevice(const QString& at, const QString&, QString&)
{
    return specialfiles::MakeDeviceNode(at, specialfiles::Device::Null);
}

std::vector<WindowFileCase> Cases()
{
    std::vector<WindowFileCase> cases;
    const std::pair<const char*, bool (*)(const QString&, const QString&, QString&)> places[] = {
        { "AFifo", AFifo },
        { "ALinkToAFifo", ALinkToAFifo },
        { "ALinkToADevice", ALinkToADevice },
        { "ADevice", ADevice },
    };
    for (const auto& [place, make] : places) {
        cases.push_back({ nullptr, "Mirat_modbus.ini", SaveTheSettings, make });
        cases.back().name = place;
        cases.push_back({ nullptr, "tel_numbers.ini", SaveThePhoneBook, make });
        cases.back().name = place;
    }
    return cases;
}

fs::file_type TypeAt(const QString& path)
{
    std::error_code ignored;
    return fs::symlink_status(fs::path(path.toStdU16String()), ignored).type();
}

std::string Entries(const QString& directory)
{
    return QDir(directory)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join('|')
        .toStdString();
}

class WindowFileAtANameThatHoldsNoFile : public ::testing::TestWithParam<WindowFileCase> { };

TEST_P(WindowFileAtANameThatHoldsNoFile, IsNotSavedAndNothingWaitsOrChanges)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    ASSERT_TRUE(dir.isValid() && outside.isValid());
    const QString path = dir.filePath(QLatin1String(GetParam().fileName));
    QString fifo;
    if (!GetParam().make(path, outside.path(), fifo))
        GTEST_SKIP() << "this system cannot make it (a device needs root)";
    const fs::file_type before = TypeAt(path);
    const std::string folderBefore = Entries(dir.path());
    const std::string outsideBefore = Entries(outside.path());

    std::packaged_task<bool()> save([&] { return GetParam().save(path); });
    std::future<bool> saved = save.get_future();
    std::thread saving(std::move(save));
    const bool ended = saved.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the save waits on the FIFO";
    if (!ended && !fifo.isEmpty()) {
        // A writer that comes and goes ends the read, so the test can end too.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    saving.join();
    EXPECT_FALSE(saved.get());
    EXPECT_EQ(TypeAt(path), before);
    EXPECT_EQ(Entries(dir.path()), folderBefore);
    EXPECT_EQ(Entries(outside.path()), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Saves, WindowFileAtANameThatHoldsNoFile, ::testing::ValuesIn(Cases()),
    [](const ::testing::TestParamInfo<WindowFileCase>& info) {
        return std::string(info.param.name)
            + (QByteArray(info.param.fileName).startsWith("tel") ? "_PhoneBook" : "_Settings");
    });

} // namespace
