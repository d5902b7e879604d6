// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StoreWindowTexts.h"

namespace StoreWindowTexts {

QString NoStoreChosen()
{
    return QStringLiteral("Хранилище не выбрано: «Файл» / «Хранилище…»");
}

QString Opening(const QString& store)
{
    return QStringLiteral("Открытие хранилища «%1»…").arg(store);
}

QString StoreShown(const QString& store)
{
    return QStringLiteral("Хранилище «%1»").arg(store);
}

QString ReadingMeters()
{
    return QStringLiteral("Чтение списка счётчиков…");
}

QString MetersShown(int meters, int late)
{
    return QStringLiteral("Счётчиков: %1, опаздывают: %2").arg(meters).arg(late);
}

QString CountingArchives(int meters, int late)
{
    // Built on MetersShown so both texts give the counts in the same words.
    return MetersShown(meters, late) + QStringLiteral("; подсчёт записей архивов…");
}

QString NoMeters()
{
    return QStringLiteral("В хранилище пока нет ни одного счётчика");
}

QString WindowTitle(const QString& store)
{
    // With no store chosen the title is the bare word, not a dash followed by nothing.
    return store.isEmpty() ? QStringLiteral("Хранилище") : QStringLiteral("Хранилище — %1").arg(store);
}

QString MeterCaption(const QString& name, int serialNumber)
{
    const QString serial = QStringLiteral("зав. номер %1").arg(serialNumber);
    // An empty name leaves the serial alone, as in "зав. номер 1237"; otherwise the name comes
    // first, as in "m3, зав. номер 1237".
    return name.isEmpty() ? serial : name + QStringLiteral(", ") + serial;
}

QString ReadingRecords()
{
    return QStringLiteral("Чтение записей…");
}

QString RecordsShown(int intervals)
{
    return QStringLiteral("Интервалов: %1").arg(intervals);
}

QString NoIntervals()
{
    return QStringLiteral("За период нет двух записей подряд");
}

QString PeriodReversed()
{
    return QStringLiteral("Начало периода позже его конца");
}

QString NeverRead()
{
    return QStringLiteral("Счётчик ни разу не прочитан: записей нет");
}

QString Exported(const QString& path)
{
    return QStringLiteral("Выгрузка сохранена в файл: %1").arg(path);
}

QString ExportFailed(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, reason);
}

QString StoreGone()
{
    return QStringLiteral("Хранилище закрыто, не дав ответа");
}

QString ExportDialogTitle()
{
    return QStringLiteral("Экспорт архива");
}

QString ReportFilter()
{
    return QStringLiteral("Отчёт (*.txt)");
}

QString CsvFilter()
{
    return QStringLiteral("Таблица CSV (*.csv)");
}

bool IsLate(const std::optional<qint64>& ageSeconds)
{
    // A meter with no age, never read, counts as late. At exactly kLateAfterSeconds (7200 s) a
    // meter is still in time, and at 7201 s it is late.
    return !ageSeconds || *ageSeconds > kLateAfterSeconds;
}

QString StateWord(const std::optional<qint64>& ageSeconds)
{
    // This is checked before IsLate, which also returns true for no age and would give
    // "опаздывает" instead.
    if (!ageSeconds) return QStringLiteral("не читался");
    return IsLate(ageSeconds) ? QStringLiteral("опаздывает") : QStringLiteral("в срок");
}

QString AgeText(qint64 seconds)
{
    if (seconds < 60) return QStringLiteral("%1 с").arg(seconds);
    if (seconds < 3600) return QStringLiteral("%1 мин").arg(seconds / 60);
    // Below 48 hours the age is shown in hours. For example, 11100 s gives 3 h and a remainder of
    // 300 s, so 5 min, padded to "3 ч 05 мин".
    if (seconds < 48 * 3600)
        return QStringLiteral("%1 ч %2 мин").arg(seconds / 3600).arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
    // From two days on the minutes are dropped: 172800 s gives "2 дн 0 ч".
    return QStringLiteral("%1 дн %2 ч").arg(seconds / 86400).arg(seconds % 86400 / 3600);
}

QString LocalTimeText(const QDateTime& instant)
{
    // Converted to local time before formatting, so an instant kept in another zone reads as the
    // computer's clock.
    return instant.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString RecordTimeText(const ArchiveRecordTime& time)
{
    // Built from the coarsest part up: the month is padded, as in month 6 giving "06.2024", and
    // monthly records stop there. Daily records get the day in front, and every other kind also
    // gets the hour.
    const QString month = QStringLiteral("%1.%2").arg(time.month, 2, 10, QLatin1Char('0')).arg(time.year);
    if (time.kind == ArchiveKind::Monthly) return month;
    const QString day = QStringLiteral("%1.").arg(time.day, 2, 10, QLatin1Char('0')) + month;
    if (time.kind == ArchiveKind::Daily) return day;
    return day + QStringLiteral(" %1:00").arg(time.hour, 2, 10, QLatin1Char('0'));
}

} // namespace StoreWindowTexts
