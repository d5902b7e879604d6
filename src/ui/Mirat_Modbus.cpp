#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "app/SerialSummary.h"
#include "app/Settings.h"
#include "link/Pause.h"
#include "ui/About_Unit.h"
#include "ui/Config_Unit.h"
#include "ui/Connect.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QStatusBar>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<int, 3> kPanelWidths = { 250, 300, 50 };

QString socketErrorText(QAbstractSocket::SocketError error, const QString& fallback)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("подключение отклонено");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("соединение закрыто прибором");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("адрес не найден");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("истекло время ожидания");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("ошибка сети");
    default:
        return fallback;
    }
}

// Looks for "OK" in exactly the bytes the modem sent back.
bool answeredOk(const std::uint8_t* bytes, int count)
{
    for (int i = 0; i + 1 < count; ++i)
        if (bytes[i] == 'O' && bytes[i + 1] == 'K') return true;
    return false;
}

} // namespace

TForm1::TForm1(AppState& state, const QString& startupDirectory, QWidget* parent)
    : QMainWindow(parent)
    , state_(state)
    , ui(new Ui::TForm1)
    , SettingsPath(SettingsPathIn(startupDirectory))
    , serialExchange_(state.ComHandle, { state.TxFrame, state.RxFrame, state.TxLength, state.RxLength },
          state.ConnectionSettings.NetAddr, [this](const QString& text) { showProgress(text); })
    , tcpRunner_(ClientSocket1, state.TransactionId, state.ReplyReady, state.Timing.tcpReplyTimeoutMs,
          [this](const QString& text) { showProgress(text); })
    , tcpExchange_(tcpRunner_, { state.TxFrame, state.RxFrame, state.TxLength, state.RxLength })
{
    ui->setupUi(this);
    setFixedSize(800, 600);
    ClientSocket1.setObjectName(QStringLiteral("ClientSocket1"));

    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_[i]->setFixedWidth(kPanelWidths[i]);
        ui->StatusBar1->addWidget(panels_[i]);
    }
    ui->DayOfWeek_ComboBox->setCurrentIndex(-1);
    ui->DayOfWeek_ComboBox->setEditText(QStringLiteral("Понедельник"));

    connect(ui->Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(ui->N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(ui->Connect, &QAction::triggered, this, &TForm1::ConnectClick);
    connect(ui->Disconnect, &QAction::triggered, this, &TForm1::DisconnectClick);
    for (QPushButton* abort : { ui->Button7, ui->Button8, ui->Button9 })
        connect(abort, &QPushButton::clicked, this, &TForm1::Button7Click);

    connect(&ClientSocket1, &QTcpSocket::connected, this, &TForm1::ClientSocket1Connect);
    connect(&ClientSocket1, &QTcpSocket::readyRead, this, &TForm1::ClientSocket1Read);
    connect(&ClientSocket1, &QTcpSocket::errorOccurred, this, &TForm1::OnSocketError);
    connect(&ClientSocket1, &QTcpSocket::disconnected, this, &TForm1::OnSocketDisconnected);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &TForm1::OnConnectTimeout);

    FormCreate();
}

TForm1::~TForm1()
{
    // A socket still connected reports its disconnection while it is destroyed;
    // by then this window must no longer listen.
    ClientSocket1.disconnect(this);
    connectTimer_.disconnect(this);
    ClientSocket1.abort();
    delete ui;
}

void TForm1::attachWindows(TAboutBox* aboutBox, TForm3* dialer, TForm2* connectionDialog)
{
    AboutBox = aboutBox;
    Form3 = dialer;
    Form2 = connectionDialog;
}

void TForm1::FormCreate()
{
    LoadSettings(state_.ConnectionSettings, SettingsPath);
    state_.TransactionId = 0;
    setPanelText(0, QStringLiteral("Порт не открыт"));
}

void TForm1::setPanelText(int panel, const QString& text)
{
    if (panel >= 0 && panel < static_cast<int>(panels_.size())) panels_[static_cast<std::size_t>(panel)]->setText(text);
}

QString TForm1::panelText(int panel) const
{
    if (panel < 0 || panel >= static_cast<int>(panels_.size())) return {};
    return panels_[static_cast<std::size_t>(panel)]->text();
}

void TForm1::showProgress(const QString& text)
{
    setPanelText(2, text);
    QCoreApplication::processEvents();
}

Transaction& TForm1::transaction()
{
    if (state_.ConnectionSettings.Type == 0) return serialExchange_;
    return tcpExchange_;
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
    FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    // Closing the port or the socket also ends any exchange still waiting on it.
    state_.ComHandle.close();
    if (ClientSocket1.state() != QAbstractSocket::UnconnectedState) AbortSocketQuietly();
    if (!SaveSettings(state_.ConnectionSettings, SettingsPath))
        ShowMessage(QStringLiteral("Не удалось сохранить настройки в файл: ") + SettingsPath);
}

bool TForm1::modemTicked() const
{
    return Form2 && Form2->modemChecked();
}

QString TForm1::dialedNumber() const
{
    return Form3 ? Form3->phoneNumber() : QString();
}

void TForm1::SetOperationButtonsEnabled(bool enabled)
{
    for (QPushButton* button : { ui->Button1, ui->Button5, ui->Button6, ui->ReadTime_Button, ui->WriteTime_Button,
             ui->ReadConf_Button, ui->WriteConf_Button })
        button->setEnabled(enabled);
}

void TForm1::EnterConnectedState(const QString& summary)
{
    ui->Connect->setVisible(false);
    ui->Disconnect->setVisible(true);
    setPanelText(0, summary);
    SetOperationButtonsEnabled(true);
}

void TForm1::EnterDisconnectedState()
{
    for (QPushButton* button : { ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5, ui->Button6,
             ui->ReadConf_Button, ui->WriteConf_Button, ui->ReadTime_Button, ui->WriteTime_Button })
        button->setEnabled(false);
    ui->Disconnect->setVisible(false);
    ui->Connect->setVisible(true);
}

void TForm1::ConnectClick()
{
    if (!Form2) return;
    ConnectionSettingsData& settings = state_.ConnectionSettings;
    Form2->setRadioGroupIndex(settings.Type);
    setPanelText(1, QString());
    const int result = Form2->exec();

    if (result == ModalOk) {
        if (settings.Type != 0) {
            const auto& octets = settings.IpOctets;
            const QString host
                = QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
            // A second attempt while one is still under way replaces it.
            if (ClientSocket1.state() != QAbstractSocket::UnconnectedState) AbortSocketQuietly();
            tcpConnected_ = false;
            connectTarget_ = host + QStringLiteral(", порт:") + QString::number(settings.EthernetPort);
            setPanelText(0, QStringLiteral("Подключение к ") + connectTarget_ + QStringLiteral("..."));
            if (settings.EthernetPort < 1 || settings.EthernetPort > 65535) {
                ShowMessage(QStringLiteral("Не удалось подключиться к ") + connectTarget_
                    + QStringLiteral(": недопустимый номер порта"));
                EndTcpConnection(QString());
                return;
            }
            connectTimer_.start(state_.Timing.tcpConnectTimeoutMs);
            ClientSocket1.connectToHost(host, static_cast<quint16>(settings.EthernetPort));
            return;
        }
        if (!state_.ComHandle.isOpen()) return;
        QString summary = SerialLineSummary(state_.ComPortName, settings);
        if (modemTicked()) summary += QStringLiteral(" Соед: ") + dialedNumber();
        EnterConnectedState(summary);
        return;
    }

    if (settings.Type == 0 && modemTicked()) {
        if (state_.ComHandle.isOpen())
            setPanelText(
                0, SerialLineSummary(state_.ComPortName, settings) + QStringLiteral(" Нет соед:") + dialedNumber());
        else
            setPanelText(0, QStringLiteral("Порт не открыт"));
        for (QPushButton* button : { ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5, ui->Button6 })
            button->setEnabled(false);
        ui->Disconnect->setVisible(false);
        ui->Connect->setVisible(true);
    }
}

void TForm1::ClientSocket1Connect()
{
    connectTimer_.stop();
    tcpConnected_ = true;
    setPanelText(0, QStringLiteral("Подключено к ") + connectTarget_);
    SetOperationButtonsEnabled(true);
    state_.TransactionId = 0;
    ui->Connect->setVisible(false);
    ui->Disconnect->setVisible(true);
}

void TForm1::ClientSocket1Read()
{
    setPanelText(2, QStringLiteral("Получено байт: ") + QString::number(ClientSocket1.bytesAvailable()));
    state_.ReplyReady = true;
}

void TForm1::OnConnectTimeout()
{
    if (ClientSocket1.state() == QAbstractSocket::ConnectedState) return;
    ShowMessage(
        QStringLiteral("Не удалось подключиться к ") + connectTarget_ + QStringLiteral(": истекло время ожидания"));
    EndTcpConnection(QString());
}

void TForm1::OnSocketError(QAbstractSocket::SocketError error)
{
    if (closingSocket_) return;
    const QString reason = socketErrorText(error, ClientSocket1.errorString());
    if (!tcpConnected_) {
        connectTimer_.stop();
        ShowMessage(QStringLiteral("Не удалось подключиться к ") + connectTarget_ + QStringLiteral(": ") + reason);
        EndTcpConnection(QString());
        return;
    }
    ShowMessage(QStringLiteral("Соединение с прибором разорвано: ") + reason);
    EndTcpConnection(QStringLiteral("Соединение разорвано"));
}

void TForm1::OnSocketDisconnected()
{
    // A drop without an error report (the peer closed cleanly) still ends the connection.
    if (closingSocket_ || !tcpConnected_) return;
    ShowMessage(QStringLiteral("Соединение с прибором разорвано: ")
        + socketErrorText(QAbstractSocket::RemoteHostClosedError, QString()));
    EndTcpConnection(QStringLiteral("Соединение разорвано"));
}

void TForm1::AbortSocketQuietly()
{
    // Our own close is no failure to report.
    closingSocket_ = true;
    ClientSocket1.abort();
    closingSocket_ = false;
}

void TForm1::EndTcpConnection(const QString& message)
{
    connectTimer_.stop();
    tcpConnected_ = false;
    AbortSocketQuietly();
    setPanelText(0, QString());
    if (!message.isEmpty()) setPanelText(1, message);
    EnterDisconnectedState();
}

void TForm1::DisconnectClick()
{
    if (state_.ConnectionSettings.Type != 0) {
        EndTcpConnection(QStringLiteral("Соединение разорвано"));
        return;
    }
    if (!state_.ComHandle.isOpen()) return;

    // An exchange still waiting on the line gives up; it is superseded.
    state_.ComHandle.abortWait();
    if (modemTicked())
        HangUpModem();
    else
        setPanelText(1, QStringLiteral("Соединение разорвано"));
    state_.ComHandle.close();
    setPanelText(0, QString());
    EnterDisconnectedState();
}

void TForm1::HangUpModem()
{
    SerialLine& line = state_.ComHandle;
    auto& tx = state_.TxFrame;
    auto& rx = state_.RxFrame;
    constexpr int kAnswerLength = 6;

    if (!PauseFor(state_.Timing.modemHangupPauseMs) || !line.isOpen()) return;
    std::memcpy(tx.data(), "+++", 3);
    line.purge();
    line.write(tx.data(), 3);
    if (!PauseFor(state_.Timing.modemHangupPauseMs) || !line.isOpen()) return;
    int received = line.read(rx.data(), kAnswerLength);
    if (received != kAnswerLength || !answeredOk(rx.data(), received)) return;
    setPanelText(1, QStringLiteral("Командный режим"));

    std::memcpy(tx.data(), "ATH\r", 4);
    line.purge();
    line.write(tx.data(), 4);
    received = line.read(rx.data(), kAnswerLength);
    if (received == kAnswerLength && answeredOk(rx.data(), received))
        setPanelText(1, QStringLiteral("Соединение разорвано"));
}
