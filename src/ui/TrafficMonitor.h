// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/FrameSequence.h"
#include "link/FrameObserver.h"
#include "ui/TrafficMonitorModel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class LinkSession;

namespace Ui {
class TrafficMonitor;
}

// "Монитор обмена": a window of its own, not modal, listing every frame the
// link sends and receives, decoded, errors coloured. It keeps the last
// 10,000 frames. Each frame only costs the link a copy of its bytes: the list
// takes the frames in at most every kViewUpdateIntervalMs and decodes a row
// when it is first shown. While paused the frames are held (the newest
// 10,000 at most) and appear when the pause ends.
class TrafficMonitor : public QWidget, public FrameObserver {
    Q_OBJECT

public:
    static constexpr int kViewUpdateIntervalMs = 100;
    using SavePathChooser = std::function<QString(QWidget* parent, const QString& suggestedPath)>;

    explicit TrafficMonitor(QWidget* parent = nullptr);
    ~TrafficMonitor() override;

    // Listens to the session's frames while the window is open: from now on if
    // it is shown, else from when it is; not after it is closed or destroyed,
    // nor once the session is gone.
    void watch(LinkSession& session);
    bool listening() const { return attached_; }

    // Takes a copy of the frame and asks for one view update for all frames of the next moments.
    void frameSeen(const FrameRecord& frame) override;

    // What "Сохранить журнал" asks for the file; by default a file dialog.
    void setSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }
    // Writes the lines the list shows; false, after telling the operator, when it could not.
    bool saveJournal(const QString& path);

    const TrafficMonitorModel& model() const { return model_; }
    // Frames caught but not in the list yet (paused, or before the next view update).
    std::size_t heldFrameCount() const { return held_.size(); }
    bool paused() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateView();
    void pauseToggled(bool paused);
    void clearClicked();
    void saveClicked();
    void showCounts();
    void attach();
    void detach();

    std::unique_ptr<Ui::TrafficMonitor> ui;
    TrafficMonitorModel model_;
    FrameSequence sequence_;
    std::deque<CapturedFrame> held_;
    QTimer viewUpdate_;
    QPointer<LinkSession> session_;
    bool attached_ = false;
    SavePathChooser chooseSavePath_;
};
