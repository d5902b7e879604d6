// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DesktopServices.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace {

OpenUrlHook& openUrlHook()
{
    // A function-local static is built on first use; left empty, each call below goes to the real
    // desktop or file dialog.
    static OpenUrlHook hook;
    return hook;
}

ChooseFolderHook& chooseFolderHook()
{
    static ChooseFolderHook hook;
    return hook;
}

ChooseSaveFileHook& chooseSaveFileHook()
{
    static ChooseSaveFileHook hook;
    return hook;
}

template <class Hook> Hook replace(Hook& current, Hook hook)
{
    // The hook in place is handed back, so a test can put it back when done; passing an empty hook
    // returns to the desktop.
    Hook previous = std::move(current);
    current = std::move(hook);
    return previous;
}

} // namespace

bool OpenFolder(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    // A set hook takes the request in place of the desktop, and its answer is returned as is.
    if (const OpenUrlHook& hook = openUrlHook()) return hook(url);
    return QDesktopServices::openUrl(url);
}

OpenUrlHook SetOpenUrlHook(OpenUrlHook hook)
{
    return replace(openUrlHook(), std::move(hook));
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start)
{
    if (const ChooseFolderHook& hook = chooseFolderHook()) return hook(caption, start);
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

ChooseFolderHook SetChooseFolderHook(ChooseFolderHook hook)
{
    return replace(chooseFolderHook(), std::move(hook));
}

QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)
{
    // The hook is given only the caption and suggested name; parent and filter reach only the real
    // dialog.
    if (const ChooseSaveFileHook& hook = chooseSaveFileHook()) return hook(caption, suggested);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

QString ChooseStoreFile(QWidget* parent, const QString& caption, const QString& suggested)
{
    // The store chooser shares the save-file hook, so one test hook answers both kinds of request.
    if (const ChooseSaveFileHook& hook = chooseSaveFileHook()) return hook(caption, suggested);
    return QFileDialog::getSaveFileName(parent, caption, suggested, QStringLiteral("SQLite (*.sqlite *.db);;* (*)"),
        nullptr, QFileDialog::DontConfirmOverwrite);
}

ChooseSaveFileHook SetChooseSaveFileHook(ChooseSaveFileHook hook)
{
    return replace(chooseSaveFileHook(), std::move(hook));
}
