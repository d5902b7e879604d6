// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A status bar panel that never widens the window: a text longer than the
// panel is shown with its middle left out ("Данные сохранены в файл:
// /home/…/ZIMRAarchH1234.txt"), which keeps both the words and the file name,
// and the whole text is its tool tip.
class StatusPanel : public QLabel {
    Q_OBJECT

public:
    explicit StatusPanel(QWidget* parent = nullptr);

    void setPanelText(const QString& text);
    // Whether the text is shown whole.
    bool showsWholeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};

// The width a panel needs to show each of `texts` whole in `font`.
int PanelWidthFor(const QFont& font, const QStringList& texts);
