// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "archive/ArchiveReportFile.h"
#include "store/StoreThread.h"
#include "store/StoreTurn.h"
#include "store/StoredArchiveWalk.h"
#include "ui/ArchiveProgress.h"
#include "ui/ArchiveWindowReport.h"
#include "ui/MessageBox.h"

#include <functional>
#include <vector>

// "Дочитать новые" in each archive box: the records newer than the store
// holds, read from the newest down as mirat-read --db reads them, stored, then
// reported and charted as any archive reading of the window.

namespace {

// The reading goes on while it waits for the store, and the window may close
// meanwhile: from then on nothing is shown, and the reading stops at its next record.
class ReportWhileWindowLives : public ArchiveReadingReport {
public:
    ReportWhileWindowLives(ArchiveReadingReport& window, std::function<bool()> gone)
        : window_(window)
        , gone_(std::move(gone))
    {
    }
    void status(const QString& text) override
    {
        if (!gone_()) window_.status(text);
    }
    void message(const QString& text) override
    {
        if (!gone_()) window_.message(text);
    }
    void readingStarted() override
    {
        if (!gone_()) window_.readingStarted();
    }
    void progress(int recordsRead, int recordsWanted) override
    {
        if (!gone_()) window_.progress(recordsRead, recordsWanted);
    }
    bool abortRequested() override { return gone_() || window_.abortRequested(); }
    void readingEnded() override
    {
        if (!gone_()) window_.readingEnded();
    }

private:
    ArchiveReadingReport& window_;
    std::function<bool()> gone_;
};

std::size_t BoxOf(ArchiveKind kind)
{
    return static_cast<std::size_t>(kind);
}

} // namespace

QPushButton* TForm1::newRecordsButton(ArchiveKind kind) const
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return ui->HourNew_Button;
    case ArchiveKind::Daily:
        return ui->DayNew_Button;
    case ArchiveKind::Monthly:
        return ui->MonthNew_Button;
    }
    return ui->HourNew_Button;
}

void TForm1::UpdateNewRecordsButtons()
{
    const QString tip = store_ ? QStringLiteral("Считать записи, которых ещё нет в хранилище")
                               : QStringLiteral("Сначала выберите хранилище: Файл / Хранилище…");
    for (const ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly }) {
        QPushButton* button = newRecordsButton(kind);
        button->setEnabled(store_ && archiveReadable_[BoxOf(kind)]);
        button->setToolTip(tip);
    }
}

Detached TForm1::HourNew_ButtonClick()
{
    return ReadNewRecordsOf(ArchiveKind::Hourly);
}

Detached TForm1::DayNew_ButtonClick()
{
    return ReadNewRecordsOf(ArchiveKind::Daily);
}

Detached TForm1::MonthNew_ButtonClick()
{
    return ReadNewRecordsOf(ArchiveKind::Monthly);
}

Detached TForm1::ReadNewRecordsOf(ArchiveKind kind)
{
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn) co_return;
    if (!store_) {
        ShowMessage(QStringLiteral("Хранилище не выбрано: выберите его в меню «Файл» / «Хранилище…»"));
        co_return;
    }
    const QPointer<TForm1> alive(this);
    const std::shared_ptr<StoreThread> store = store_; // held until the reading's writes are done
    const std::unique_ptr<StoreTurn> storeTurn = BeginStoreTurn(RunOperation::Archive, kind);
    const OperationOutcome identified = co_await IdentifyForStore(*storeTurn);
    if (!identified.ok()) {
        co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(identified));
        co_return;
    }

    std::vector<QWidget*> controls; // disabled in this order, enabled again in the same
    switch (kind) {
    case ArchiveKind::Hourly:
        controls = { ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox7, ui->HourNew_Button };
        break;
    case ArchiveKind::Daily:
        controls = { ui->GroupBox1, ui->GroupBox2, ui->GroupBox3, ui->GroupBox6, ui->DayNew_Button };
        break;
    case ArchiveKind::Monthly:
        controls = { ui->GroupBox1, ui->GroupBox6, ui->GroupBox3, ui->GroupBox7, ui->MonthNew_Button };
        break;
    }
    StoredWalkRequest request;
    request.walk.kind = kind;
    request.walk.recordCount = ArchiveRecordCountOf(kind);
    request.walk.lowestIndex = 0;
    request.walk.delayMs = state_.ConnectionSettings.Delay;
    request.forwardDecimals = CurrentData_.ForwardDecimals;
    request.reverseDecimals = CurrentData_.ReverseDecimals;
    const ArchiveReportSettings reportSettings { CurrentData_.SerialNumber, CurrentData_.ForwardDecimals,
        CurrentData_.ReverseDecimals };
    // The window's records are replaced from here: the records an earlier chart button stood for go.
    lastArchiveReading_.reset();
    for (QPushButton* chart : { ui->HourChart_Button, ui->DayChart_Button, ui->MonthChart_Button })
        chart->setEnabled(false);

    ArchiveWindowReport windowReport(*this, std::move(controls), state_.AbortRequested, *archiveProgress_);
    ReportWhileWindowLives report(windowReport, [alive] { return Gone(alive); });
    const StoredWalkOutcome read = co_await WalkArchiveIntoStore(exchange(), *storeTurn, request, report);
    OperationOutcome ended = read.walked.failure;
    if (read.walked.end == ArchiveReadEnd::Aborted) ended.exchangeError = ExchangeError::Interrupted;
    const TurnEnd told = StoreTurnEnd(ended, read.walked.recordsTaken);
    // A reading cut short, or records the store did not take, make no report: the store tells why.
    if (Gone(alive) || read.walked.end != ArchiveReadEnd::Completed || !read.stored.ok()) {
        co_await EndStoreTurn(alive, *storeTurn, told);
        co_return;
    }

    const std::vector<ArchiveRecordBytes> records = co_await StoredWalkReportRecords(*storeTurn, kind, read);
    if (Gone(alive)) {
        co_await EndStoreTurn(alive, *storeTurn, told);
        co_return;
    }
    if (records.size() < 2) {
        setPanelText(1,
            read.walked.recordsTaken == 0
                ? QStringLiteral("Новых записей в архиве нет")
                : QStringLiteral("Считано новых записей: ") + QString::number(read.walked.recordsTaken));
    } else {
        // The stored record before the new ones, then them, as a report of one reading.
        const int recordsShown = static_cast<int>(records.size());
        for (int index = 0; index < recordsShown; ++index)
            ArchiveStore_.put(index, DecodeArchiveRecord(records[static_cast<std::size_t>(index)]));
        ShowArchiveRecordsRead(kind, 0, recordsShown, reportSettings);
    }
    co_await EndStoreTurn(alive, *storeTurn, told);
}
