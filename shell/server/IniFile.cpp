#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {
constexpr int MaxValueBytes = 253;

QString sectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Cuts to at most `max` UTF-8 bytes without splitting a character.
QString cutBytes(const QString &s, int max)
{
    QByteArray b = s.toUtf8();
    if (b.size() <= max)
        return s;
    int n = max;
    while (n > 0 && (static_cast<unsigned char>(b[n]) & 0xC0) == 0x80)
        --n;
    return QString::fromUtf8(b.left(n));
}
}

RWIniFile &RWIniFile::shared()
{
    static RWIniFile instance;
    return instance;
}

QString RWIniFile::resolve(const QString &iniFile) const
{
    if (!iniFile.isEmpty())
        return iniFile;
    if (!m_fileName.isEmpty())
        return m_fileName;
    throw IniFileError(110, QStringLiteral("RWIniFile"), QStringLiteral("没有指定 .ini 文件！ "));
}

QString RWIniFile::ReadINI(const QString &section, const QString &key, const QString &def,
                           const QString &iniFile) const
{
    const QStringList lines = readLines(resolve(iniFile));
    bool inSection = false;
    for (const QString &line : lines) {
        const QString sec = sectionName(line);
        if (!sec.isNull()) {
            inSection = sec.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return cutBytes(line.mid(eq + 1).trimmed(), MaxValueBytes);
    }
    return cutBytes(def, MaxValueBytes);
}

QString RWIniFile::WriteINI(const QString &section, const QString &key, const QString &value,
                            const QString &iniFile) const
{
    const QString path = resolve(iniFile);
    QStringList lines = readLines(path);
    const QString entry = key + QLatin1Char('=') + value;
    int sectionStart = -1;
    int sectionEnd = lines.size();   // index after the last line of the section
    for (int i = 0; i < lines.size(); ++i) {
        const QString sec = sectionName(lines[i]);
        if (sec.isNull())
            continue;
        if (sectionStart >= 0) {
            sectionEnd = i;
            break;
        }
        if (sec.compare(section, Qt::CaseInsensitive) == 0)
            sectionStart = i;
    }
    bool done = false;
    if (sectionStart >= 0) {
        int lastEntry = sectionStart;
        for (int i = sectionStart + 1; i < sectionEnd; ++i) {
            const int eq = lines[i].indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            lastEntry = i;
            if (lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = entry;
                done = true;
                break;
            }
        }
        if (!done)
            lines.insert(lastEntry + 1, entry);
    } else {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("0");
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return f.commit() ? QStringLiteral("1") : QStringLiteral("0");
}
