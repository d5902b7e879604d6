#include "ui/About_Unit.h"

#include "ui_About_Unit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TAboutBox)
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->ProgramIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox()
{
    delete ui;
}
