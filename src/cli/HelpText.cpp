// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/HelpText.h"

#include "cli/ExitCode.h"

namespace {

// Builds one row of the exit-code table from the ExitCode enum, so the printed number is the one
// ToProcessCode maps the code to and cannot drift from it.
QString ExitCodeLine(ExitCode code, const char* meaning)
{
    // The field width 3 right-aligns the number after two leading spaces: code 0 gives '    0  '
    // and then the meaning, the same indentation as the hand-written status table, and a two-digit
    // code would still fit as '   10  '. The meanings are UTF-8 Cyrillic literals, hence fromUtf8.
    // The first arg fills %1 and the second fills the remaining %2.
    return QStringLiteral("  %1  %2\n").arg(ToProcessCode(code), 3).arg(QString::fromUtf8(meaning));
}

} // namespace

// Assembled in three parts, printed in this order: one literal up to the exit-code heading, then
// the generated rows, then a literal status table. The defaults the literal states (port 502,
// --jobs 16, --warning 2h, --critical 6h, the timeouts) are only text, and nothing here ties them
// to the values the options actually use, so a changed default must be edited here too.
QString HelpText()
{
    // Descriptions are lined up with spaces, so every terminal shows the same columns. A new or
    // renamed option needs its padding and continuation lines adjusted by hand. By the --shard
    // text, 2/3 takes the meters numbered 1, 4, 7 and so on, counting from 0, since their
    // remainder by 3 is 2 - 1. The shards 1/N through N/N together cover each line once.
    QString text
        = QStringLiteral("Использование: mirat-read КОМАНДА СОЕДИНЕНИЕ [параметры]\n"
                         "Чтение расходомеров МИРАТ без окна: из сценария или планировщика.\n"
                         "\n"
                         "Команды:\n"
                         "  current                       текущие данные\n"
                         "  clock [--set-now]             часы прибора; --set-now ставит время компьютера,\n"
                         "                                читает часы и печатает расхождение в секундах\n"
                         "  comm                          параметры связи прибора\n"
                         "  config [--report]             конфигурация; --report пишет ZIMRA_Conf<номер>.txt\n"
                         "  archive hourly|daily|monthly [--count N]\n"
                         "                                архив и его отчёт ZIMRAarchH|D|M<номер>.txt;\n"
                         "                                без --count читается весь архив\n"
                         "  export --db ХРАНИЛИЩЕ [--meter НОМЕР|ИМЯ]... --archive hourly|daily|monthly\n"
                         "         --format report|csv|json [--from НАЧАЛО] [--to КОНЕЦ] [--out ФАЙЛ]\n"
                         "                                записи архива из хранилища: отчёт как у окна (один\n"
                         "                                прибор), CSV или JSON Lines; без --meter - все приборы;\n"
                         "                                НАЧАЛО и КОНЕЦ - ГГГГ-ММ-ДД (день целиком) или\n"
                         "                                ГГГГ-ММ-ДДTЧЧ:ММ[:СС] по часам прибора, с Z или +ЧЧ:ММ -\n"
                         "                                момент; интервал относится к периоду своего начала;\n"
                         "                                без --out - на стандартный вывод\n"
                         "  status --db ХРАНИЛИЩЕ [--warning ДЛИТ] [--critical ДЛИТ] [--json]\n"
                         "                                проверка для Nagios/Icinga: по хранилищу (только\n"
                         "                                чтение) - последнее успешное чтение каждого прибора,\n"
                         "                                его давность и пропуски записей в архивах; ДЛИТ - 90s,\n"
                         "                                30m, 2h, 1d; по умолчанию --warning 2h, --critical 6h;\n"
                         "                                прибор, ни разу не прочитанный, - CRITICAL\n"
                         "\n"
                         "Хранилище:\n"
                         "  --db ФАЙЛ|sqlite:ФАЙЛ|postgresql://[пользователь@]хост[:порт]/база[?ключ=значение]\n"
                         "       или ключи libpq: \"host=/var/run/postgresql dbname=meters\"\n"
                         "                                сохранять прочитанное (SQLite или PostgreSQL); архив\n"
                         "                                читается от новых записей до уже сохранённой, отчёт\n"
                         "                                архива пишется только с --report. Пароль PostgreSQL -\n"
                         "                                в PGPASSWORD или ~/.pgpass, не в адресе\n"
                         "  --full                        с --db: прочитать весь архив заново\n"
                         "  --report                      с --db: записать и отчёт архива (о прочитанных\n"
                         "                                записях и сохранённой перед ними)\n"
                         "\n"
                         "Соединение:\n"
                         "  --tcp ХОСТ[:ПОРТ]             Modbus TCP (порт по умолчанию 502)\n"
                         "    --unit N                    идентификатор устройства (unit id), 0..255; 255 -\n"
                         "                                сам прибор, иначе адрес прибора за шлюзом\n"
                         "  --rtu-tcp ХОСТ:ПОРТ           кадры RTU через TCP (преобразователь RS-485 - Ethernet);\n"
                         "                                берёт --address и --delay\n"
                         "  --serial УСТРОЙСТВО           последовательный порт (/dev/ttyUSB0, COM3)\n"
                         "    --baud СКОРОСТЬ             скорость, бит/с\n"
                         "    --data-bits 5|6|7|8         биты данных\n"
                         "    --parity none|odd|even|mark|space\n"
                         "    --stop-bits 1|1.5|2         стоповые биты\n"
                         "    --address N                 сетевой адрес прибора, 1..255\n"
                         "    --delay МС                  пауза перед каждым запросом архива\n"
                         "  --modem НОМЕР                 дозвон через модем на порту; в конце связь разрывается\n"
                         "  --settings ФАЙЛ               параметры из файла Mirat_modbus.ini (параметры\n"
                         "                                командной строки имеют приоритет; порт - через --serial)\n"
                         "  --targets ФАЙЛ                несколько приборов, по одному в строке:\n"
                         "                                  имя,tcp:ХОСТ[:ПОРТ][@UNIT]\n"
                         "                                  имя,rtu-tcp:ХОСТ:ПОРТ[,адрес]\n"
                         "                                  имя,serial:УСТРОЙСТВО[,скорость[,адрес]][,modem:НОМЕР]\n"
                         "                                и в конце строки ключ=значение: tz=Europe/Moscow;\n"
                         "                                строки с # и пустые пропускаются\n"
                         "  --tz ПОЯС                     часовой пояс часов приборов (Europe/Moscow, UTC);\n"
                         "                                tz= строки --targets важнее, без обоих - пояс компьютера\n"
                         "  --timeout МС                  сколько ждать ответа прибора (по умолчанию как в окне:\n"
                         "                                TCP 3000 мс, линия 2000 мс + 200 мс на байт)\n"
                         "  --modem-guard-ms МС           тишина до и после +++ при разъединении модема\n"
                         "                                (по умолчанию 1000 мс, как регистр S12 модема)\n"
                         "  --dial-timeout МС             сколько ждать ответа модема на набор номера\n"
                         "                                (по умолчанию 60000 мс)\n"
                         "\n"
                         "Опрос нескольких приборов (с --targets):\n"
                         "  --jobs N                      сколько приборов читать одновременно (по умолчанию 16;\n"
                         "                                1 - по очереди); приборы на одном последовательном\n"
                         "                                порту всегда читаются по очереди\n"
                         "  --shard K/N                   только часть K из N: приборы, чей номер в файле\n"
                         "                                (считая с 0) при делении на N даёт остаток K-1\n"
                         "\n"
                         "Вывод:\n"
                         "  --out ПАПКА                   куда писать отчёты (по умолчанию текущая папка;\n"
                         "                                с --targets - в ПАПКА/<имя прибора>/)\n"
                         "  --json                        JSON Lines: по объекту на прибор по мере опроса,\n"
                         "                                с --targets в конце итоговый объект\n"
                         "  --json-records                с archive: и каждая прочитанная запись строкой JSON\n"
                         "                                (без --db; с --db записи - в хранилище)\n"
                         "  --quiet                       без хода чтения архива на stderr\n"
                         "  --trace                       каждый кадр обмена, с расшифровкой, на stderr\n"
                         "  --trace-file ФАЙЛ             то же в конец файла ФАЙЛ (UTF-8)\n"
                         "  --metrics ФАЙЛ                в конце опроса (и прерванного) - метрики Prometheus\n"
                         "                                для textfile collector node_exporter: файл\n"
                         "                                пишется рядом и переименовывается\n"
                         "  --help                        эта справка\n"
                         "  --version                     версия программы\n"
                         "\n"
                         "Коды завершения:\n");
    // Rows print in the order of these calls, whatever numbers the codes have. An ExitCode value
    // with no call here is not mentioned by --help.
    text += ExitCodeLine(ExitCode::AllRead, "всё прочитано");
    text += ExitCodeLine(ExitCode::Usage, "ошибка в командной строке");
    text += ExitCodeLine(ExitCode::NotConnected, "не удалось установить соединение");
    text += ExitCodeLine(ExitCode::InstrumentFailed, "прибор не ответил или ответил неверно (сообщение - на stderr)");
    text += ExitCodeLine(ExitCode::WriteFailed, "не удалось записать файл или хранилище");
    // Only --targets runs can end this way: some meters were read and others were not, as opposed
    // to the single-meter failures above.
    text += ExitCodeLine(ExitCode::SomeMetersFailed, "часть приборов из --targets не прочитана");
    text += ExitCodeLine(ExitCode::Stopped, "остановлено по Ctrl-C");
    // The status command follows the monitoring-plugin convention 0 OK, 1 WARNING, 2 CRITICAL, 3
    // UNKNOWN instead of the table above, so the same number can mean something else there. These
    // rows are literal because that convention fixes them, not ExitCode. Their four leading spaces
    // match what ExitCodeLine gives a one-digit code.
    text += QStringLiteral("Коды завершения status (как у модулей Nagios):\n"
                           "    0  OK: все приборы прочитаны не раньше --warning\n"
                           "    1  WARNING: последнее чтение прибора старше --warning\n"
                           "    2  CRITICAL: старше --critical или прибор ни разу не прочитан\n"
                           "    3  UNKNOWN: хранилище не читается или пусто, ошибка в командной строке\n");
    // A fresh string is built on each call; nothing is kept between calls.
    return text;
}
