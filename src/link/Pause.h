#pragma once

// Waits `ms` milliseconds while the window keeps handling events. False when
// the wait was cut short because the program is quitting.
bool PauseFor(int ms);
