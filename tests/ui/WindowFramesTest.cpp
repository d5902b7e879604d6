// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ProgramWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "ui/TrafficMonitor.h"
#include "ui/TrendWindow.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

// What every window shows around its contents, as the operator meets it: the
// title bar and the place on the screen.

namespace {

class WindowFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        windows = std::make_unique<ProgramWindows>(state, dir.path(), QStringList {});
        form1 = &windows->main();
    }
    // Every window the operator can open from the main window, shown.
    void openEveryWindow()
    {
        form1->show();
        form1->TrafficMonitorClick();
        form1->trendWindow().show();
        windows->dialog().show();
        windows->dialer().show();
        windows->about().show();
        QCoreApplication::processEvents();
    }

    TemporaryWorkingDir dir;
    AppState state;
    std::unique_ptr<ProgramWindows> windows;
    TForm1* form1 = nullptr;
};

// Qt adds the application's display name to every title that does not end in
// it, but only when the program has set one; otherwise it shows the title as given.
bool QtAppendsDisplayName()
{
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    const bool explicitlySet = QGuiApplication::applicationDisplayName() != QStringLiteral("probe");
    QCoreApplication::setApplicationName(name);
    return explicitlySet;
}

QString TitleOnScreen(const QWidget& window)
{
    const QString title = window.windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    if (!QtAppendsDisplayName() || title.endsWith(name)) return title;
    return title + QStringLiteral(" — ") + name;
}

TEST_F(WindowFrames, EveryTitleShowsWhatItNamesAndTheProgramAtMostOnce)
{
    openEveryWindow();
    form1->setInstrumentSerial(1234);
    EXPECT_EQ(TitleOnScreen(*form1), QString::fromUtf8("МИРАТ ModBus — зав. номер 1234"));
    form1->clearInstrumentSerial();
    EXPECT_EQ(TitleOnScreen(*form1), QString::fromUtf8("МИРАТ ModBus"));
    EXPECT_EQ(TitleOnScreen(windows->dialog()), QString::fromUtf8("Параметры соединения"));
    EXPECT_EQ(TitleOnScreen(windows->dialer()), QString::fromUtf8("Соединение через модем"));
    EXPECT_EQ(TitleOnScreen(windows->about()), QString::fromUtf8("О программе"));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            EXPECT_LE(TitleOnScreen(*window).count(QStringLiteral("ModBus")), 1)
                << TitleOnScreen(*window).toStdString();
        }
    }
    // The message boxes still carry the program's name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("ModBus"));
}

TEST_F(WindowFrames, EveryWindowOpensWithinTheScreensFreeArea)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    // Wider than the screen as laid out: it must be fitted, not left hanging off the edge.
    TrafficMonitor wide;
    wide.resize(available.width() + 560, available.height() + 100);
    wide.move(available.left() + 300, available.top() + 50);
    wide.show();
    openEveryWindow();
    int checked = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        ++checked;
        const QSize frame = window->frameGeometry().size() - window->size();
        const QSize least = window->minimumSize() + frame;
        if (least.width() > available.width() || least.height() > available.height()) {
            // Cannot be made small enough ("where it can"): it opens at the free area's corner at least.
            EXPECT_EQ(window->frameGeometry().topLeft(), available.topLeft()) << window->metaObject()->className();
            continue;
        }
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << window->metaObject()->className() << " " << window->windowTitle().toStdString() << " at "
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on " << available.width()
            << "x" << available.height();
    }
    EXPECT_GE(checked, 7);
    EXPECT_EQ(wide.frameGeometry().width(), available.width()) << "as wide as there is room";
}

} // namespace
