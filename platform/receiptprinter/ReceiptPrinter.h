#pragma once
// The counter's roll printer. Raw tickets are written to the receipt port
// named by the station setting DKNAME, one line at a time as the printer's
// control prefix, the text in GBK and CR LF; the drawer and the cutter open
// the same port for one command each. The printer-driven tickets go to the
// default Qt printer (or to PDF files, for tests).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

class QPainter;
class QPrinter;

namespace ReceiptPrinter {

// The file a port name stands for: "LPT1" to "LPT3" (any case) are the
// parallel ports /dev/lp0 to /dev/lp2; anything else is a path, relative to
// the program folder when not absolute.
QString portPath(const QString &dkname);

// The bytes of one ticket line: 1C 21 00, the text in GBK, 0D 0A.
QByteArray lineBytes(const QString &text);
// The drawer kick-out and the full cut.
QByteArray drawerBytes();
QByteArray cutBytes();

// The receipt port. A printer that stops taking bytes must not freeze the
// counter: every send runs on a thread of its own and is given up after the
// port time limit; the window's thread waits no longer than that. A device is
// written as it is and a regular file is appended to, so no setting can
// empty a file; a parallel port that does not exist is not created.
//
// Bytes written to a Port are kept and sent as one job by close() (or when
// the object goes).
class Port {
public:
    explicit Port(const QString &dkname);
    ~Port();
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;
    // Keeps the bytes for the job; false once the port was closed.
    bool write(const QByteArray &bytes);
    // Sends the kept bytes; false (with the reason) when the port cannot be
    // opened, refuses the bytes or does not take them within the time limit.
    // A second close sends nothing and returns the first one's result.
    bool close(QString *error = nullptr);

private:
    QString m_dkname;
    QByteArray m_bytes;
    bool m_closed = false;
    bool m_ok = true;
    QString m_error;
};

// Opens the port, writes one command, closes it, within the port time limit;
// false (with the reason) when the port cannot be opened or written in time.
bool sendCommand(const QString &dkname, const QByteArray &bytes, QString *error = nullptr);

// The time one send may take, 5 seconds; tests shorten it.
int portTimeoutMs();
void setPortTimeoutMs(int ms);

// A document on the default Qt printer, measured in millimetres from the left
// edge 0, one text line below the other. It begins with its first line and
// is released to the printer by end().
class PrinterDoc {
public:
    PrinterDoc();
    ~PrinterDoc();
    // An empty family keeps the current one; points <= 0 keep the size.
    void setFont(const QString &family, int points);
    void line(const QString &text);   // an empty text is an empty line
    void end();

private:
    bool begin();
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    bool m_failed = false;
    double m_y = 0;
    QString m_family;
    int m_points = 0;
};

// Test hook: while set, every ended printer document is written as the next
// numbered PDF file ("1.pdf", "2.pdf", …) in this folder instead of going to
// the default printer. An empty folder switches back.
void setPdfFolder(const QString &folder);

}
