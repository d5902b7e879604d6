// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Хранилище…": where the window's readings are kept, an SQLite file or a
// PostgreSQL address as mirat-read --db takes it; an empty text keeps none.
// Opened window-modal without a loop of its own: the caller hears accepted().
class StoreChoiceDialog : public QDialog {
    Q_OBJECT

public:
    // `location` the store in use, `proposedFile` the file offered when none is.
    StoreChoiceDialog(const QString& location, const QString& proposedFile, QWidget* parent = nullptr);

    QString location() const;
    void setLocation(const QString& text);

private:
    void BrowseClick();

    QLineEdit* location_ = nullptr;
    QString proposedFile_;
};
