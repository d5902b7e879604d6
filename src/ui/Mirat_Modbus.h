// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppState.h"
#include "app/ProgramPlaces.h"
#include "app/Settings.h"
#include "app/StatusPanels.h"
#include "archive/ArchiveKind.h"
#include "archive/ArchiveReportFormat.h"
#include "archive/ArchiveStore.h"
#include "instrument/ClockCodec.h"
#include "instrument/CommParams.h"
#include "instrument/ConfigData.h"
#include "instrument/CurrentData.h"
#include "instrument/OperationResult.h"
#include "store/StoreValues.h"
#include "ui/PollSchedule.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TForm1;
}
class TAboutBox;
class TForm2;
class TForm3;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class ArchiveChart;
class ArchiveProgress;
class StatusPanel;
class StoreChoiceDialog;
class StoreThread;
class StoreTurn;
struct TurnEnd;
class TrendWindow;
class TrafficMonitor;
class StoreWindow;

// The main window: the connection, every operation on the instrument, and the
// three status panels.
class TForm1 : public QMainWindow, public StatusPanels {
    Q_OBJECT

public:
    // `places` says where the settings file, the phone book and the reports lie.
    TForm1(AppState& state, const ProgramPlaces& places, QWidget* parent = nullptr);
    // Everything in `startupDirectory`, as the program has always kept it.
    TForm1(AppState& state, const QString& startupDirectory, QWidget* parent = nullptr);
    ~TForm1() override;

    // The other windows exist only after this one; start-up hands them over.
    void attachWindows(TAboutBox* aboutBox, TForm3* dialer, TForm2* connectionDialog);

    void setPanelText(int panel, const QString& text) override;
    QString panelText(int panel) const override;

    QString settingsPath() const { return SettingsPath; }
    // The exchange over the interface the settings choose now.
    Exchange& exchange();
    // The current data of the last good read; the archives take their counts from it.
    const CurrentData& currentData() const { return CurrentData_; }
    // Where the reports are written (the older name of reportsDirectory()).
    QString startupDirectory() const { return reportsDirectory(); }
    // Where the reports are written: the folder the operator chose, else the
    // default place; made when missing, as the user's reports folder of an
    // installed program may not exist yet.
    QString reportsDirectory() const;
    const ProgramSettings& programSettings() const { return ProgramSettings_; }

    // The title names the program and, once known, the instrument: call with
    // the serial number after a current-data read (0 is a serial number too),
    // and clear on disconnect.
    void setInstrumentSerial(int serialNumber);
    void clearInstrumentSerial();

    // The chart of records `startIndex` .. `startIndex + recordsRead - 1` of the
    // store as an archive of `kind`, in its own window (one per archive kind,
    // reused); nullptr when fewer than two records lie in the store there.
    ArchiveChart* ShowArchiveChart(ArchiveKind kind, int startIndex, int recordsRead);
    ArchiveChart* archiveChart(ArchiveKind kind) const;

    // The live trend of the polls, made on first use and kept; showing it is the caller's choice.
    TrendWindow& trendWindow();
    bool hasTrendWindow() const { return !trend_.isNull(); }
    // Adds the flow rate and pressure of a poll's current data at the computer's time `when`.
    void AddTrendPoint(const QDateTime& when, const CurrentData& data);
    // The period the operator set for the poll, 1 to 3600 seconds.
    int pollPeriodSeconds() const;
    // The poll's period in milliseconds in place of the operator's seconds
    // (tests, the screenshots); 0 gives the operator's period back.
    void setPollPeriodMs(int ms) { pollPeriodMsOverride_ = ms; }
    bool polling() const;
    // Takes current data read elsewhere (the command line's reader, a test) as if read here.
    void SetCurrentData(const CurrentData& data) { CurrentData_ = data; }
    const ArchiveStore& archiveStore() const { return ArchiveStore_; }

    void Exit1Click();
    void N3Click();
    void ConnectClick();
    Detached DisconnectClick();
    void ClientSocket1Connect();
    void ClientSocket1Read(qint64 bytesWaiting);
    void Button7Click();
    void SetPanelsEnabled(bool enabled);

    // "Время компьютера": the clock fields show the computer's time and follow
    // it each second until the operator edits them or a read fills them.
    void ComputerTime_ButtonClick();
    // "Файл" / "Открыть папку отчётов" and "Папка отчётов...".
    void OpenReportsFolderClick();
    void ReportsFolderClick();
    // "Файл" / "Хранилище…": the store the readings of this window go to, as
    // mirat-read --db keeps them. The dialog opens without a loop of its own.
    void StoreChoice1Click();
    StoreChoiceDialog* storeChoiceDialog() const;
    // Opens the store of `text` (an SQLite file or a PostgreSQL address; empty:
    // none) on its own thread, then keeps the choice; a store that cannot be
    // opened is told in a box and the choice is not kept. Waits its turn at the
    // link like the operations, so no reading changes store halfway. True when kept.
    Task<bool> ChooseStore(QString text);
    // A store is open and takes the readings.
    bool storeOpen() const { return store_ != nullptr; }
    // How long a store busy with another program is waited for (tests shorten it).
    void setStoreLockWait(std::chrono::milliseconds wait) { storeLockWait_ = wait; }
    // The file offered in the dialog when no store is chosen yet.
    static QString ProposedStoreFile();
    // "Сервис" / "Монитор обмена": the frames of the link, in a window of its own
    // made on first use and kept, so its list survives closing it.
    void TrafficMonitorClick();
    TrafficMonitor* trafficMonitor() const;
    // "Сервис" / "Хранилище": the store of the settings, browsed in a window of
    // its own made on first use; pointed at the store chosen now each time.
    void StoreWindowClick();
    StoreWindow* storeWindow() const;

private slots:
    // Connected by its name as the form is set up.
    void on_StoreWindow1_triggered() { StoreWindowClick(); }

public:
    // The operations on the instrument. Each starts, returns to the event loop
    // while it waits on the link, and ends on its own; their handlers live in
    // files of their own box. Instrument data: current data, clock,
    // communication parameters, configuration.
    Detached Button1Click();
    Detached ReadTime_ButtonClick();
    Detached WriteTime_ButtonClick();
    Detached Button5Click();
    Detached Button6Click();
    Detached ReadConf_ButtonClick();
    Detached WriteConf_ButtonClick();
    Detached Button11Click();

    // "Опрос": pressed, reads the current data now and then every period,
    // into the labels and the trend; pressed again, stops.
    void Poll_ButtonToggled(bool on);

    // Archives.
    Detached Button2Click();
    Detached Button3Click();
    Detached Button4Click();
    // "Дочитать новые": only the records newer than the store holds, as mirat-read --db reads them.
    Detached HourNew_ButtonClick();
    Detached DayNew_ButtonClick();
    Detached MonthNew_ButtonClick();

signals:
    // The window has closed for good (after a modem's hang-up, when one was needed).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void EnterConnectedState(const QString& summary);
    void EnterDisconnectedState();
    void SetOperationButtonsEnabled(bool enabled);
    void OnConnectFailed(const LinkFailure& failure);
    void OnLinkLost(LinkKind kind, const LinkFailure& failure);
    void EndTcpConnection(const QString& message);
    // The start of every end of a connection: the poll stops, what waits for
    // its turn will not start, what runs is aborted, the buttons go grey.
    void EndOperationsOfThisConnection();
    Detached HangUpThenClose();
    // True when the window behind `window` is gone or being destroyed: a
    // handler that resumes then touches nothing of it.
    static bool Gone(const QPointer<TForm1>& window);
    bool destroying_ = false;
    bool disconnecting_ = false; // "Разорвать соединение" waits for its turn or hangs up
    bool hangingUpForClose_ = false;
    bool hungUpForClose_ = false;
    bool modemTicked() const;

    // The link for one operation: at once, or after the poll's exchange when
    // that runs; otherwise refused with the busy notice. An empty hold: do not start.
    Task<OperationGate::Hold> TakeTurn();
    bool turnAwaited_ = false; // an operation waits for the poll's exchange
    quint64 connectionEnds_ = 0; // counts disconnects and the close: an operation waiting across one does not start

    // The values each box shows may be an earlier connection's, perhaps of
    // another instrument: greyed and marked from the connection on until this
    // one reads them, and written only after a question.
    enum class ValueBox { Data, Clock, CommParams, Config };
    void SetUpEarlierValues();
    void MarkValuesOfEarlierConnection();
    void MarkValuesRead(ValueBox box);
    void MarkClockFieldsSet();
    bool ValuesReadThisConnection(ValueBox box) const;
    void ShowValuesAsEarlier(ValueBox box, bool earlier);
    std::array<bool, 4> valuesRead_ {}; // by this connection
    std::array<bool, 4> valuesFromInstrument_ {}; // the box shows what an instrument gave
    std::array<QString, 4> boxTitles_;
    bool clockFieldsSet_ = false; // the clock fields were read, filled or edited since connecting

    // The poll of the current data, timed by its schedule.
    void StartPoll();
    void StopPoll();
    Task<bool> PollOnce(PollSchedule::Turn turn);
    int pollPeriodMs() const;
    PollSchedule* poll_ = nullptr; // made on first use
    int pollPeriodMsOverride_ = 0;

    // The chart buttons follow the archive store: it holds the records of the last reading only.
    void SetUpArchiveCharts();
    struct ArchiveReading {
        ArchiveKind kind = ArchiveKind::Hourly;
        int startIndex = 0;
        int recordsRead = 0;
    };
    std::optional<ArchiveReading> lastArchiveReading_;
    void ShowLastArchiveChart(ArchiveKind kind);
    QPushButton* chartButton(ArchiveKind kind) const;
    QString dialedNumber() const;

    // The store of the readings. Each reading holds it while it writes, so a
    // store given up or a window closed meanwhile ends under nobody's feet.
    Detached OpenStoreAtStart();
    Detached StoreChosen(QString text);
    void TakeStore(std::shared_ptr<StoreThread> store);
    // Closes a store given up on its own thread, after the work given it. The
    // window holds it meanwhile, so a window closed first still waits for it
    // to close (no store thread outlives the program).
    Detached RetireStore(std::shared_ptr<StoreThread> store);
    // A reading's run in the store, or none when no store is open.
    std::unique_ptr<StoreTurn> BeginStoreTurn(RunOperation operation, std::optional<ArchiveKind> archive = {});
    // The meter of the turn from the current data of this connection; read
    // first, as mirat-read reads it, when this connection has not read it yet.
    Task<OperationOutcome> IdentifyForStore(StoreTurn& turn);
    // Ends the turn after its writes; a failing store is told once, never
    // spoiling the reading. The window may be gone when it returns. True when the store failed.
    static Task<bool> EndStoreTurn(QPointer<TForm1> window, StoreTurn& turn, TurnEnd end, bool tell = true);
    // How a reading on the instrument ended, as its run in the store ends.
    static TurnEnd StoreTurnEnd(const OperationOutcome& outcome, int recordsRead = 0);
    std::shared_ptr<StoreThread> store_;
    std::vector<std::shared_ptr<StoreThread>> retiringStores_;
    std::chrono::milliseconds storeLockWait_ { 10000 };
    QPointer<StoreChoiceDialog> storeChoice_;
    bool pollStoreFailureTold_ = false; // once per poll, not once each period

    AppState& state_;
    Ui::TForm1* ui;
    ProgramPlaces places_;
    ProgramSettings ProgramSettings_;
    QString SettingsPath;
    std::array<StatusPanel*, 3> panels_ {};

    // What the window does for daily use beyond the operations: title, keys, fields, menus, pictures.
    void SetUpDailyUse();
    void SetUpStatusPanels();
    void FitConnectionPanel();
    // The instrument's lists, from the one table the reader prints from too.
    void FillInstrumentLists();
    void UpdateTitle();
    int instrumentSerial_ = -1; // not known
    std::array<QPointer<ArchiveChart>, 3> archiveCharts_ {};
    QPointer<TrendWindow> trend_;
    QPointer<TrafficMonitor> trafficMonitor_;
    QPointer<StoreWindow> storeWindow_;

    // The clock fields while they follow the computer's clock.
    void FollowComputerClock();
    void StopFollowingComputerClock();
    bool ClockFieldsShow(const ClockData& clock) const;
    QTimer* computerClockTimer_ = nullptr;
    ClockData computerClockShown_ {};

    TAboutBox* AboutBox = nullptr;
    TForm3* Form3 = nullptr;
    TForm2* Form2 = nullptr;

    QString connectTarget_; // "host, порт:port" of the connection being made or held

    // Instrument data. A poll leaves the archive boxes' "Считать:" counts the
    // operator has edited; a single reading sets all three.
    enum class RecordCounts { SetAll, KeepEdited };
    void ShowCurrentData(const CurrentData& data, RecordCounts counts = RecordCounts::SetAll);
    // Per archive box: the operator changed its count since the program last set it.
    std::array<bool, 3> recordCountEdited_ {};
    void SetUpRecordCountEdits();
    std::array<QLineEdit*, 3> recordCountEdits() const;
    void ShowRecordCount(std::size_t box, const QString& count, RecordCounts counts);
    void ShowClock(const ClockData& read);
    bool CheckClockInput();
    void ShowCommParams(const CommParams& read);
    bool CheckCommParamsInput();
    void ShowConfig(const ConfigReading& read);
    bool CheckConfigInput();

    // Instrument data state: each record as last read or entered.
    CurrentData CurrentData_ {};
    ClockData ClockData_ {};
    CommParams CommParams_ {};
    ConfigData ConfigData_ {};
    ConfigWriteData ConfigWriteData_ {};

    // Archive state.
    void SetUpArchives();
    Detached ReadArchiveOf(ArchiveKind kind);
    Detached ReadNewRecordsOf(ArchiveKind kind);
    QPushButton* newRecordsButton(ArchiveKind kind) const;
    // Shows the records read as a reading shows them: the chart button, then the report.
    void ShowArchiveRecordsRead(
        ArchiveKind kind, int startIndex, int recordsRead, const ArchiveReportSettings& settings);
    // The kind's record count of the current data.
    int ArchiveRecordCountOf(ArchiveKind kind) const;
    // The archive buttons follow the current data; "Дочитать новые" also needs a store.
    void UpdateNewRecordsButtons();
    std::array<bool, 3> archiveReadable_ {};
    ArchiveStore ArchiveStore_;
    QProgressBar* ArchiveProgressBar = nullptr;
    std::unique_ptr<ArchiveProgress> archiveProgress_;
};
