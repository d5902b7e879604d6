// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocText.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

// Collects every match of `pattern` and keeps the text of `group`, in the order first found. A
// text that matches again is not added twice, so an option named in several places of a help text
// is listed once. UseUnicodePropertiesOption lets \w and \b cover Cyrillic letters as well as
// Latin.
QStringList Captures(const QString& text, const QString& pattern, int group = 0)
{
    QStringList found;
    const QRegularExpression expression(
        pattern, QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    for (auto match = expression.globalMatch(text); match.hasNext();) {
        const QString item = match.next().captured(group);
        if (!found.contains(item)) found << item;
    }
    return found;
}

// The lines of a --help section that starts with its title on a line of its own.
QStringList SectionLines(const QString& help, const QString& title)
{
    // The title must equal a whole line exactly. Lines are kept untrimmed, so callers can still
    // match on their indentation. A title that never appears gives an empty list.
    QStringList lines;
    bool inside = false;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line == title) {
            inside = true;
        } else if (inside) {
            // A blank or all-space line ends the section, and the loop stops there.
            if (line.trimmed().isEmpty()) break;
            lines << line;
        }
    }
    return lines;
}

// A request's arguments: blank-separated words, or quoted with "" for a quote inside.
QStringList MacroArguments(const QString& text)
{
    // For example, `\-\-tcp " ХОСТ" [: ПОРТ ]` gives `\-\-tcp`, ` ХОСТ`, `[:`, `ПОРТ` and `]`. The
    // leading blank inside the quotes survives.
    QStringList arguments;
    int i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == QLatin1Char(' '))
            ++i;
        if (i >= text.size()) break;
        QString word;
        if (text[i] == QLatin1Char('"')) {
            // A quote that is never closed takes the rest of the line as its word.
            for (++i; i < text.size(); ++i) {
                if (text[i] != QLatin1Char('"')) {
                    word += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    word += text[i++];
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            // A quote in the middle of an unquoted word stays part of that word.
            while (i < text.size() && text[i] != QLatin1Char(' '))
                word += text[i++];
        }
        arguments << word;
    }
    return arguments;
}

QString Unescape(const QString& text)
{
    static const QList<QPair<QString, QString>> kNamed
        = { { QStringLiteral("aq"), QStringLiteral("'") }, { QStringLiteral("dq"), QStringLiteral("\"") },
              { QStringLiteral("em"), QStringLiteral("—") }, { QStringLiteral("en"), QStringLiteral("–") },
              { QStringLiteral("lq"), QStringLiteral("“") }, { QStringLiteral("rq"), QStringLiteral("”") },
              { QStringLiteral("ti"), QStringLiteral("~") }, { QStringLiteral("ha"), QStringLiteral("^") } };
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        // A backslash at the very end of the text is kept as it is.
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        // From here `i` points at the character after the backslash. Each branch leaves `i` on the
        // last character the escape used, and the loop's ++i steps past it.
        const QChar next = text[++i];
        if (next == QLatin1Char('-')) {
            plain += QLatin1Char('-');
        } else if (next == QLatin1Char('e') || next == QLatin1Char('\\')) {
            plain += QLatin1Char('\\');
        } else if (next == QLatin1Char(' ')) {
            plain += QLatin1Char(' ');
        } else if (next == QLatin1Char('f')) { // a font change: \fB, \f(CW, \f[BI]
            // `\f(CW` moves three places, from 'f' onto 'W'. `\fB` moves one place, onto 'B'.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('('))
                i += 3;
            else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('['))
                i = text.indexOf(QLatin1Char(']'), i);
            else
                ++i;
            // `\f[` with no closing ']' makes indexOf return -1. The rest of the line is then
            // dropped.
            if (i < 0) break;
        } else if (next == QLatin1Char('(') && i + 2 < text.size()) {
            const QString name = text.mid(i + 1, 2);
            i += 2;
            for (const auto& [escape, character] : kNamed)
                if (escape == name) plain += character;
        }
        // \& \| \^ \c and the rest print nothing.
    }
    return plain;
}

} // namespace

ProgramRun RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the display variables makes the program start with no display, as it would under a
    // scheduler.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    ProgramRun run;
    // A program still running after 10 s is killed. The result then keeps exitCode -1 and empty
    // output.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash also reports -1. Only standard output is read; standard error is kept apart and
    // never read.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

QString SourceFile(const QString& path)
{
    // A missing or unreadable file gives an empty string. The tests assert on that.
    QFile file(QStringLiteral(MIRAT_SOURCE_ROOT "/") + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString ManPageText(const QString& roff)
{
    static const QStringList kWordsJoined = { QStringLiteral("BR"), QStringLiteral("BI"), QStringLiteral("IB"),
        QStringLiteral("IR"), QStringLiteral("RB"), QStringLiteral("RI") };
    static const QStringList kWordsSpaced = { QStringLiteral("B"), QStringLiteral("I"), QStringLiteral("SM"),
        QStringLiteral("SB"), QStringLiteral("SH"), QStringLiteral("SS"), QStringLiteral("IP") };
    QStringList shown;
    for (const QString& line : roff.split(QLatin1Char('\n'))) {
        // Both kinds of roff comment line are dropped whole, so options named only in comments
        // never reach the text.
        if (line.startsWith(QLatin1String(".\\\"")) || line.startsWith(QLatin1String("'\\\""))) continue;
        if (!line.startsWith(QLatin1Char('.'))) {
            shown << Unescape(line);
            continue;
        }
        // The request is the first blank-separated word without its dot. The arguments are
        // whatever follows the dot, the request name and one blank.
        const QString request = line.section(QLatin1Char(' '), 0, 0).mid(1);
        const QStringList arguments = MacroArguments(line.mid(request.size() + 1));
        // The alternating-font macros join their words with nothing between them: `.BI \-\-tcp "
        // ХОСТ"` gives `--tcp ХОСТ`. .B, .SH and the other spaced requests put one blank between
        // words.
        if (kWordsJoined.contains(request))
            shown << Unescape(arguments.join(QString()));
        else if (kWordsSpaced.contains(request))
            shown << Unescape(arguments.join(QLatin1Char(' ')));
        // The rest (.TH, .TP, .PP, .nf, .br, ...) only lay the page out.
    }
    // simplified() turns each run of blanks and line ends into a single space. The page's lines
    // therefore run together as one text.
    return shown.join(QLatin1Char(' ')).simplified();
}

QStringList LongOptions(const QString& help)
{
    // The lookbehind rejects a dash that follows a letter, a digit or another dash. This keeps the
    // middle of words such as "RS-485" out.
    return Captures(help, QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
}

QStringList ShortOptions(const QString& help)
{
    // One letter or '?' with no word character or dash on either side. "-h," matches; "K-1" and "1
    // - 2" do not.
    return Captures(help, QStringLiteral("(?<![\\w-])-[A-Za-z?](?![\\w-])"));
}

QStringList Commands(const QString& help)
{
    // Only lines indented by exactly two spaces that start with lowercase letters count. A "
    // --format" line fails because a dash is not a letter, and a deeper-indented line fails on its
    // extra spaces.
    return Captures(
        SectionLines(help, QStringLiteral("Команды:")).join(QLatin1Char('\n')), QStringLiteral("^  ([a-z]+)\\b"), 1);
}

QStringList TargetsForms(const QString& help)
{
    // Only a line whose sole word has the form name,tcp:…, name,rtu-tcp:… or name,serial:… counts.
    return Captures(help, QStringLiteral("^\\s+(\\S+,(?:tcp|rtu-tcp|serial):\\S*)\\s*$"), 1);
}

QStringList ExitCodeLines(const QString& help)
{
    QStringList lines;
    // simplified() drops indentation and column padding: "  130  остановлено" becomes "130
    // остановлено", the same spacing ManPageText gives the page.
    for (const QString& line : SectionLines(help, QStringLiteral("Коды завершения:")))
        lines << line.simplified();
    return lines;
}

QStringList ValueChoices(const QString& help)
{
    // Two or more words of letters, digits, underscores or dots, joined by '|', such as
    // "hourly|daily".
    return Captures(help, QStringLiteral("[\\w.]+(?:\\|[\\w.]+)+"));
}

bool NamesOption(const QString& text, const QString& option)
{
    // The option is escaped, so its dashes match literally. It must not touch a word character or
    // a dash on either side, so "--modem" is not found inside "--modem-guard-ms".
    const QRegularExpression alone(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(option)),
        QRegularExpression::UseUnicodePropertiesOption);
    return alone.match(text).hasMatch();
}
