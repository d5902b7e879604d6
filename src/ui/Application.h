// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

#include <exception>

// The application object: an exception that escapes an event handler is shown
// to the operator in an error box, and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The program's icon, at every size it is drawn in; the windows get it through
// QApplication::setWindowIcon().
QIcon ProgramIcon();

// Shows the standard error box for an exception that no handler caught.
void ShowUncaughtError(const QString& what);
// The same for the exception itself: the one handler of the program, for
// plain slots and for the coroutines behind the buttons alike.
void ShowUncaughtException(std::exception_ptr exception);
