// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary directory made the current one for the life of the object,
// so files the program writes beside itself (settings, phone book) land there.
class TemporaryWorkingDir {
public:
    TemporaryWorkingDir()
        : previous_(QDir::currentPath())
    {
        if (dir_.isValid()) QDir::setCurrent(dir_.path());
    }
    ~TemporaryWorkingDir() { QDir::setCurrent(previous_); }
    TemporaryWorkingDir(const TemporaryWorkingDir&) = delete;
    TemporaryWorkingDir& operator=(const TemporaryWorkingDir&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QString previous_;
    QTemporaryDir dir_;
};
