#pragma once

#include "app/AppState.h"
#include "app/StatusPanels.h"
#include "link/SerialTransaction.h"
#include "link/TcpTransaction.h"

#include <QLabel>
#include <QMainWindow>
#include <QTcpSocket>
#include <QTimer>

#include <array>

namespace Ui {
class TForm1;
}
class TAboutBox;
class TForm2;
class TForm3;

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
    QTcpSocket& clientSocket() { return ClientSocket1; }
    // The exchange over the interface chosen now.
    Transaction& transaction();

public slots:
    void Exit1Click();
    void N3Click();
    void ConnectClick();
    void DisconnectClick();
    void ClientSocket1Connect();
    void ClientSocket1Read();
    void Button7Click();
    void SetPanelsEnabled(bool enabled);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void HangUpModem();
    void EnterConnectedState(const QString& summary);
    void EnterDisconnectedState();
    void SetOperationButtonsEnabled(bool enabled);
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnSocketDisconnected();
    void OnConnectTimeout();
    void EndTcpConnection(const QString& message);
    void AbortSocketQuietly();
    void showProgress(const QString& text);
    bool modemTicked() const;
    QString dialedNumber() const;

    AppState& state_;
    Ui::TForm1* ui;
    QString SettingsPath;
    std::array<QLabel*, 3> panels_ {};

    TAboutBox* AboutBox = nullptr;
    TForm3* Form3 = nullptr;
    TForm2* Form2 = nullptr;

    QTcpSocket ClientSocket1;
    QTimer connectTimer_;
    QString connectTarget_; // "host, порт:port" of the connection being made or held
    bool tcpConnected_ = false;
    bool closingSocket_ = false;

    SerialExchange serialExchange_;
    TcpTransactionRunner tcpRunner_;
    TcpExchange tcpExchange_;
};
