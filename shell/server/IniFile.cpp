/*
 * Reads and rewrites a settings file of sections and key=value lines, parsing it afresh on each
 * call. Lines are held as raw bytes with their line ends; they are decoded just to be compared or
 * to take a value out. A write changes or inserts single lines in memory and then replaces the
 * file as a whole. Reading and writing find their path through resolve(), and the write observer
 * is shared by all instances.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QList>
#include <QStringList>

namespace {
constexpr int MaxValueBytes = 253;

QString sectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    // A null string marks a line that is no section header; callers test it with isNull().
    return QString();
}

// One line of the file as stored: its bytes and its line end, so that a write
// gives back every line it does not change byte for byte (whatever its encoding).
struct RawLine {
    QByteArray bytes;
    QByteArray eol;
    QString text() const { return QString::fromUtf8(bytes); }
};

QList<RawLine> readLines(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened counts as empty: a read falls back to its default, and a write
    // starts from no lines.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    QList<RawLine> lines;
    qsizetype from = 0;
    while (from < all.size()) {
        qsizetype nl = all.indexOf('\n', from);
        RawLine l;
        if (nl < 0) {
            l.bytes = all.mid(from);
            from = all.size();
        } else {
            l.bytes = all.mid(from, nl - from);
            l.eol = "\n";
            from = nl + 1;
        }
        // The carriage return belongs to the line end: "a=1\r\n" is stored as "a=1" and "\r\n",
        // while a file with bare "\n" keeps that.
        if (l.bytes.endsWith('\r')) {
            l.bytes.chop(1);
            l.eol.prepend('\r');
        }
        lines << l;
    }
    return lines;
}

// Sets one key of a section in the lines of a file, adding the section at the
// end and the key after the section's last entry when they are missing.
void setKey(QList<RawLine> &lines, const QString &section, const QString &key, const QString &value)
{
    const QByteArray crlf("\r\n");
    const RawLine entry{(key + QLatin1Char('=') + value).toUtf8(), crlf};
    int sectionStart = -1;
    int sectionEnd = int(lines.size());   // index after the last line of the section
    for (int i = 0; i < lines.size(); ++i) {
        const QString sec = sectionName(lines[i].text());
        if (sec.isNull())
            continue;
        if (sectionStart >= 0) {
            sectionEnd = i;
            break;
        }
        if (sec.compare(section, Qt::CaseInsensitive) == 0)
            sectionStart = i;
    }
    auto insertAt = [&](int at, const RawLine &l) {
        // The last line of a file may have no line end; without this, "a=1" followed by "b=2"
        // would become "a=1b=2".
        if (at > 0 && lines[at - 1].eol.isEmpty())
            lines[at - 1].eol = crlf;
        lines.insert(at, l);
    };
    bool done = false;
    if (sectionStart >= 0) {
        // Starting at the header puts the first key of an empty section right below it. With the
        // header at index 3, entries at 4 and 5 and a blank line at 6, a new key goes in at 6,
        // ahead of the blank line.
        int lastEntry = sectionStart;
        for (int i = sectionStart + 1; i < sectionEnd; ++i) {
            const QString line = lines[i].text();
            const int eq = int(line.indexOf(QLatin1Char('=')));
            if (eq < 0)
                continue;
            lastEntry = i;
            if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                // The whole line is replaced, so the key takes the caller's spelling, but its
                // place and any existing line end stay.
                lines[i].bytes = entry.bytes;
                if (lines[i].eol.isEmpty())
                    lines[i].eol = crlf;
                done = true;
                break;
            }
        }
        if (!done)
            insertAt(lastEntry + 1, entry);
    } else {
        insertAt(int(lines.size()), RawLine{(QLatin1Char('[') + section + QLatin1Char(']')).toUtf8(), crlf});
        lines << entry;
    }
}

std::function<void(const QString &)> &writeObserver()
{
    static std::function<void(const QString &)> o;
    return o;
}

// Cuts to at most `max` UTF-8 bytes without splitting a character.
QString cutBytes(const QString &s, int max)
{
    QByteArray b = s.toUtf8();
    if (b.size() <= max)
        return s;
    // Steps back over UTF-8 continuation bytes until the cut falls on the start of a character.
    // With a limit of 253 and 85 characters of three bytes each, byte 253 is inside the last one,
    // so the cut moves to 252 and 84 characters remain.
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
    // A path given with the call takes precedence over the instance's file name.
    if (!iniFile.isEmpty())
        return iniFile;
    if (!m_fileName.isEmpty())
        return m_fileName;
    throw IniFileError(110, QStringLiteral("RWIniFile"), QStringLiteral("没有指定 .ini 文件！ "));
}

QString RWIniFile::ReadINI(const QString &section, const QString &key, const QString &def,
                           const QString &iniFile) const
{
    const QList<RawLine> lines = readLines(resolve(iniFile));
    bool inSection = false;
    for (const RawLine &raw : lines) {
        const QString line = raw.text();
        const QString sec = sectionName(line);
        if (!sec.isNull()) {
            // A section repeated further down is searched as well. setKey() writes to the first
            // one, which is also met first here.
            inSection = sec.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // The first "=" separates key and value, so a value may contain more of them: "a=b=c"
        // gives "b=c".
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
    return WriteINIKeys(section, {{key, value}}, iniFile);
}

void RWIniFile::setWriteObserver(std::function<void(const QString &)> observer)
{
    writeObserver() = std::move(observer);
}

QString RWIniFile::WriteINIKeys(const QString &section, const QList<QPair<QString, QString>> &values,
                                const QString &iniFile) const
{
    const QString path = resolve(iniFile);
    QList<RawLine> lines = readLines(path);
    // Each key sees the lines as the previous one left them, so for a key listed twice the last
    // value stays.
    for (const auto &[key, value] : values)
        setKey(lines, section, key, value);
    QByteArray out;
    for (const RawLine &l : lines)
        out += l.bytes + l.eol;
    // The new content replaces the old file at commit(); until then the old file stays as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("0");
    // The file can hold a database password: its owner alone may read it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(out);
    const bool ok = f.commit();
    // Runs after a failed commit() too, but not when the file could not be opened for writing.
    if (writeObserver())
        writeObserver()(path);
    return ok ? QStringLiteral("1") : QStringLiteral("0");
}
