// SPDX-License-Identifier: GPL-3.0-or-later
// Every file option of mirat-read where its name holds something other than a
// plain file: a device node, a symbolic link planted in the folder, a FIFO,
// /dev/full, a read-only folder or file, a disk that fills up. One table; the
// real program, the real file system. A written file is written aside and
// renamed, or appended to, only where a regular file is (or nothing); a failed
// write ends the run with 5; an input read from a FIFO waits for a writer only
// until a stop signal comes; nothing is ever written outside the folder.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include "common/SpecialFiles.h"
#include "common/WriteProtection.h"
#include "instrument/ConfigReport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace clitest;

namespace {

namespace fs = std::filesystem;

enum class Option {
    ExportOut, // export --out FILE: written whole
    ReportFolder, // config --report --out FOLDER: the report in it, written whole
    TraceFile, // --trace-file FILE: appended to
    Targets, // --targets FILE: read
    Settings, // --settings FILE: read
    Metrics, // --metrics FILE: written whole at the end of a run, as ExportOut
};

enum class Place {
    AFile, // a regular file with earlier bytes: the usual case, that every refusal is measured against
    DeviceNode, // the null device's node at the name (the system's /dev/null for a reader)
    FullDevice, // the full device's node at the name (the system's /dev/full for the trace and a reader)
    LinkToAFileOutside, // a link planted at the name, to a file in another folder
    LinkToADevice, // a link planted at the name, to /dev/null
    Fifo, // a FIFO nobody has open; a reader is sent SIGTERM once it waits on it
    FifoAndCtrlC, // the same, and SIGINT
    FifoWithAWriter, // a FIFO a program writes a whole list into
    ReadOnlyFolder, // the folder refuses new names
    ReadOnlyFile, // the earlier file refuses writes (by its mode, or for root by the immutable flag)
    FullDisk, // the disk takes no more bytes (a file-size limit on the program; the export's store still opens)
};

// What stands at the name once the run has ended.
enum class After {
    Kept, // what was made there, as it was: the same kind, and a file's bytes
    Replaced, // a regular file with the new bytes, no longer a link
    Appended, // the earlier bytes, then the new lines
    Nothing, // no name was made
};

struct FileCase {
    const char* name;
    Option option;
    Place place;
    int code;
    const char* message; // a part of standard error; empty when nothing is asked
    After after;
    // Where root's run differs: modes do not stop root, the immutable flag does and stops a rename too.
    std::optional<int> codeForRoot = std::nullopt;
    std::optional<After> afterForRoot = std::nullopt;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr const char* kNotADevice = "это устройство, а не файл";
constexpr const char* kLinkToADevice = "это ссылка на устройство, а не файл";
constexpr const char* kALink = "это символьная ссылка, а не файл";
constexpr const char* kAFifo = "это канал (FIFO), а не файл";
constexpr const char* kStopped = "остановлено во время чтения файла";
constexpr const char* kTooLarge = "файл больше 1 МБ";
constexpr const char* kNoMeters = "в файле нет ни одного прибора";
constexpr const char* kTraceNotWritten = "--trace-file: не удалось записать в файл";

// clang-format off
const FileCase kFileCases[] = {
    // export --out FILE
    { "ExportOut_AFile", Option::ExportOut, Place::AFile, 0, "", After::Replaced },
    { "ExportOut_DeviceNode", Option::ExportOut, Place::DeviceNode, 5, kNotADevice, After::Kept },
    { "ExportOut_FullDevice", Option::ExportOut, Place::FullDevice, 5, kNotADevice, After::Kept },
    { "ExportOut_LinkToAFileOutside", Option::ExportOut, Place::LinkToAFileOutside, 0, "", After::Replaced },
    { "ExportOut_LinkToADevice", Option::ExportOut, Place::LinkToADevice, 5, kLinkToADevice, After::Kept },
    { "ExportOut_Fifo", Option::ExportOut, Place::Fifo, 5, kAFifo, After::Kept },
    { "ExportOut_ReadOnlyFolder", Option::ExportOut, Place::ReadOnlyFolder, 5, "не удалось записать файл", After::Nothing },
    { "ExportOut_ReadOnlyFile", Option::ExportOut, Place::ReadOnlyFile, 0, "", After::Replaced, 5, After::Kept },
    { "ExportOut_FullDisk", Option::ExportOut, Place::FullDisk, 5, "не удалось записать файл", After::Kept },
    // config --report --out FOLDER
    { "ReportFolder_AFile", Option::ReportFolder, Place::AFile, 0, "", After::Replaced },
    { "ReportFolder_DeviceNode", Option::ReportFolder, Place::DeviceNode, 5, kNotADevice, After::Kept },
    { "ReportFolder_FullDevice", Option::ReportFolder, Place::FullDevice, 5, kNotADevice, After::Kept },
    { "ReportFolder_LinkToAFileOutside", Option::ReportFolder, Place::LinkToAFileOutside, 0, "", After::Replaced },
    { "ReportFolder_LinkToADevice", Option::ReportFolder, Place::LinkToADevice, 5, kLinkToADevice, After::Kept },
    { "ReportFolder_Fifo", Option::ReportFolder, Place::Fifo, 5, kAFifo, After::Kept },
    { "ReportFolder_ReadOnlyFolder", Option::ReportFolder, Place::ReadOnlyFolder, 5, "", After::Nothing },
    { "ReportFolder_ReadOnlyFile", Option::ReportFolder, Place::ReadOnlyFile, 0, "", After::Replaced, 5, After::Kept },
    { "ReportFolder_FullDisk", Option::ReportFolder, Place::FullDisk, 5, "Ошибка записи файла", After::Kept },
    // --metrics FILE
    { "Metrics_AFile", Option::Metrics, Place::AFile, 0, "", After::Replaced },
    { "Metrics_DeviceNode", Option::Metrics, Place::DeviceNode, 5, kNotADevice, After::Kept },
    { "Metrics_FullDevice", Option::Metrics, Place::FullDevice, 5, kNotADevice, After::Kept },
    { "Metrics_LinkToAFileOutside", Option::Metrics, Place::LinkToAFileOutside, 0, "", After::Replaced },
    { "Metrics_LinkToADevice", Option::Metrics, Place::LinkToADevice, 5, kLinkToADevice, After::Kept },
    { "Metrics_Fifo", Option::Metrics, Place::Fifo, 5, kAFifo, After::Kept },
    { "Metrics_ReadOnlyFolder", Option::Metrics, Place::ReadOnlyFolder, 5, "--metrics: не удалось записать файл", After::Nothing },
    { "Metrics_ReadOnlyFile", Option::Metrics, Place::ReadOnlyFile, 0, "", After::Replaced, 5, After::Kept },
    { "Metrics_FullDisk", Option::Metrics, Place::FullDisk, 5, "--metrics: не удалось записать файл", After::Kept },
    // --trace-file FILE
    { "TraceFile_AFile", Option::TraceFile, Place::AFile, 0, "", After::Appended },
    { "TraceFile_DeviceNode", Option::TraceFile, Place::DeviceNode, 5, kNotADevice, After::Kept },
    { "TraceFile_DevFull", Option::TraceFile, Place::FullDevice, 5, kNotADevice, After::Kept },
    { "TraceFile_LinkToAFileOutside", Option::TraceFile, Place::LinkToAFileOutside, 5, kALink, After::Kept },
    { "TraceFile_LinkToADevice", Option::TraceFile, Place::LinkToADevice, 5, kALink, After::Kept },
    { "TraceFile_Fifo", Option::TraceFile, Place::Fifo, 5, kAFifo, After::Kept },
    { "TraceFile_ReadOnlyFolder", Option::TraceFile, Place::ReadOnlyFolder, 5, "не удалось открыть файл", After::Nothing },
    { "TraceFile_ReadOnlyFile", Option::TraceFile, Place::ReadOnlyFile, 5, "не удалось открыть файл", After::Kept },
    { "TraceFile_FullDisk", Option::TraceFile, Place::FullDisk, 5, kTraceNotWritten, After::Kept },
    // --targets FILE
    { "Targets_AFile", Option::Targets, Place::AFile, 0, "", After::Kept },
    { "Targets_DevNull", Option::Targets, Place::DeviceNode, 2, kNoMeters, After::Kept },
    { "Targets_DevFull", Option::Targets, Place::FullDevice, 2, kTooLarge, After::Kept },
    { "Targets_LinkToAFileOutside", Option::Targets, Place::LinkToAFileOutside, 0, "", After::Kept },
    { "Targets_LinkToADevice", Option::Targets, Place::LinkToADevice, 2, kNoMeters, After::Kept },
    { "Targets_FifoAndSigterm", Option::Targets, Place::Fifo, 130, kStopped, After::Kept },
    { "Targets_FifoAndCtrlC", Option::Targets, Place::FifoAndCtrlC, 130, kStopped, After::Kept },
    { "Targets_FifoWithAWriter", Option::Targets, Place::FifoWithAWriter, 0, "", After::Kept },
    { "Targets_ReadOnlyFile", Option::Targets, Place::ReadOnlyFile, 0, "", After::Kept },
    // --settings FILE (the connection itself from --tcp, so an empty file reads too)
    { "Settings_AFile", Option::Settings, Place::AFile, 0, "", After::Kept },
    { "Settings_DevNull", Option::Settings, Place::DeviceNode, 0, "", After::Kept },
    { "Settings_DevFull", Option::Settings, Place::FullDevice, 2, kTooLarge, After::Kept },
    { "Settings_LinkToAFileOutside", Option::Settings, Place::LinkToAFileOutside, 0, "", After::Kept },
    { "Settings_LinkToADevice", Option::Settings, Place::LinkToADevice, 0, "", After::Kept },
    { "Settings_FifoAndSigterm", Option::Settings, Place::Fifo, 130, kStopped, After::Kept },
    { "Settings_FifoAndCtrlC", Option::Settings, Place::FifoAndCtrlC, 130, kStopped, After::Kept },
    { "Settings_FifoWithAWriter", Option::Settings, Place::FifoWithAWriter, 0, "", After::Kept },
    { "Settings_ReadOnlyFile", Option::Settings, Place::ReadOnlyFile, 0, "", After::Kept },
};
// clang-format on

bool IsReader(Option option)
{
    return option == Option::Targets || option == Option::Settings;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

QString FileNameFor(Option option)
{
    switch (option) {
    case Option::ExportOut:
        return QStringLiteral("hourly.csv");
    case Option::ReportFolder:
        return ConfigReportFileName(sim::kBuiltInSerialNumber);
    case Option::TraceFile:
        return QStringLiteral("trace.log");
    case Option::Targets:
        return QStringLiteral("meters.csv");
    case Option::Settings:
        return QStringLiteral("Mirat_modbus.ini");
    case Option::Metrics:
        return QStringLiteral("mirat.prom");
    }
    return {};
}

// The kind of what stands at the name, and a file's bytes, to compare before and after.
struct Snapshot {
    fs::file_type type = fs::file_type::none;
    QByteArray bytes;
    bool operator==(const Snapshot&) const = default;
};

Snapshot SnapshotOf(const QString& path)
{
    std::error_code ignored;
    Snapshot snapshot { fs::symlink_status(fs::path(path.toStdU16String()), ignored).type(), {} };
    if (snapshot.type == fs::file_type::regular) snapshot.bytes = FileBytes(path);
    return snapshot;
}

// Every name under a folder with what it holds: a whole folder compared before and after.
std::map<QString, Snapshot> FolderSnapshot(const QString& folder)
{
    std::map<QString, Snapshot> names;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        names[QDir(folder).relativeFilePath(path)] = SnapshotOf(path);
    }
    return names;
}

QStringList NamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Whether the process holds `path` open: it is waiting on it.
bool HoldsOpen(qint64 pid, const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext())
        if (QFileInfo(fds.next()).symLinkTarget() == wanted) return true;
    return false;
}

// The export's disk takes the store's shared-memory index (32 KiB) but not the
// export of the whole built-in hourly archive.
constexpr rlim_t kExportRoom = 33000;

// The store the export reads, filled once a test program: the simulated meter's
// short hourly archive, or its whole one (a few seconds more) for an export
// that must not fit on the disk; and how many bytes its export takes.
struct ExportSource {
    QString address;
    qsizetype exportBytes = 0;
};

const ExportSource& ExportStore(bool wholeArchive)
{
    static QTemporaryDir dir;
    static ExportSource sources[2];
    ExportSource& source = sources[wholeArchive ? 1 : 0];
    if (!source.address.isEmpty()) return source;
    SimulatedMeter meter(Route::Tcp,
        wholeArchive ? StillBuiltInScenario(QDateTime(QDate(2014, 3, 5), QTime(7, 8, 9), Qt::UTC)) : StillScenario());
    if (!dir.isValid() || !meter.isValid()) return source;
    const QString address = dir.filePath(wholeArchive ? QStringLiteral("whole.db") : QStringLiteral("short.db"));
    const ReaderRun filled = RunReader(Args({ "archive", "hourly", "--db" }) << address << meter.connectionArgs());
    const ReaderRun exported = RunReader(Args({ "export", "--db" })
        << address << QStringLiteral("--meter") << QString::number(sim::kBuiltInSerialNumber)
        << Args({ "--archive", "hourly", "--format", "csv" }));
    if (filled.code != 0 || exported.code != 0) {
        ADD_FAILURE() << "the store was not filled: " << filled.err.toStdString() << exported.err.toStdString();
        return source;
    }
    source = { address, exported.out.toUtf8().size() };
    return source;
}

class FileOption : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid() && outside_.isValid() && meter_.isValid());
        name_ = QDir(folder_.path()).filePath(FileNameFor(GetParam().option));
    }

    // The bytes a file of this option holds before the run: valid input for a reader.
    QByteArray earlierBytes() const
    {
        const QString address = meter_.connectionArgs().at(1);
        switch (GetParam().option) {
        case Option::Targets:
            return QStringLiteral("north,tcp:%1\n").arg(address).toUtf8();
        case Option::Settings:
            return QByteArrayLiteral("[Communication]\r\nType=1\r\nNetAddr=1\r\n");
        default:
            return QByteArrayLiteral("an earlier file\n");
        }
    }

    // Makes what the row puts at the name; the path the option is given. Empty to skip the row.
    QString makePlace()
    {
        const Option option = GetParam().option;
        switch (GetParam().place) {
        case Place::AFile:
        case Place::FullDisk:
            return WriteFile(name_, earlierBytes()) ? name_ : QString();
        case Place::DeviceNode:
        case Place::FullDevice: {
            const bool full = GetParam().place == Place::FullDevice;
            // Reading the system's own is harmless, and so is a trace refused before its open;
            // a file written whole goes near a node of the test's own only.
            if (IsReader(option) || (option == Option::TraceFile && full))
                return full ? QStringLiteral("/dev/full") : QStringLiteral("/dev/null");
            const auto device = full ? specialfiles::Device::Full : specialfiles::Device::Null;
            return specialfiles::MakeDeviceNode(name_, device) ? name_ : QString();
        }
        case Place::LinkToAFileOutside: {
            const QString target = QDir(outside_.path()).filePath(QStringLiteral("elsewhere"));
            return WriteFile(target, earlierBytes()) && QFile::link(target, name_) ? name_ : QString();
        }
        case Place::LinkToADevice:
            return QFile::link(QStringLiteral("/dev/null"), name_) ? name_ : QString();
        case Place::Fifo:
        case Place::FifoAndCtrlC:
        case Place::FifoWithAWriter:
            return specialfiles::MakeFifo(name_) ? name_ : QString();
        case Place::ReadOnlyFolder:
            unwritableFolder_.emplace(folder_.path());
            return unwritableFolder_->active() ? name_ : QString();
        case Place::ReadOnlyFile:
            if (!WriteFile(name_, earlierBytes())) return {};
            readOnlyFile_.emplace(name_);
            return readOnlyFile_->active() ? name_ : QString();
        }
        return {};
    }

    QStringList arguments(const QString& path) const
    {
        switch (GetParam().option) {
        case Option::ExportOut:
            return Args({ "export", "--db" }) << ExportStore(GetParam().place == Place::FullDisk).address
                                              << QStringLiteral("--meter") << QString::number(sim::kBuiltInSerialNumber)
                                              << Args({ "--archive", "hourly", "--format", "csv", "--out" }) << path;
        case Option::ReportFolder:
            return Args({ "config", "--report", "--out" }) << QFileInfo(path).path() << meter_.connectionArgs();
        case Option::TraceFile:
            return Args({ "current", "--trace-file" }) << path << meter_.connectionArgs();
        case Option::Targets:
            return Args({ "current", "--targets" }) << path;
        case Option::Settings:
            return Args({ "current", "--settings" }) << path << meter_.connectionArgs();
        case Option::Metrics:
            return Args({ "current", "--metrics" }) << path << meter_.connectionArgs();
        }
        return {};
    }

    QTemporaryDir folder_;
    QTemporaryDir outside_;
    SimulatedMeter meter_ { Route::Tcp };
    QString name_;
    std::optional<UnwritableDirectory> unwritableFolder_;
    std::optional<ReadOnlyFile> readOnlyFile_;
};

TEST_P(FileOption, IsWrittenReadOrRefusedAsTheRuleSaysAndNothingOutsideIsTouched)
{
    const FileCase& row = GetParam();
    const QString path = makePlace();
    if (path.isEmpty()) GTEST_SKIP() << "this system cannot make it here (a device node needs root)";
    const Snapshot before = SnapshotOf(path);
    const QStringList namesBefore = NamesIn(folder_.path());
    const std::map<QString, Snapshot> outsideBefore = FolderSnapshot(outside_.path());

    // A program that writes a whole list into the FIFO, then ends.
    QProcess writer;
    if (row.place == Place::FifoWithAWriter) {
        writer.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > \"$0\""), path,
                QString::fromUtf8(earlierBytes()) });
        ASSERT_TRUE(writer.waitForStarted());
    }
    // A stop signal once the program waits on the FIFO, and how long it took to end after it.
    const bool stops = row.place == Place::Fifo || row.place == Place::FifoAndCtrlC;
    QElapsedTimer sinceSignal;
    const auto signalOnceWaiting = [&](QProcess& process) {
        if (!HoldsOpen(process.processId(), path)) return false;
        ::kill(pid_t(process.processId()), row.place == Place::FifoAndCtrlC ? SIGINT : SIGTERM);
        sinceSignal.start();
        return true;
    };
    const rlim_t room = row.option == Option::ExportOut ? kExportRoom : 0;
    if (row.place == Place::FullDisk && row.option == Option::ExportOut) {
        ASSERT_GT(ExportStore(true).exportBytes, qsizetype(room)) << "the export would fit on the disk";
    }
    const auto fullDisk = [room](QProcess& process) {
        process.setChildProcessModifier([room] {
            // As a shell's "ulimit -f" leaves it: the program itself must not die of the signal.
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = room;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    };
    const QStringList args = arguments(path);
    const ReaderRun run = RunReader(args, QStringLiteral("C"),
        stops && IsReader(row.option) ? std::function<bool(QProcess&)>(signalOnceWaiting) : nullptr,
        row.place == Place::FullDisk ? std::function<void(QProcess&)>(fullDisk) : nullptr);
    unwritableFolder_.reset();
    readOnlyFile_.reset();
    if (writer.state() != QProcess::NotRunning && !writer.waitForFinished(5000)) writer.kill();

    const int code = IsRoot() && row.codeForRoot ? *row.codeForRoot : row.code;
    const After after = IsRoot() && row.afterForRoot ? *row.afterForRoot : row.after;
    EXPECT_EQ(run.code, code) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(row.message))) << run.err.toStdString();
    if (sinceSignal.isValid()) {
        EXPECT_LT(sinceSignal.elapsed(), 5000) << "the stop signal did not end the wait";
    }
    // A name the metrics file can never take is said before any meter is reached.
    const bool neverAFile = row.place == Place::DeviceNode || row.place == Place::FullDevice
        || row.place == Place::LinkToADevice || row.place == Place::Fifo;
    if (row.option == Option::Metrics && neverAFile) {
        EXPECT_FALSE(run.out.contains(QStringLiteral("Зав. номер"))) << run.out.toStdString();
    }

    const Snapshot now = SnapshotOf(path);
    switch (after) {
    case After::Kept:
        EXPECT_EQ(now.type, before.type);
        EXPECT_EQ(now.bytes.toStdString(), before.bytes.toStdString());
        break;
    case After::Replaced:
        EXPECT_EQ(now.type, fs::file_type::regular);
        EXPECT_FALSE(now.bytes.isEmpty());
        EXPECT_NE(now.bytes, earlierBytes());
        break;
    case After::Appended:
        EXPECT_EQ(now.type, fs::file_type::regular);
        EXPECT_TRUE(now.bytes.startsWith(before.bytes));
        EXPECT_GT(now.bytes.size(), before.bytes.size());
        break;
    case After::Nothing:
        EXPECT_EQ(now.type, fs::file_type::not_found);
        break;
    }
    // Nothing half-written or aside left in the folder, nothing made or changed outside it.
    EXPECT_EQ(NamesIn(folder_.path()).join('|').toStdString(), namesBefore.join('|').toStdString());
    EXPECT_TRUE(FolderSnapshot(outside_.path()) == outsideBefore) << NamesIn(outside_.path()).join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, FileOption, ::testing::ValuesIn(kFileCases),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The trace file fills up during a fleet run: the run ends then, as a stop would,
// the meters not yet begun stay unread, and the code is the failed write's.
TEST(TraceFileThatFillsUp, EndsAFleetRunWithFiveAndTheReason)
{
    SimulatedMeter meter(Route::Tcp);
    QTemporaryDir dir;
    ASSERT_TRUE(meter.isValid() && dir.isValid());
    QByteArray list;
    constexpr int kMeters = 6;
    for (int i = 1; i <= kMeters; ++i)
        list += QStringLiteral("m%1,tcp:%2\n").arg(i).arg(meter.connectionArgs().at(1)).toUtf8();
    const QString targets = QDir(dir.path()).filePath(QStringLiteral("meters.csv"));
    ASSERT_TRUE(WriteFile(targets, list));
    const QString trace = QDir(dir.path()).filePath(QStringLiteral("trace.log"));

    const ReaderRun run = RunReader(
        Args({ "current", "--json", "--jobs", "1", "--targets" }) << targets << QStringLiteral("--trace-file") << trace,
        QStringLiteral("C"), {}, [](QProcess& process) {
            process.setChildProcessModifier([] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit {};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = 0;
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        });
    EXPECT_EQ(run.code, 5) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("--trace-file: не удалось записать в файл %1: ").arg(trace)))
        << run.err.toStdString();
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().value(QStringLiteral("exit_code")).toInt(), 5);
    EXPECT_EQ(JsonMeter(lines, QStringLiteral("m%1").arg(kMeters)).value(QStringLiteral("result")).toString(),
        QStringLiteral("not_started"))
        << run.out.toStdString();
    EXPECT_LT(meter.sim().totalStats().requests, std::uint64_t(kMeters));
    EXPECT_TRUE(FileBytes(trace).isEmpty());
}

} // namespace
