// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Application.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

// Every test program runs inside the program's own application object on the
// offscreen platform, so sockets, serial ports, timers and widgets all have
// their event loop, and uncaught exceptions meet the same handler as in use.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    Application app(argc, argv);
    // A question no test expected would wait for a click forever: it fails the test and is answered "Нет".
    SetQuestionHook([](const ShownMessage& question) {
        ADD_FAILURE() << "unexpected question: " << question.text.toStdString();
        return false;
    });
    return RUN_ALL_TESTS();
}
