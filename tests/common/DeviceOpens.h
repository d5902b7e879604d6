// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

// Counts how often a device file (a pseudo-terminal's slave side) is opened
// and closed from now on, by anyone: the system tells through inotify.
class DeviceOpens {
public:
    // The descriptor is non-blocking so collect's read returns at once when no event waits; if
    // inotify_init1 fails no watch is added, watch_ stays -1 and isValid is false.
    explicit DeviceOpens(const QString& path)
        : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (inotify_ >= 0) watch_ = inotify_add_watch(inotify_, path.toLocal8Bit().constData(), IN_OPEN | IN_CLOSE);
    }
    ~DeviceOpens()
    {
        if (inotify_ >= 0) ::close(inotify_);
    }
    DeviceOpens(const DeviceOpens&) = delete;
    DeviceOpens& operator=(const DeviceOpens&) = delete;

    bool isValid() const { return watch_ >= 0; }
    // Each count first drains the events waiting, so it covers everything up to this call.
    int opens()
    {
        collect();
        return opens_;
    }
    int closes()
    {
        collect();
        return closes_;
    }

private:
    void collect()
    {
        if (watch_ < 0) return;
        alignas(inotify_event) std::array<char, 4096> buffer {};
        for (;;) {
            const ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
            if (length <= 0) return;
            // Each record is a header plus event.len bytes of name; the walk stops once a whole
            // header no longer fits in what was read.
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                inotify_event event {};
                std::memcpy(&event, buffer.data() + at, sizeof event);
                if (event.mask & IN_OPEN) ++opens_;
                // IN_CLOSE covers closes after writing and after reading alike.
                if (event.mask & IN_CLOSE) ++closes_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            }
        }
    }

    int inotify_ = -1;
    int watch_ = -1;
    int opens_ = 0;
    int closes_ = 0;
};
