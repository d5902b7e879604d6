#pragma once

#include "app/AppState.h"
#include "app/StatusPanels.h"
#include "instrument/ClockCodec.h"
#include "instrument/CommParams.h"
#include "instrument/ConfigData.h"
#include "archive/ArchiveKind.h"
#include "archive/ArchiveStore.h"
#include "instrument/CurrentData.h"

#include <QLabel>
#include <QMainWindow>

#include <array>
#include <memory>

namespace Ui {
class TForm1;
}
class TAboutBox;
class TForm2;
class TForm3;
class QProgressBar;
class ArchiveProgress;

// The main window: the connection, every operation on the instrument, and the
// three status panels.
class TForm1 : public QMainWindow, public StatusPanels {
    Q_OBJECT

public:
    // `startupDirectory` is where the settings file lives.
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
    // Where the program started; the configuration report is written there.
    QString startupDirectory() const;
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
    void Button11Click();

    // Archives.
    Detached Button2Click();
    Detached Button3Click();
    Detached Button4Click();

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
    bool modemTicked() const;
    QString dialedNumber() const;

    AppState& state_;
    Ui::TForm1* ui;
    QString SettingsPath;
    std::array<QLabel*, 3> panels_ {};

    TAboutBox* AboutBox = nullptr;
    TForm3* Form3 = nullptr;
    TForm2* Form2 = nullptr;

    QString connectTarget_; // "host, порт:port" of the connection being made or held

    // Instrument data.
    void ShowCurrentData(const CurrentData& data);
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
    ArchiveStore ArchiveStore_;
    QString StartupDirectory_; // the reports go where the settings file lives
    QProgressBar* ArchiveProgressBar = nullptr;
    std::unique_ptr<ArchiveProgress> archiveProgress_;
};
