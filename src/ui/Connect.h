// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppState.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>

class QComboBox;

namespace Ui {
class TForm3;
}

// Modal results as the callers of the two connection dialogs compare them:
// exec() returns ModalOk only when the dialog was applied (and, through the
// modem, connected); closing a window by its title bar or Esc gives ModalCancel.
enum ModalResult : int { ModalNone = 0, ModalOk = 1, ModalCancel = 2 };

// The item an editable combo box's text names, or -1 when the typed text is none of its items.
int ChosenItemIndex(const QComboBox& box);

// The modem dialer with its phone book. Created once at start-up, so the phone
// book lies in the directory current then; shown modally by the connection
// dialog once the serial port is open and configured.
class TForm3 : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCommandBufferSize = 256; // "ATD", the number, CR and the terminating zero
    static constexpr int kMaxNumberLength = kCommandBufferSize - 5;

    explicit TForm3(AppState& state, QWidget* parent = nullptr);
    ~TForm3() override;

    // The number in the combo box, for the main window's connection status line.
    QString phoneNumber() const;
    QString statusText() const;
    QString phoneBookPath() const { return PhoneBookPath; }

    // FormClose runs on every close, whether the dial connected or the operator closed the window.
    void done(int result) override;
    void reject() override;

    void LoadPhoneBook(const QString& path);
    // False (after telling the operator) when the file could not be written.
    bool SavePhoneBook(const QString& path);

    // Dials the number in the list; the window stays live while the modem answers.
    Detached Connect_ButtonClick();

public slots:
    void FormCreate();
    void FormShow();
    void FormClose();
    void Add_ButtonClick();
    void Delete_ButtonClick();

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStatus(const QString& text);
    void evaluateAnswer(const QByteArray& answer);

    std::unique_ptr<Ui::TForm3> ui;
    AppState& state_;
    QString PhoneBookPath;
    bool destroying_ = false;
};
