// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreTexts.h"

#include "store/StoreSchema.h"

namespace {

QString WithDetail(const QString& text, const QString& detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

QString DriverPackage(const QString& driver)
{
    return driver == QStringLiteral("QPSQL") ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite");
}

QString KindAdjective(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return QStringLiteral("часового");
    case ArchiveKind::Daily:
        return QStringLiteral("суточного");
    case ArchiveKind::Monthly:
        return QStringLiteral("месячного");
    }
    return QStringLiteral("часового");
}

} // namespace

QString StoreErrorText(const StoreError& error)
{
    const QString& store = error.store;
    switch (error.problem) {
    case StoreProblem::None:
        return {};
    case StoreProblem::BadAddress:
        return WithDetail(QStringLiteral("Неверный адрес хранилища «%1»").arg(store), error.detail);
    case StoreProblem::PasswordInAddress:
        return QStringLiteral("Адрес хранилища «%1» содержит пароль: пароль в командной строке не принимается, "
                              "задайте его в PGPASSWORD или в ~/.pgpass")
            .arg(store);
    case StoreProblem::DriverMissing:
        return QStringLiteral("Хранилище «%1» недоступно: не установлен драйвер Qt SQL %2 (пакет %3)")
            .arg(store, error.detail, DriverPackage(error.detail));
    case StoreProblem::CannotOpen:
        return WithDetail(QStringLiteral("Не удалось открыть хранилище «%1»").arg(store), error.detail);
    case StoreProblem::NotAStore:
        return WithDetail(
            QStringLiteral("«%1» не является хранилищем данных приборов, ничего не изменено").arg(store), error.detail);
    case StoreProblem::Damaged:
        return WithDetail(QStringLiteral("Хранилище «%1» повреждено").arg(store), error.detail);
    case StoreProblem::NewerSchema:
        return QStringLiteral("Хранилище «%1» создано более новой версией программы (версия схемы %2, эта программа "
                              "знает версии до %3), ничего не изменено; обновите программу")
            .arg(store)
            .arg(error.foundVersion)
            .arg(StoreSchema::kCurrentVersion);
    case StoreProblem::ReadOnly:
        return WithDetail(QStringLiteral("Хранилище «%1» доступно только для чтения").arg(store), error.detail);
    case StoreProblem::AccessDenied:
        return WithDetail(QStringLiteral("Нет прав на запись в хранилище «%1»").arg(store), error.detail);
    case StoreProblem::WriteFailed:
        return WithDetail(QStringLiteral("Ошибка записи в хранилище «%1» (нет места на диске?), незаконченная запись "
                                         "отменена")
                              .arg(store),
            error.detail);
    case StoreProblem::Locked:
        return QStringLiteral("Хранилище «%1» занято другой программой: ожидание %2 с истекло")
            .arg(store)
            .arg(error.waitSeconds);
    case StoreProblem::CannotConnect:
        return WithDetail(QStringLiteral("Нет связи с сервером хранилища «%1»").arg(store), error.detail);
    case StoreProblem::ConnectionLost:
        return WithDetail(
            QStringLiteral("Связь с сервером хранилища «%1» потеряна, незаконченная запись отменена").arg(store),
            error.detail);
    case StoreProblem::UnknownMeter:
        return QStringLiteral("В хранилище «%1» нет прибора «%2»").arg(store, error.detail);
    case StoreProblem::NulInText:
        return QStringLiteral("Хранилище «%1»: текст с нулевым знаком не сохраняется").arg(store);
    case StoreProblem::Failed:
        return WithDetail(QStringLiteral("Ошибка хранилища «%1»").arg(store), error.detail);
    }
    return {};
}

QString ArchiveConflictText(ArchiveKind kind, const ArchiveRecordTime& time)
{
    return QStringLiteral("Запись %1 архива за %2 отличается от сохранённой ранее: оставлена сохранённая")
        .arg(KindAdjective(kind), time.isoText());
}

QString BadRecordText(ArchiveKind kind, const ArchiveRecord& record)
{
    return QStringLiteral("Запись %1 архива с невозможным временем %2 сохранена отдельно")
        .arg(KindAdjective(kind), RawRecordTimeText(record));
}
