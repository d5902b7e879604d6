// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/About_Unit.h"

#include "ui_About_Unit.h"

#include "ui/Application.h"

#include <QGuiApplication>
#include <QScreen>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TAboutBox)
{
    ui->setupUi(this);
    // The size the form gives after setupUi is fixed, and the flags leave only a title and a close
    // button.
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->ProgramIcon->setPixmap(ProgramIcon().pixmap(64, 64));
    // Centred on the primary screen's free area; with no screen the platform's placement stands.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox()
{
    delete ui;
}
