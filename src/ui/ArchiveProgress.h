// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>

class QProgressBar;

// The progress bar of an archive reading. A repaint per record would cost more
// than the record's exchange on a fast line, so the bar moves at most every
// `intervalMs` (and always for the first and the last record).
class ArchiveProgress {
public:
    explicit ArchiveProgress(QProgressBar& bar, int intervalMs = 100);

    void show(int recordsRead, int recordsWanted);
    void reset();

private:
    QProgressBar& bar_;
    int intervalMs_;
    QElapsedTimer sinceShown_;
};
