// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MqttTexts.h"

namespace MqttTexts {

// Takes no argument, so the refused URL, which may hold a password, is never repeated back.
QString BadUrl()
{
    return QStringLiteral("ожидается mqtt://ХОСТ[:ПОРТ]/ПРЕФИКС или mqtts://ХОСТ[:ПОРТ]/ПРЕФИКС");
}

QString PasswordInUrl()
{
    return QStringLiteral("пароль в адресе не принимается (его видно в списке процессов); "
                          "укажите его в файле --mqtt-credentials");
}

QString UserInUrl()
{
    return QStringLiteral("имя пользователя в адресе не принимается; укажите его в файле --mqtt-credentials");
}

QString CredentialsUnreadable(const QString& path)
{
    // The path is filled into %1 with arg. The file's content never appears in this text or in any
    // other text here.
    return QStringLiteral("не удалось прочитать файл «%1»").arg(path);
}

QString CredentialsOpen(const QString& path)
{
    // The advice matches ReadMqttCredentials, which accepts only files with no group or other
    // permission bits, such as 0600.
    return QStringLiteral("файл «%1» доступен группе или другим пользователям; "
                          "разрешите его только владельцу (chmod 600)")
        .arg(path);
}

QString CredentialsMalformed(const QString& path)
{
    return QStringLiteral("в файле «%1» ожидается строка пользователь:пароль").arg(path);
}

QString CaUnreadable(const QString& path)
{
    return QStringLiteral("не удалось прочитать файл «%1»").arg(path);
}

QString Unreachable(const QString& why)
{
    // The caller's reason is placed after a fixed lead-in. Refused and ConnectionLost below follow
    // the same pattern with their own lead-in.
    return QStringLiteral("брокер недоступен: %1").arg(why);
}

QString Refused(const QString& why)
{
    return QStringLiteral("брокер отказал в подключении: %1").arg(why);
}

QString ConnectionLost(const QString& why)
{
    return QStringLiteral("соединение с брокером потеряно: %1").arg(why);
}

QString NotConnectedInTime(int milliseconds)
{
    // NotConnectedInTime(5000) puts 5000 at %1, ahead of the milliseconds unit.
    return QStringLiteral("брокер недоступен: нет ответа на подключение за %1 мс").arg(milliseconds);
}

QString NotAcknowledged(int unacknowledged, int milliseconds)
{
    // The chained arg calls fill %1 first and then %2: NotAcknowledged(3, 2000) puts the count 3
    // at %1 and 2000 ms at %2.
    return QStringLiteral("брокер не подтвердил %1 сообщ. за %2 мс").arg(unacknowledged).arg(milliseconds);
}

QString Line(const QString& problem)
{
    // Wraps any text above into one output line with the program and MQTT prefix and a trailing
    // newline, for example Line(Unreachable(why)).
    return QStringLiteral("mirat-read: MQTT: %1\n").arg(problem);
}

} // namespace MqttTexts
