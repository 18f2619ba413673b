#pragma once
// Every message box, question and input box of the program goes through here.
// Tests install a scripted answerer and read back what was shown, so no test
// ever waits on a modal box.
#include <QString>
#include <QVector>
#include <functional>

class QWidget;

namespace Msg {
// Button sets and answers keep the program's traditional numbers.
// DefaultButton2, added to a button set, makes the second button the default
// (Enter answers it).
enum Buttons { OK = 0, OKCancel = 1, YesNoCancel = 3, YesNo = 4, DefaultButton2 = 256 };
enum Icon { NoIcon = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum Answer { AnsOK = 1, AnsCancel = 2, AnsYes = 6, AnsNo = 7 };

struct Request {
    enum Kind { Box, Input } kind = Box;
    QString text;
    QString title;
    int buttons = OK;      // the button set, without DefaultButton2
    int icon = NoIcon;
    QString defaultText;   // input boxes
    int defaultButton = 1; // 1 first button, 2 second
};

// Shows a message box and returns the answer (1 OK, 2 cancel, 6 yes, 7 no).
int box(const QString &text, int buttons, int icon, const QString &title);
// Shows an input box; an empty text when cancelled.
QString input(const QString &prompt, const QString &title, const QString &defaultText = QString());

// True while a database transaction is open on one of the program's
// connections. A box waits for the user, and its transaction's locks would keep
// every other counter waiting with it: callers end the transaction first.
// A request made inside one is logged as a fault; under a Script it is not
// shown but recorded in violations().
bool transactionOpen();

// How many boxes and input boxes were asked for so far: a key handler tells
// by it whether the step it ran spoke to the user.
int requestCount();

// Shorthands for the two common titles.
inline void info(const QString &text, const QString &title = QStringLiteral("提示")) { box(text, OK, Information, title); }
inline void error(const QString &text, const QString &title = QStringLiteral("错误")) { box(text, OK, Critical, title); }

// Scripted answers for tests: each request takes the next answer; a box with
// no answer left gets its default button, an input box an empty text.
class Script {
public:
    Script();
    ~Script();
    Script &answer(int a);
    Script &answerText(const QString &t);
    const QVector<Request> &shown() const { return m_shown; }
    // Requests made while a transaction was open: refused, not in shown(),
    // answered as a shown one would be.
    const QVector<Request> &violations() const { return m_violations; }
    QStringList texts() const;
    void clear() { m_shown.clear(); m_violations.clear(); }
    // Called for every request before it is answered (a test may act on the
    // window in between, for example).
    std::function<void(const Request &)> onShow;

private:
    friend int box(const QString &, int, int, const QString &);
    friend QString input(const QString &, const QString &, const QString &);
    friend bool recordRequest(const Request &r);
    QVector<int> m_answers;
    QVector<QString> m_texts;
    QVector<Request> m_shown;
    QVector<Request> m_violations;
    Script *m_previous = nullptr;
};
}
