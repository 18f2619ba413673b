#pragma once
// The worker of the pharmacist windows: drives the reader, makes a feature
// of each captured finger and compares it with every pharmacist's templates.
//
// It shares nothing with its window but a few atomic flags (held by both
// through a shared pointer) and the reader (likewise shared, so the window
// can cancel a capture). Everything else it owns: its settings, its way of
// reading the pharmacists (over a connection of its own). It reaches the
// window only by queued signals, so a worker still busy after its window is
// gone touches nothing freed.
#include "AuditHandler.h"
#include "FingerprintLibs.h"
#include "FpReader.h"

#include <QImage>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

struct CompareFlags {
    std::atomic<int> run{1};     // cleared when the window goes: the worker ends
    std::atomic<int> request{1}; // a capture attempt is wanted
    std::atomic<bool> handled{false}; // the window has taken the match
};

// Reads every pharmacist in row order; 0 when the read failed (the records
// read so far were passed on). Runs on the worker's thread.
using ApothecaryReader = std::function<int(const ApothecaryCallback &)>;

struct CompareSetup {
    int waitSeconds = 10;
    std::shared_ptr<fpreader::FpReader> reader;
    FingerprintEntries entries;
    ApothecaryReader readApothecaries; // none: no pharmacist is read
    std::shared_ptr<CompareFlags> flags;
};

class FingerprintCompareThread : public QThread {
    Q_OBJECT
public:
    explicit FingerprintCompareThread(CompareSetup setup, QObject *parent = nullptr);

signals:
    void statusLine(const QString &text);
    // A capture attempt begins: nobody is identified, no picture shown.
    void attemptStarted();
    void fingerImage(const QImage &image);
    // The pharmacist the finger matched (name, identity card number and
    // enterprise code, as plain texts: each verification library holds its
    // own copy of this class, and no type of it is registered with Qt by
    // name); matched() follows a second later.
    void identified(const QString &name, const QString &idCard, const QString &entCode);
    void matched();
    void apothecaryReadFailed();

protected:
    void run() override;

private:
    // Sleeps, waking early when the window has gone; false then.
    bool pause(int ms) const;
    void attempt();
    bool running() const { return m_setup.flags->run.load() == 1; }

    CompareSetup m_setup;
};
