// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What the program asks of the desktop: to show a folder in its file manager
// and to let the operator pick a folder. Both pass through replaceable hooks,
// so tests see the requests instead of a file manager or a modal dialog.

// Opens the folder in the desktop's file manager; false when nothing could.
bool OpenFolder(const QString& path);
using OpenUrlHook = std::function<bool(const QUrl&)>;
OpenUrlHook SetOpenUrlHook(OpenUrlHook hook); // empty: the desktop again; returns the old hook

// The folder the operator picked, starting at `start`; empty when cancelled.
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start);
using ChooseFolderHook = std::function<QString(const QString& caption, const QString& start)>;
ChooseFolderHook SetChooseFolderHook(ChooseFolderHook hook);

// The file name the operator picked to save into; empty when cancelled.
QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter);
using ChooseSaveFileHook = std::function<QString(const QString& caption, const QString& suggested)>;
ChooseSaveFileHook SetChooseSaveFileHook(ChooseSaveFileHook hook);

// A store file to open or create, through the same hook: an existing file is
// chosen to be added to, so nobody is asked to replace it.
QString ChooseStoreFile(QWidget* parent, const QString& caption, const QString& suggested);
