// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "app/SerialSummary.h"
#include "app/Settings.h"
#include "instrument/OperatorTexts.h"
#include "ui/About_Unit.h"
#include "ui/ArchiveProgress.h"
#include "ui/Config_Unit.h"
#include "ui/Connect.h"
#include "ui/MessageBox.h"
#include "ui/StatusPanel.h"

#include <QCloseEvent>
#include <QStatusBar>

#include <algorithm>

namespace {

// Which meter behind a gateway the connection reaches; nothing for the instrument reached directly.
QString GatewayTargetText(const ConnectionSettingsData& settings)
{
    // RTU over TCP names the bus address. Otherwise the unit id appears only when it differs from
    // the value in default-constructed settings, so the default adds nothing to the text.
    if (settings.RtuOverTcp) return QStringLiteral(", RTU, адрес:") + QString::number(settings.NetAddr);
    if (settings.UnitId != ConnectionSettingsData {}.UnitId)
        return QStringLiteral(", unit id:") + QString::number(settings.UnitId);
    return {};
}

} // namespace

// Delegates to the main constructor with the places that ProgramPlacesIn derives from the
// directory.
TForm1::TForm1(AppState& state, const QString& startupDirectory, QWidget* parent)
    : TForm1(state, ProgramPlacesIn(startupDirectory), parent)
{
}

TForm1::TForm1(AppState& state, const ProgramPlaces& places, QWidget* parent)
    : QMainWindow(parent)
    , state_(state)
    , ui(new Ui::TForm1)
    , places_(places)
    , SettingsPath(places.settingsPath)
{
    // setupUi must come first, because everything below reaches widgets through ui. FormCreate
    // runs last, after every signal is connected, so loading the settings and opening the store
    // find the window fully wired.
    ui->setupUi(this);
    FillInstrumentLists();
    setFixedSize(800, 600);

    SetUpStatusPanels();
    // Shows a day's name as text while no list item is selected.
    ui->DayOfWeek_ComboBox->setCurrentIndex(-1);
    ui->DayOfWeek_ComboBox->setEditText(QStringLiteral("Понедельник"));

    connect(ui->Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(ui->N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(ui->Connect, &QAction::triggered, this, &TForm1::ConnectClick);
    connect(ui->Disconnect, &QAction::triggered, this, &TForm1::DisconnectClick);
    // All three abort buttons share one handler, which only raises a flag that the running
    // operation checks.
    for (QPushButton* abort : { ui->Button7, ui->Button8, ui->Button9 })
        connect(abort, &QPushButton::clicked, this, &TForm1::Button7Click);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->ReadTime_Button, &QPushButton::clicked, this, &TForm1::ReadTime_ButtonClick);
    connect(ui->WriteTime_Button, &QPushButton::clicked, this, &TForm1::WriteTime_ButtonClick);
    connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(ui->Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(ui->ReadConf_Button, &QPushButton::clicked, this, &TForm1::ReadConf_ButtonClick);
    connect(ui->WriteConf_Button, &QPushButton::clicked, this, &TForm1::WriteConf_ButtonClick);
    connect(ui->Button11, &QPushButton::clicked, this, &TForm1::Button11Click);
    connect(ui->Poll_Button, &QPushButton::toggled, this, &TForm1::Poll_ButtonToggled);

    LinkSession& link = state_.Link;
    connect(&link, &LinkSession::connected, this, &TForm1::ClientSocket1Connect);
    connect(&link, &LinkSession::connectFailed, this, &TForm1::OnConnectFailed);
    connect(&link, &LinkSession::linkLost, this, &TForm1::OnLinkLost);
    // An arrival of bytes goes through ClientSocket1Read, which formats the count for panel 2.
    // Every other step is written to panel 2 directly.
    connect(&link, &LinkSession::progress, this, [this](const LinkProgress& progress) {
        if (progress.step == LinkProgress::Step::BytesArrived)
            ClientSocket1Read(progress.count);
        else
            setPanelText(2, LinkProgressText(progress));
    });
    SetUpArchives();
    SetUpRecordCountEdits();
    SetUpDailyUse();
    SetUpEarlierValues();
    connect(ui->TrafficMonitor1, &QAction::triggered, this, &TForm1::TrafficMonitorClick);
    connect(ui->StoreChoice1, &QAction::triggered, this, &TForm1::StoreChoice1Click);

    FormCreate();
}

TForm1::~TForm1()
{
    // The link outlives this window: an operation still waiting on it ends
    // now and its handler goes on at once, while the window is whole; nothing
    // reports to it afterwards.
    destroying_ = true;
    // destroying_ is set before abortNow, so handlers resumed by it see Gone() as true.
    // disconnect(this) then stops later link signals from reaching this window, and ui is deleted
    // only after that, because those handlers may still touch it.
    StopPoll();
    state_.Link.abortNow();
    state_.Link.disconnect(this);
    state_.Link.closeTcp();
    delete ui;
}

bool TForm1::Gone(const QPointer<TForm1>& window)
{
    // QPointer becomes null only once QObject's destructor has run. destroying_ covers the time
    // inside ~TForm1, while the pointer still looks alive.
    return !window || window->destroying_;
}

void TForm1::attachWindows(TAboutBox* aboutBox, TForm3* dialer, TForm2* connectionDialog)
{
    AboutBox = aboutBox;
    Form3 = dialer;
    Form2 = connectionDialog;
}

void TForm1::FormCreate()
{
    // Settings are loaded into the shared state before the store opens, because OpenStoreAtStart
    // may depend on them.
    LoadSettings(state_.ConnectionSettings, ProgramSettings_, SettingsPath);
    setPanelText(0, QStringLiteral("Порт не открыт"));
    OpenStoreAtStart();
}

void TForm1::setPanelText(int panel, const QString& text)
{
    // An index outside the panels is ignored. Text on panel 0 refits that panel to its summary.
    if (panel < 0 || panel >= static_cast<int>(panels_.size())) return;
    panels_[static_cast<std::size_t>(panel)]->setPanelText(text);
    if (panel == 0) FitConnectionPanel();
}

QString TForm1::panelText(int panel) const
{
    if (panel < 0 || panel >= static_cast<int>(panels_.size())) return {};
    return panels_[static_cast<std::size_t>(panel)]->text();
}

Exchange& TForm1::exchange()
{
    // Applies the current settings on every call, so the exchange returned always uses the
    // interface chosen now.
    state_.applyLinkSettings();
    return state_.Link;
}

void TForm1::SetPanelsEnabled(bool enabled)
{
    for (QGroupBox* box : { ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox6, ui->GroupBox7, ui->GroupBox8 })
        box->setEnabled(enabled);
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::N3Click()
{
    if (AboutBox) AboutBox->exec();
}

void TForm1::Button7Click()
{
    state_.AbortRequested = true;
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A modem still dialling or on line is hung up before the window goes: it
    // would hold the telephone line for nobody.
    if (!hungUpForClose_ && state_.Link.serialOpen()
        && (state_.Link.dialing() || state_.Link.modemCall() != ModemCall::None)) {
        event->ignore();
        HangUpThenClose();
        return;
    }
    FormClose();
    event->accept();
    emit closed();
}

void TForm1::EndOperationsOfThisConnection()
{
    // Whatever waits for its turn gives up once it has it, and what runs ends as interrupted.
    StopPoll();
    ++connectionEnds_;
    SetOperationButtonsEnabled(false);
    state_.Link.abort();
}

Detached TForm1::HangUpThenClose()
{
    // hangingUpForClose_ is never reset, so at most one hang-up for close runs.
    if (hangingUpForClose_) co_return; // a second close while the first one hangs up
    hangingUpForClose_ = true;
    const QPointer<TForm1> alive(this);
    // The dialogs give way (a dial under way is stopped and hung up as it ends).
    if (Form3 && Form3->isVisible()) Form3->reject();
    if (Form2 && Form2->isVisible()) Form2->reject();
    EndOperationsOfThisConnection();
    {
        // The hold is released at the end of this block, before close(), whose FormClose aborts
        // the link.
        const OperationGate::Hold turn = co_await state_.Link.awaitOperation();
        // The window may have been destroyed while suspended, so each resumption is checked before
        // any member is touched.
        if (Gone(alive)) co_return;
        if (state_.Link.serialOpen() && state_.Link.modemCall() != ModemCall::None)
            co_await state_.Link.hangUpModem([this](ModemHangUpStep step) { setPanelText(1, ModemHangUpText(step)); });
        if (Gone(alive)) co_return;
    }
    hungUpForClose_ = true;
    close();
}

void TForm1::FormClose()
{
    // Whatever still waits on the link ends as interrupted, then the port and the socket close.
    StopPoll();
    ++connectionEnds_;
    state_.Link.abort();
    state_.Link.closeSerial();
    state_.Link.closeTcp();
    // Settings are saved only after the port and socket are closed. A failed save is reported with
    // the file's path.
    if (!SaveSettings(state_.ConnectionSettings, ProgramSettings_, SettingsPath))
        ShowMessage(QStringLiteral("Не удалось сохранить настройки в файл: ") + SettingsPath);
}

bool TForm1::modemTicked() const
{
    // Before attachWindows, Form2 is null, so this is false.
    return Form2 && Form2->modemChecked();
}

QString TForm1::dialedNumber() const
{
    return Form3 ? Form3->phoneNumber() : QString();
}

void TForm1::SetOperationButtonsEnabled(bool enabled)
{
    for (QPushButton* button : { ui->Button1, ui->Button5, ui->Button6, ui->ReadTime_Button, ui->WriteTime_Button,
             ui->ReadConf_Button, ui->WriteConf_Button, ui->Poll_Button })
        button->setEnabled(enabled);
}

// Used for a serial line. A TCP connection reaches the same state through ClientSocket1Connect.
void TForm1::EnterConnectedState(const QString& summary)
{
    ui->Connect->setVisible(false);
    ui->Disconnect->setVisible(true);
    setPanelText(0, summary);
    SetOperationButtonsEnabled(true);
    MarkValuesOfEarlierConnection();
}

void TForm1::EnterDisconnectedState()
{
    StopPoll();
    ++connectionEnds_;
    clearInstrumentSerial();
    // Switches off more buttons than EnterConnectedState switches on, the archive buttons among
    // them. Those come back through UpdateNewRecordsButtons once archives are readable.
    for (QPushButton* button : { ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5, ui->Button6,
             ui->ReadConf_Button, ui->WriteConf_Button, ui->ReadTime_Button, ui->WriteTime_Button, ui->Poll_Button })
        button->setEnabled(false);
    archiveReadable_.fill(false);
    UpdateNewRecordsButtons();
    ui->Disconnect->setVisible(false);
    ui->Connect->setVisible(true);
}

void TForm1::ConnectClick()
{
    if (!Form2) return;
    ConnectionSettingsData& settings = state_.ConnectionSettings;
    // The dialog opens preset to the interface the settings hold.
    Form2->setRadioGroupIndex(TForm2::InterfaceIndexOf(settings));
    setPanelText(1, QString());
    const int result = Form2->exec();

    if (result == ModalOk) {
        // Any Type other than 0 is the network link, and 0 is the serial line.
        if (settings.Type != 0) {
            const auto& octets = settings.IpOctets;
            const QString host
                = QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
            state_.applyLinkSettings();
            connectTarget_ = host + QStringLiteral(", порт:") + QString::number(settings.EthernetPort)
                + GatewayTargetText(settings);
            setPanelText(0, QStringLiteral("Подключение к ") + connectTarget_ + QStringLiteral("..."));
            // The range is checked before the cast to quint16, which would turn 70000 into 4464.
            // Port 0 is refused too.
            if (settings.EthernetPort < 1 || settings.EthernetPort > 65535) {
                ShowMessage(QStringLiteral("Не удалось подключиться к ") + connectTarget_
                    + QStringLiteral(": недопустимый номер порта"));
                EndTcpConnection(QString());
                return;
            }
            // A second attempt while one is still under way replaces it.
            state_.Link.connectTcp(host, static_cast<quint16>(settings.EthernetPort), settings.RtuOverTcp);
            return;
        }
        // The dialog must have opened the port; otherwise nothing changes.
        if (!state_.Link.serialOpen()) return;
        state_.applyLinkSettings();
        QString summary = SerialLineSummary(state_.ComPortName, settings);
        if (modemTicked()) summary += QStringLiteral(" Соед: ") + dialedNumber();
        EnterConnectedState(summary);
        return;
    }

    // A cancelled dialog with the modem ticked means the call was not made. The panel tells the
    // number not reached, and the operation buttons go off.
    if (settings.Type == 0 && modemTicked()) {
        if (state_.Link.serialOpen())
            setPanelText(
                0, SerialLineSummary(state_.ComPortName, settings) + QStringLiteral(" Нет соед:") + dialedNumber());
        else
            setPanelText(0, QStringLiteral("Порт не открыт"));
        for (QPushButton* button : { ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5, ui->Button6 })
            button->setEnabled(false);
        archiveReadable_.fill(false);
        UpdateNewRecordsButtons();
        ui->Disconnect->setVisible(false);
        ui->Connect->setVisible(true);
    }
}

void TForm1::ClientSocket1Connect()
{
    setPanelText(0, QStringLiteral("Подключено к ") + connectTarget_);
    SetOperationButtonsEnabled(true);
    MarkValuesOfEarlierConnection();
    ui->Connect->setVisible(false);
    ui->Disconnect->setVisible(true);
}

void TForm1::ClientSocket1Read(qint64 bytesWaiting)
{
    setPanelText(2, LinkProgressText({ LinkProgress::Step::BytesArrived, static_cast<int>(bytesWaiting) }));
}

void TForm1::OnConnectFailed(const LinkFailure& failure)
{
    // connectTarget_ still holds the text that ConnectClick built for this attempt.
    ShowMessage(QStringLiteral("Не удалось подключиться к ") + connectTarget_ + QStringLiteral(": ")
        + LinkFailureReason(failure));
    EndTcpConnection(QString());
}

void TForm1::OnLinkLost(LinkKind kind, const LinkFailure& failure)
{
    ShowMessage(QStringLiteral("Соединение с прибором разорвано: ") + LinkFailureReason(failure));
    // A lost network link goes through EndTcpConnection. Only a lost serial line takes the branch
    // below.
    if (kind != LinkKind::Serial) {
        EndTcpConnection(QStringLiteral("Соединение разорвано"));
        return;
    }
    // The line closed itself; a modem behind it can no longer be told to hang up.
    state_.Link.closeSerial();
    setPanelText(0, QString());
    setPanelText(1, QStringLiteral("Соединение разорвано"));
    EnterDisconnectedState();
}

void TForm1::EndTcpConnection(const QString& message)
{
    // Aborting first ends waiting operations as interrupted before the socket closes under them.
    state_.Link.abort();
    state_.Link.closeTcp();
    setPanelText(0, QString());
    if (!message.isEmpty()) setPanelText(1, message);
    EnterDisconnectedState();
}

Detached TForm1::DisconnectClick()
{
    // A network link closes at once, with no hang-up and no wait for a turn.
    if (state_.ConnectionSettings.Type != 0) {
        EndTcpConnection(QStringLiteral("Соединение разорвано"));
        co_return;
    }
    // disconnecting_ stops a second click from starting a second hang-up. It is cleared only when
    // this one finishes with the window still alive.
    if (!state_.Link.serialOpen() || disconnecting_) co_return;
    disconnecting_ = true;
    const QPointer<TForm1> alive(this);

    // What runs gives up and what waits its turn does not start; the hang-up
    // then takes its own turn at the link like any operation, so nothing is
    // sent into it and it sends nothing into another.
    EndOperationsOfThisConnection();
    {
        // Read before waiting, so the modem choice is the one at the time of the click.
        const bool modem = modemTicked();
        const OperationGate::Hold turn = co_await state_.Link.awaitOperation();
        // Only the object's existence is checked here, not destroying_, so a window being
        // destroyed still hangs up and closes the line.
        if (!alive) co_return;
        if (modem) {
            co_await state_.Link.hangUpModem([this](ModemHangUpStep step) { setPanelText(1, ModemHangUpText(step)); });
            if (!alive) co_return;
        } else {
            setPanelText(1, QStringLiteral("Соединение разорвано"));
        }
        // Also while the window is destroyed: the line is the program's, and the operator asked to close it.
        state_.Link.closeSerial();
    }
    // After the line is closed, a window that is gone or being destroyed is left untouched, and
    // disconnecting_ stays set.
    if (Gone(alive)) co_return;
    disconnecting_ = false;
    setPanelText(0, QString());
    EnterDisconnectedState();
}
