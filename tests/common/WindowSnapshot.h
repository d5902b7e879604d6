// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <map>
#include <string>

// Everything a window shows the operator apart from its status panels: label
// and edit texts, list selections and which buttons can be pressed. Two
// snapshots compare equal when the operator could see no difference.
using WindowSnapshot = std::map<std::string, std::string>;

inline WindowSnapshot SnapshotOf(const QWidget& window)
{
    WindowSnapshot shown;
    const auto key = [](const QObject* widget) { return widget->objectName().toStdString(); };
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!label->objectName().startsWith(QLatin1String("StatusPanel")))
            shown[key(label)] = label->text().toStdString();
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>())
        if (!edit->objectName().isEmpty() && !edit->objectName().startsWith(QLatin1String("qt_")))
            shown[key(edit)] = edit->text().toStdString();
    for (const QComboBox* list : window.findChildren<QComboBox*>())
        shown[key(list)] = std::to_string(list->currentIndex()) + " " + list->currentText().toStdString();
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        shown[key(button)] = button->isEnabled() ? "enabled" : "disabled";
    return shown;
}
