#pragma once
// `RWIniFile`: the workstation settings file "Velmora.Ini". Sections and keys
// are matched without regard to case, as the program has always expected;
// lines it does not touch are kept as they are.
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <stdexcept>

class IniFileError : public std::runtime_error {
public:
    IniFileError(int number, const QString &source, const QString &description)
        : std::runtime_error(description.toStdString()), number(number), source(source), description(description) {}
    int number;
    QString source;
    QString description;
};

class RWIniFile {
public:
    // The one shared instance of the program.
    static RWIniFile &shared();

    QString IniFileName() const { return m_fileName; }
    void setIniFileName(const QString &name) { m_fileName = name; }

    // Value of the key, the default when missing; at most 253 bytes of text.
    // Throws IniFileError 110 when neither `iniFile` nor `IniFileName` is set.
    QString ReadINI(const QString &section, const QString &key, const QString &def,
                    const QString &iniFile = QString()) const;
    // Writes the value; "1" on success, "0" on failure.
    QString WriteINI(const QString &section, const QString &key, const QString &value,
                     const QString &iniFile = QString()) const;
    // Writes several keys of one section, in order, with one rewrite of the
    // file; "1" on success, "0" on failure.
    QString WriteINIKeys(const QString &section, const QList<QPair<QString, QString>> &values,
                         const QString &iniFile = QString()) const;

    // Tests: called after each rewrite of a settings file, with its path.
    static void setWriteObserver(std::function<void(const QString &path)> observer);

private:
    QString resolve(const QString &iniFile) const;
    QString m_fileName;
};
