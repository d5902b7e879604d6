/*
 * Spins a nested event loop until its timer exits it; other exits return false.
 */
#include "link/Pause.h"

#include <QEventLoop>
#include <QTimer>

bool PauseFor(int ms)
{
    if (ms <= 0) return true;
    constexpr int kWoken = 1;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, [&loop] { loop.exit(kWoken); });
    return loop.exec() == kWoken;
}
