// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/EventWait.h"
#include "common/ProgramWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <stdexcept>

// An exception that escapes a button's handler, which is a coroutine, goes to
// the program's one error handler, as one escaping a plain slot does: the
// error box shows it, and the program goes on.

namespace {

TEST(UncaughtException, FromAnOperationsHandlerShowsTheErrorBoxAndTheWindowGoesOn)
{
    TemporaryWorkingDir dir;
    AppState state;
    ProgramWindows windows(state, dir.path(), {});
    QList<ShownMessage> shown;
    bool thrown = false;
    const MessageHook previous = SetMessageHook([&](const ShownMessage& message) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("сбой в обработчике");
        }
        shown.append(message);
    });

    // Another operation holds the link, so the handler tells the operator, and that throws here.
    std::optional<OperationGate::Hold> other = state.Link.holdOperation();
    ASSERT_TRUE(*other);
    windows.main().Button1Click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, "сбой в обработчике");
    EXPECT_EQ(shown[0].caption, "ModBus");
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);

    // The program goes on: the same handler runs again and tells what it tells.
    windows.main().Button1Click();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, "Идет обмен с прибором. Дождитесь его окончания.");
    other.reset();
    EXPECT_FALSE(state.Link.operationRunning());
    SetMessageHook(previous);
}

} // namespace
