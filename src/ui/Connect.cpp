// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Connect.h"

#include "ui_Connect.h"

#include "app/PhoneBook.h"
#include "instrument/OperatorTexts.h"
#include "link/ModemAnswer.h"
#include "text/Cp1251.h"
#include "ui/MessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

const QString kErrorCaption = QStringLiteral("Ошибка!");

} // namespace

int ChosenItemIndex(const QComboBox& box)
{
    const int current = box.currentIndex();
    if (current >= 0 && box.itemText(current) == box.currentText()) return current;
    return box.findText(box.currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

TForm3::TForm3(AppState& state, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TForm3>())
    , state_(state)
{
    ui->setupUi(this);
    connect(ui->Add_Button, &QPushButton::clicked, this, &TForm3::Add_ButtonClick);
    connect(ui->Delete_Button, &QPushButton::clicked, this, &TForm3::Delete_ButtonClick);
    connect(ui->Connect_Button, &QPushButton::clicked, this, &TForm3::Connect_ButtonClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    FormCreate();
}

TForm3::~TForm3()
{
    // A dial still waiting ends now and its handler goes on at once, while the
    // dialer is whole; the modem's hang-up that follows reports to nobody.
    destroying_ = true;
    if (state_.Link.dialing()) state_.Link.abortNow();
}

QString TForm3::phoneNumber() const
{
    return ui->TelNum_ComboBox->currentText();
}

QString TForm3::statusText() const
{
    return ui->StatusBar1->currentMessage();
}

void TForm3::setStatus(const QString& text)
{
    ui->StatusBar1->showMessage(text);
}

void TForm3::FormCreate()
{
    setResult(ModalNone);
    // Fixed now: later changes of the current directory do not move the phone book.
    PhoneBookPath = QDir::current().absoluteFilePath(QStringLiteral("tel_numbers.ini"));
    ui->TelNum_ComboBox->clear();
    if (QFileInfo::exists(PhoneBookPath)) LoadPhoneBook(PhoneBookPath);
}

void TForm3::FormShow()
{
    // A result left from the last showing must not close the window at once.
    setResult(ModalNone);
}

void TForm3::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TForm3::FormClose()
{
    SavePhoneBook(PhoneBookPath);
}

void TForm3::done(int result)
{
    // Closing while a dial waits ends the wait; the dial then ends on its own.
    if (state_.Link.dialing()) state_.Link.abort();
    FormClose();
    QDialog::done(result);
}

void TForm3::reject()
{
    done(ModalCancel);
}

void TForm3::LoadPhoneBook(const QString& path)
{
    // An unreadable phone book leaves the list empty; the operator can still type a number.
    const std::optional<QStringList> entries = ReadPhoneBookFile(path);
    ui->TelNum_ComboBox->clear();
    if (entries) ui->TelNum_ComboBox->addItems(*entries);
    ui->TelNum_ComboBox->setCurrentIndex(-1);
}

bool TForm3::SavePhoneBook(const QString& path)
{
    QStringList entries;
    for (int i = 0; i < ui->TelNum_ComboBox->count(); ++i)
        entries << ui->TelNum_ComboBox->itemText(i);
    if (WritePhoneBookFile(path, entries)) return true;
    ShowMessageBox(QStringLiteral("Не могу сохранить номера телефонов"), kErrorCaption, MessageIcon::Warning);
    return false;
}

void TForm3::Add_ButtonClick()
{
    QComboBox& box = *ui->TelNum_ComboBox;
    const int before = box.count();
    box.addItem(box.currentText());
    // The list refuses items beyond its maxCount.
    if (box.count() != before + 1)
        ShowMessageBox(QStringLiteral("Не могу добавить номер телефона"), kErrorCaption, MessageIcon::Warning);
}

void TForm3::Delete_ButtonClick()
{
    const int index = ChosenItemIndex(*ui->TelNum_ComboBox);
    if (index >= 0) ui->TelNum_ComboBox->removeItem(index);
}

Detached TForm3::Connect_ButtonClick()
{
    // The buttons stay enabled during a dial; a second click must not start a second one.
    if (state_.Link.dialing()) co_return;
    if (!state_.Link.serialOpen()) {
        ShowMessageBox(QStringLiteral("Порт не открыт!"), kErrorCaption, MessageIcon::Error);
        co_return;
    }
    const OperationGate::Hold hold = state_.Link.holdOperation();
    if (!hold) {
        setStatus(QStringLiteral("Порт занят другим обменом"));
        co_return;
    }
    const QByteArray number = ToCp1251(phoneNumber());
    if (number.size() > kMaxNumberLength) {
        ShowMessageBox(QStringLiteral("Слишком длинный номер телефона"), kErrorCaption, MessageIcon::Warning);
        co_return;
    }
    const QByteArray command = "ATD" + number + '\r';

    ui->Memo1->appendPlainText(QStringLiteral(">>") + FromCp1251(command));
    setStatus(QStringLiteral("Ожидание ответа от модема..."));
    const QPointer<TForm3> alive(this);
    const DialResult dial = co_await state_.Link.dialModem(command);
    if (!alive || destroying_) co_return;

    switch (dial.end) {
    case DialEnd::Answered:
        evaluateAnswer(dial.answer);
        break;
    case DialEnd::LineLost:
    case DialEnd::NotConnected:
        setStatus(QStringLiteral("Порт не открыт"));
        break;
    case DialEnd::Busy:
        setStatus(QStringLiteral("Порт занят другим обменом"));
        break;
    case DialEnd::Aborted:
        break; // the abort said so itself
    }
    if (result() == ModalOk && isVisible()) done(ModalOk);
}

void TForm3::evaluateAnswer(const QByteArray& answer)
{
    ui->Memo1->appendPlainText(QStringLiteral("<<") + FromCp1251(answer));
    setStatus(QStringLiteral("Ответ получен"));
    const ModemVerdict verdict = JudgeModemAnswer(answer);
    if (!verdict.recognised) return;
    setStatus(ModemVerdictText(verdict));
    // An answer heard after the operator closed the window (the hang-up that
    // follows a refused dial outlasts it) must not take back the result the
    // close gave: the window's exec() reads it only as its loop ends. A call
    // that came up still counts, as the line is then on.
    if (verdict.connected)
        setResult(ModalOk);
    else if (isVisible())
        setResult(ModalNone);
}

void TForm3::Button1Click()
{
    setStatus(QStringLiteral("Прервано пользователем"));
    if (state_.Link.dialing()) state_.Link.abort();
}
