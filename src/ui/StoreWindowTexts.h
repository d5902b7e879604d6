// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "store/ArchiveRecordTime.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the store window tells the operator, made in one place.
namespace StoreWindowTexts {

// A meter not read successfully for longer than this is late.
inline constexpr qint64 kLateAfterSeconds = 2 * 3600;

QString NoStoreChosen(); // "Хранилище не выбрано: «Файл» / «Хранилище…»"
QString Opening(const QString& store); // "Открытие хранилища «meters.db»…"
QString StoreShown(const QString& store); // "Хранилище «meters.db»"
QString ReadingMeters(); // "Чтение списка счётчиков…"
QString MetersShown(int meters, int late); // "Счётчиков: 500, опаздывают: 12"
QString CountingArchives(int meters, int late); // the same, then "; подсчёт записей архивов…"
QString NoMeters(); // the store holds no meter yet
QString WindowTitle(const QString& store); // "Хранилище — meters.db", "Хранилище" when none

// Of the selected meter's period.
QString MeterCaption(const QString& name, int serialNumber); // "m3, зав. номер 1237"
QString ReadingRecords(); // "Чтение записей…"
QString RecordsShown(int intervals); // "Интервалов: 720"
QString NoIntervals(); // fewer than two records in the period
QString PeriodReversed(); // the first day after the last
QString NeverRead(); // a --targets name no reading reached: nothing stored
QString Exported(const QString& path); // "Выгрузка сохранена в файл: /home/op/1234.csv"
QString ExportFailed(const QString& path, const QString& reason);
QString StoreGone(); // the store was closed before it answered
QString ExportDialogTitle();
QString ReportFilter(); // "Отчёт (*.txt)"
QString CsvFilter(); // "Таблица CSV (*.csv)"

// A meter's state by the age of its last successful reading: a word, so that
// colour is never the only sign.
QString StateWord(const std::optional<qint64>& ageSeconds); // "в срок", "опаздывает", "не читался"
bool IsLate(const std::optional<qint64>& ageSeconds);
// "45 с", "12 мин", "3 ч 05 мин", "4 дн 2 ч".
QString AgeText(qint64 seconds);
// The computer's local time: "14.06.2024 13:45".
QString LocalTimeText(const QDateTime& instant);
// A record's own time: "14.06.2024 13:00", "14.06.2024", "06.2024".
QString RecordTimeText(const ArchiveRecordTime& time);

} // namespace StoreWindowTexts
