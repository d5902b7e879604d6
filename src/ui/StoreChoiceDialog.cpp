// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StoreChoiceDialog.h"

#include "ui/DesktopServices.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

StoreChoiceDialog::StoreChoiceDialog(const QString& location, const QString& proposedFile, QWidget* parent)
    : QDialog(parent)
    , proposedFile_(proposedFile)
{
    setObjectName(QStringLiteral("StoreChoiceDialog"));
    setWindowTitle(QStringLiteral("Хранилище"));
    auto* label = new QLabel(QStringLiteral("&Файл SQLite или адрес PostgreSQL (пусто — показания не сохраняются):"));
    // When no store is in use, the field starts with the proposed file in the platform's
    // separators. Pressing OK on an untouched dialog therefore picks that file rather than no
    // store.
    location_ = new QLineEdit(location.isEmpty() ? QDir::toNativeSeparators(proposedFile) : location);
    location_->setObjectName(QStringLiteral("StoreLocation_Edit"));
    location_->setMinimumWidth(420);
    label->setBuddy(location_);
    auto* browse = new QPushButton(QStringLiteral("&Обзор…"));
    browse->setObjectName(QStringLiteral("StoreBrowse_Button"));
    // Without auto-default, Enter typed in the field goes to OK, which is the default button, and
    // not to Browse when Browse has had focus.
    browse->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("StoreOk_Button"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("StoreCancel_Button"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(location_, 1, 0);
    layout->addWidget(browse, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);

    connect(browse, &QPushButton::clicked, this, &StoreChoiceDialog::BrowseClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setTabOrder(location_, browse);
    setTabOrder(browse, ok);
    setTabOrder(ok, cancel);
}

QString StoreChoiceDialog::location() const
{
    // Trimmed, so a field holding only spaces yields an empty location. An empty location is the
    // "no store" case.
    return location_->text().trimmed();
}

void StoreChoiceDialog::setLocation(const QString& text)
{
    location_->setText(text);
}

void StoreChoiceDialog::BrowseClick()
{
    // A file named in the field is where the browsing starts; an address is not.
    const QString current = location();
    const QString start
        = !current.isEmpty() && !current.contains(QLatin1Char('=')) && !current.contains(QLatin1String("://"))
        ? current
        : proposedFile_;
    const QString chosen = ChooseStoreFile(this, QStringLiteral("Файл хранилища"), start);
    // A cancelled chooser returns an empty string, which leaves the field as it was.
    if (!chosen.isEmpty()) location_->setText(QDir::toNativeSeparators(chosen));
}
