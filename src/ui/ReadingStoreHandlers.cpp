// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "app/LinkName.h"
#include "instrument/InstrumentOperations.h"
#include "instrument/OperatorTexts.h"
#include "store/StoreLocation.h"
#include "store/StoreThread.h"
#include "store/StoreTurn.h"
#include "ui/MessageBox.h"
#include "ui/StoreChoiceDialog.h"
#include "ui/WindowReport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// The store of the window's readings: "Файл" / "Хранилище…", and each
// reading's run in it, written as mirat-read --db writes its own.

QString TForm1::ProposedStoreFile()
{
    // The per-user writable application data folder, which ChooseStore creates before the first
    // open of this file.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/mirat-modbus.sqlite");
}

void TForm1::StoreChoice1Click()
{
    // Only one dialog at a time: a visible one is brought forward instead of a second being
    // opened.
    if (storeChoice_ && storeChoice_->isVisible()) {
        storeChoice_->raise();
        storeChoice_->activateWindow();
        return;
    }
    // A hidden earlier dialog is deleted, and the new one starts from the saved location and the
    // proposed file.
    delete storeChoice_;
    storeChoice_ = new StoreChoiceDialog(ProgramSettings_.storeLocation, ProposedStoreFile(), this);
    // open() returns at once; the location is taken only when the operator accepts the dialog.
    connect(storeChoice_, &QDialog::accepted, this, [this] { StoreChosen(storeChoice_->location()); });
    storeChoice_->open();
}

Detached TForm1::StoreChosen(QString text)
{
    // Detached so the dialog's signal can start the store change without waiting for its result.
    co_await ChooseStore(std::move(text));
}

StoreChoiceDialog* TForm1::storeChoiceDialog() const
{
    return storeChoice_;
}

Task<bool> TForm1::ChooseStore(QString text)
{
    const QPointer<TForm1> alive(this);
    // No reading is halfway through the store being replaced.
    const OperationGate::Hold turn = co_await TakeTurn();
    if (!turn || Gone(alive)) co_return false;
    // Blank text means no store: the saved location is cleared and the current store is retired.
    text = text.trimmed();
    if (text.isEmpty()) {
        ProgramSettings_.storeLocation.clear();
        TakeStore(nullptr);
        setPanelText(1, QStringLiteral("Показания не сохраняются в хранилище"));
        co_return true;
    }
    const auto parsed = ParseStoreLocation(text);
    // A location that does not parse leaves the current store and the saved location as they were.
    if (const StoreError* refused = std::get_if<StoreError>(&parsed)) {
        ShowMessage(StoreErrorText(*refused));
        co_return false;
    }
    const StoreLocation& location = std::get<StoreLocation>(parsed);
    // The proposed file lies in the program's data folder, which a first run has not made yet.
    if (location.backend == StoreBackend::Sqlite
        && QFileInfo(location.filePath).absoluteFilePath() == QFileInfo(ProposedStoreFile()).absoluteFilePath())
        QDir().mkpath(QFileInfo(location.filePath).absolutePath());
    setPanelText(1, QStringLiteral("Открытие хранилища: ") + location.displayName());
    StoreOptions options;
    options.lockWait = storeLockWait_;
    // The open runs on the store's thread and the window may close meanwhile, so it is checked
    // again after.
    StoreThread::Opened opened = co_await StoreThread::Open(location, options);
    if (Gone(alive)) co_return false;
    if (const StoreError* failed = std::get_if<StoreError>(&opened)) {
        setPanelText(1, QString());
        ShowMessage(StoreErrorText(*failed));
        co_return false;
    }
    // The earlier store is retired by TakeStore; the location is saved only after a successful
    // open, so a failed choice is not remembered.
    TakeStore(std::shared_ptr<StoreThread>(std::move(std::get<std::unique_ptr<StoreThread>>(opened))));
    ProgramSettings_.storeLocation = text;
    setPanelText(1, QStringLiteral("Показания сохраняются в хранилище: ") + location.displayName());
    co_return true;
}

Detached TForm1::OpenStoreAtStart()
{
    const QString text = ProgramSettings_.storeLocation.trimmed();
    // No saved location means the program starts without a store.
    if (text.isEmpty()) co_return;
    const auto parsed = ParseStoreLocation(text);
    // Kept as chosen: the store may be back next time (a server down, a disk not mounted).
    if (const StoreError* refused = std::get_if<StoreError>(&parsed)) {
        ShowMessage(StoreErrorText(*refused));
        co_return;
    }
    const QPointer<TForm1> alive(this);
    StoreOptions options;
    options.lockWait = storeLockWait_;
    StoreThread::Opened opened = co_await StoreThread::Open(std::get<StoreLocation>(parsed), options);
    if (Gone(alive)) co_return;
    if (const StoreError* failed = std::get_if<StoreError>(&opened)) {
        ShowMessage(StoreErrorText(*failed));
        co_return;
    }
    // The operator chose another meanwhile.
    if (store_ || ProgramSettings_.storeLocation.trimmed() != text) {
        // A store opened too late is still closed on its thread rather than dropped.
        RetireStore(std::shared_ptr<StoreThread>(std::move(std::get<std::unique_ptr<StoreThread>>(opened))));
        co_return;
    }
    TakeStore(std::shared_ptr<StoreThread>(std::move(std::get<std::unique_ptr<StoreThread>>(opened))));
}

// Swaps in the new store, or none for nullptr, and re-enables the "new records" buttons to match.
void TForm1::TakeStore(std::shared_ptr<StoreThread> store)
{
    if (store_) RetireStore(std::move(store_));
    store_ = std::move(store);
    UpdateNewRecordsButtons();
}

Detached TForm1::RetireStore(std::shared_ptr<StoreThread> store)
{
    // Closed on its own thread after the work given it, then let go here at no wait.
    // This frame holds no reference: a frame whose answer never comes keeps no thread alive.
    StoreThread* closing = store.get();
    // retiringStores_ owns the store while it closes; it is found again by its address when
    // closing ends.
    retiringStores_.push_back(std::move(store));
    const QPointer<TForm1> alive(this);
    co_await closing->close();
    if (Gone(alive)) co_return;
    // Skipped when the window is gone, as the list went with it.
    std::erase_if(retiringStores_, [closing](const auto& retired) { return retired.get() == closing; });
}

std::unique_ptr<StoreTurn> TForm1::BeginStoreTurn(RunOperation operation, std::optional<ArchiveKind> archive)
{
    // With no store there is no turn; callers check for nullptr or test store_ first.
    if (!store_) return nullptr;
    StoreTurnStart start;
    start.operation = operation;
    start.archive = archive;
    const ConnectionSettingsData& settings = state_.ConnectionSettings;
    // A nonzero connection type names the link by IP and port, otherwise by the serial port name.
    start.link = settings.Type != 0 ? TcpLinkName(settings.IP_Addr, settings.EthernetPort)
                                    : SerialLinkName(state_.ComPortName);
    return std::make_unique<StoreTurn>(*store_, start);
}

Task<OperationOutcome> TForm1::IdentifyForStore(StoreTurn& turn)
{
    // Data already read in this connection gives the serial without an exchange; otherwise one
    // current-data read identifies the instrument, and its values are shown as well.
    if (ValuesReadThisConnection(ValueBox::Data)) {
        turn.identifyKnown(CurrentData_.SerialNumber, QDateTime::currentDateTimeUtc());
        co_return OperationOutcome {};
    }
    WindowReport report(*this);
    const ReadResult<CurrentData> read = co_await ReadCurrentData(exchange(), report);
    // A failed read is handed back so the caller ends the store turn with it.
    if (!read.ok()) co_return read.outcome;
    ShowCurrentData(*read.record);
    turn.identify(*read.record, QDateTime::currentDateTimeUtc());
    co_return OperationOutcome {};
}

TurnEnd TForm1::StoreTurnEnd(const OperationOutcome& outcome, int recordsRead)
{
    TurnEnd end;
    end.recordsRead = recordsRead;
    // A success carries only the record count; a failure picks its outcome and text below.
    if (outcome.ok()) return end;
    // The link closed under it: the operator disconnected or closed the window.
    if (outcome.exchangeError == ExchangeError::Interrupted) {
        end.outcome = RunOutcome::Stopped;
        end.outcomeText = QStringLiteral("прервано");
        return end;
    }
    end.outcome = RunOutcome::InstrumentFailed;
    // A problem in the instrument's reply is told in preference to the exchange error behind it.
    end.message = outcome.replyProblem != ReplyProblem::None
        ? ReplyProblemMessage(outcome.replyProblem, outcome.exceptionCode)
        : ExchangeErrorText(outcome.exchangeError);
    end.outcomeText = end.message;
    return end;
}

Task<bool> TForm1::EndStoreTurn(QPointer<TForm1> window, StoreTurn& turn, TurnEnd end, bool tell)
{
    const TurnEnd ended = co_await turn.finish(std::move(end));
    // Returns true only when the store failed; `tell` false keeps the message back, as a poll does
    // after its first failure.
    if (!ended.storeFailure) co_return false;
    if (tell && !Gone(window)) ShowMessage(StoreErrorText(*ended.storeFailure));
    co_return true;
}
