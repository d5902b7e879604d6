#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "instrument/InstrumentOperations.h"
#include "instrument/OperatorTexts.h"
#include "ui/MessageBox.h"
#include "ui/TrendWindow.h"
#include "ui/WindowReport.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

// "Опрос" in the data box: the current data read every period while the
// button stays pressed. Each poll takes the link like any operation; its
// timer is armed only when a poll has ended, so it never starts an exchange
// while another one runs, and an operation pressed during a poll's exchange
// waits for it instead of being refused.

Task<OperationGate::Hold> TForm1::TakeTurn()
{
    // One operation may queue behind the poll; a second click meanwhile is refused as ever.
    if (pollExchangeRunning_ && !turnAwaited_) {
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

int TForm1::pollPeriodMs() const
{
    return pollPeriodMsOverride_ > 0 ? pollPeriodMsOverride_ : pollPeriodSeconds() * 1000;
}

void TForm1::StartPoll()
{
    if (!pollTimer_) {
        pollTimer_ = new QTimer(this);
        pollTimer_->setSingleShot(true);
        connect(pollTimer_, &QTimer::timeout, this, [this] {
            if (polling_) PollOnce(pollGeneration_);
        });
    }
    polling_ = true;
    ++pollGeneration_;
    {
        const QSignalBlocker quiet(ui->Poll_Button);
        ui->Poll_Button->setChecked(true);
    }
    TrendWindow& trend = trendWindow();
    trend.show();
    trend.raise();
    PollOnce(pollGeneration_);
}

void TForm1::StopPoll()
{
    polling_ = false;
    ++pollGeneration_;
    if (pollTimer_) pollTimer_->stop();
    const QSignalBlocker quiet(ui->Poll_Button);
    ui->Poll_Button->setChecked(false);
}

Detached TForm1::PollOnce(quint64 generation)
{
    const QPointer<TForm1> alive(this);
    const OperationGate::Hold turn = co_await state_.Link.awaitOperation();
    // Stopped, disconnected or closed while waiting its turn: nothing is sent.
    if (!alive || !turn || generation != pollGeneration_) co_return;

    pollStarted_.start();
    pollExchangeRunning_ = true;
    WindowReport report(*this);
    const ReadResult<CurrentData> result = co_await ReadCurrentData(exchange(), report);
    pollExchangeRunning_ = false;
    if (result.ok()) {
        ShowCurrentData(*result.record);
        AddTrendPoint(QDateTime::currentDateTime(), *result.record);
    }
    if (generation != pollGeneration_) co_return;
    // A failed read has told the operator why; the poll ends with it.
    if (!result.ok()) {
        StopPoll();
        co_return;
    }
    // From the start of one poll to the start of the next; a slow reply is not waited for twice.
    pollTimer_->start(static_cast<int>(std::max<qint64>(0, pollPeriodMs() - pollStarted_.elapsed())));
}
