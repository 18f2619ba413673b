#pragma once
// Several files of the data folder put in place as one: an embedded store
// and its audit file restored together. The moves are first written to a
// plan beside them and only then carried out; a plan that a killed program
// left behind is carried out again before the store is next opened, so the
// store and its audit file are always both old or both new.
#include <QList>
#include <functional>
#include <QString>

namespace StoreSwap {
struct Step {
    enum Kind { Move, Drop };
    Kind kind = Move;
    // Move: `from` takes the name `to` (replacing it). Drop: `to` goes, but
    // only while it is still the file that `from` also names (the copy kept
    // of it), so a step carried out twice removes nothing else.
    QString from;
    QString to;
};

// The plan file of a store database: "<database>.restore-plan" in the data folder.
QString planFile(const QString &database);

// Writes the plan (durably), then carries it out and removes it. Names are
// plain file names in the data folder. False (with the reason) when it did
// not get through: `planned` then tells whether the plan was written (it
// stays, and the next opening of the store carries it out) or not (nothing
// was moved). `afterStep`, when given, is called once the plan is written
// and after each step (tests kill there).
bool run(const QString &database, const QList<Step> &steps, QString *error, bool *planned,
         const std::function<void(const QString &what)> &afterStep = {});

// Carries out a plan left behind for the store database, if any. Called
// before an embedded store is opened; never throws.
void finish(const QString &database);
}
