// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "instrument/InstrumentOperations.h"
#include "instrument/OperatorTexts.h"
#include "store/StoreThread.h"
#include "store/StoreTurn.h"
#include "ui/MessageBox.h"
#include "ui/PollSchedule.h"
#include "ui/TrendWindow.h"
#include "ui/WindowReport.h"

#include <QPointer>

// "Опрос" in the data box: the current data read every period while the
// button stays pressed (PollSchedule keeps the time). Each poll takes the link
// like any operation, and an operation pressed during a poll's exchange waits
// for it instead of being refused.

Task<OperationGate::Hold> TForm1::TakeTurn()
{
    // One operation may queue behind the poll; a second click meanwhile is refused as ever.
    if (poll_ && poll_->exchangeRunning() && !turnAwaited_) {
        turnAwaited_ = true;
        const QPointer<TForm1> alive(this);
        const quint64 connection = connectionEnds_;
        OperationGate::Hold turn = co_await state_.Link.awaitOperation();
        if (!alive) co_return OperationGate::Hold {};
        turnAwaited_ = false;
        // The connection it was pressed for has ended meanwhile.
        if (connection != connectionEnds_) co_return OperationGate::Hold {};
        co_return std::move(turn);
    }
    OperationGate::Hold turn = state_.Link.holdOperation();
    if (!turn) ShowMessage(ExchangeBusyMessage());
    co_return std::move(turn);
}

void TForm1::Poll_ButtonToggled(bool on)
{
    if (on)
        StartPoll();
    else
        StopPoll();
}

bool TForm1::polling() const
{
    return poll_ && poll_->running();
}

int TForm1::pollPeriodMs() const
{
    return pollPeriodMsOverride_ > 0 ? pollPeriodMsOverride_ : pollPeriodSeconds() * 1000;
}

void TForm1::StartPoll()
{
    if (!poll_) {
        poll_ = new PollSchedule([this](PollSchedule::Turn turn) { return PollOnce(std::move(turn)); }, this);
        // A failed read has told the operator why; the button comes up with it.
        connect(poll_, &PollSchedule::endedByFailure, this, &TForm1::StopPoll);
    }
    {
        const QSignalBlocker quiet(ui->Poll_Button);
        ui->Poll_Button->setChecked(true);
    }
    pollStoreFailureTold_ = false;
    TrendWindow& trend = trendWindow();
    trend.show();
    trend.raise();
    poll_->start(pollPeriodMs());
}

void TForm1::StopPoll()
{
    if (poll_) poll_->stop();
    const QSignalBlocker quiet(ui->Poll_Button);
    ui->Poll_Button->setChecked(false);
}

Task<bool> TForm1::PollOnce(PollSchedule::Turn turn)
{
    const QPointer<TForm1> alive(this);
    const OperationGate::Hold held = co_await state_.Link.awaitOperation();
    // Stopped, disconnected or closed while waiting its turn: nothing is sent.
    if (!alive || !held || !turn.stillWanted()) co_return false;

    turn.exchangeBegins();
    const std::shared_ptr<StoreThread> store = store_; // held until the reading's writes are done
    const std::unique_ptr<StoreTurn> storeTurn = BeginStoreTurn(RunOperation::Current);
    WindowReport report(*this);
    const ReadResult<CurrentData> result = co_await ReadCurrentData(exchange(), report);
    if (!alive) co_return false;
    if (result.ok()) {
        ShowCurrentData(*result.record, RecordCounts::KeepEdited);
        AddTrendPoint(QDateTime::currentDateTime(), *result.record);
        if (storeTurn) storeTurn->identify(*result.record, QDateTime::currentDateTimeUtc());
    }
    if (storeTurn) {
        // A failing store is told once in a poll, not once a period; the poll goes on.
        const bool failed
            = co_await EndStoreTurn(alive, *storeTurn, StoreTurnEnd(result.outcome), !pollStoreFailureTold_);
        if (Gone(alive)) co_return false;
        if (failed) pollStoreFailureTold_ = true;
    }
    co_return result.ok();
}
