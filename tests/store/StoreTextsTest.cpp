// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreTexts.h"
#include "store/StoreSchema.h"

#include <gtest/gtest.h>

namespace {

StoreError Error(StoreProblem problem, const QString& detail = {})
{
    StoreError error;
    error.problem = problem;
    error.store = QStringLiteral("postgresql://reader@db:5432/meters");
    error.detail = detail;
    return error;
}

// Every refusal the operator can meet, with the store named in it.
TEST(StoreTextsTest, EachProblemHasItsTextNamingTheStore)
{
    StoreError newer = Error(StoreProblem::NewerSchema);
    newer.foundVersion = 7;
    StoreError locked = Error(StoreProblem::Locked);
    locked.waitSeconds = 10;
    const QString s = QStringLiteral("«postgresql://reader@db:5432/meters»");
    const std::pair<StoreError, QString> cases[] = {
        { Error(StoreProblem::BadAddress, QStringLiteral("не указан сервер")),
            QStringLiteral("Неверный адрес хранилища %1: не указан сервер").arg(s) },
        { Error(StoreProblem::PasswordInAddress),
            QStringLiteral(
                "Адрес хранилища %1 содержит пароль: пароль в командной строке не принимается, задайте его в "
                "PGPASSWORD или в ~/.pgpass")
                .arg(s) },
        { Error(StoreProblem::DriverMissing, QStringLiteral("QPSQL")),
            QStringLiteral("Хранилище %1 недоступно: не установлен драйвер Qt SQL QPSQL (пакет libqt6sql6-psql)")
                .arg(s) },
        { Error(StoreProblem::CannotOpen, QStringLiteral("нет такой папки")),
            QStringLiteral("Не удалось открыть хранилище %1: нет такой папки").arg(s) },
        { Error(StoreProblem::NotAStore),
            QStringLiteral("%1 не является хранилищем данных приборов, ничего не изменено").arg(s) },
        { Error(StoreProblem::Damaged, QStringLiteral("x")), QStringLiteral("Хранилище %1 повреждено: x").arg(s) },
        { newer,
            QStringLiteral("Хранилище %1 создано более новой версией программы (версия схемы 7, эта программа знает "
                           "версии до %2), ничего не изменено; обновите программу")
                .arg(s)
                .arg(StoreSchema::kCurrentVersion) },
        { Error(StoreProblem::ReadOnly), QStringLiteral("Хранилище %1 доступно только для чтения").arg(s) },
        { Error(StoreProblem::AccessDenied, QStringLiteral("permission denied for table meters")),
            QStringLiteral("Нет прав на запись в хранилище %1: permission denied for table meters").arg(s) },
        { Error(StoreProblem::WriteFailed, QStringLiteral("database or disk is full")),
            QStringLiteral(
                "Ошибка записи в хранилище %1 (нет места на диске?), незаконченная запись отменена: database "
                "or disk is full")
                .arg(s) },
        { locked, QStringLiteral("Хранилище %1 занято другой программой: ожидание 10 с истекло").arg(s) },
        { Error(StoreProblem::CannotConnect, QStringLiteral("Connection refused")),
            QStringLiteral("Нет связи с сервером хранилища %1: Connection refused").arg(s) },
        { Error(StoreProblem::ConnectionLost),
            QStringLiteral("Связь с сервером хранилища %1 потеряна, незаконченная запись отменена").arg(s) },
        { Error(StoreProblem::UnknownMeter, QStringLiteral("котельная")),
            QStringLiteral("В хранилище %1 нет прибора «котельная»").arg(s) },
        { Error(StoreProblem::NulInText),
            QStringLiteral("Хранилище %1: текст с нулевым знаком не сохраняется").arg(s) },
        { Error(StoreProblem::Failed, QStringLiteral("syntax error")),
            QStringLiteral("Ошибка хранилища %1: syntax error").arg(s) },
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(StoreErrorText(error), text);
    EXPECT_TRUE(StoreErrorText(StoreError {}).isEmpty());
}

TEST(StoreTextsTest, RecordsKeptApartAreNamedByTheirArchiveAndTime)
{
    ArchiveRecordTime time;
    time.kind = ArchiveKind::Hourly;
    time.year = 2024;
    time.month = 3;
    time.day = 5;
    time.hour = 14;
    EXPECT_EQ(ArchiveConflictText(ArchiveKind::Hourly, time),
        QStringLiteral(
            "Запись часового архива за 2024-03-05T14:00 отличается от сохранённой ранее: оставлена сохранённая"));
    ArchiveRecord record;
    record.Hour = 24;
    record.Day = 5;
    record.Month = 13;
    record.Year = 24;
    EXPECT_EQ(BadRecordText(ArchiveKind::Monthly, record),
        QStringLiteral("Запись месячного архива с невозможным временем 2024-13-05T24 сохранена отдельно"));
}

} // namespace
