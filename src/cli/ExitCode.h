// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a run of mirat-read tells the script that started it.
enum class ExitCode {
    AllRead = 0,
    Usage = 2,
    NotConnected = 3, // the line, socket or modem could not be opened
    InstrumentFailed = 4, // the instrument did not answer or answered wrongly
    WriteFailed = 5, // a report file, the output folder or the store could not be written
    SomeMetersFailed = 6, // a --targets run read some meters but not all
    PublishFailed = 7, // --mqtt: the broker could not be reached, refused, or did not acknowledge everything
    Stopped = 130, // Ctrl-C: the shell's own code for an interrupted command
};

inline int ToProcessCode(ExitCode code)
{
    return static_cast<int>(code);
}
