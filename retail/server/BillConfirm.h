#pragma once
// The transaction around a counter bill's confirm (sale or return): commit
// when the steps end Checked, else roll back and give the caller its number
// and new/edit mark back, so a number drawn here is drawn again next time.
//
// A COMMIT that fails leaves the outcome unknown: the bill's number is looked
// up in its header table (`headerTable`, keyed by `headerKey`, with its
// checker) on the store opened again. Found checked, the bill is reported
// Checked; not found, Failed; when the store cannot tell, Failed with the
// text that tells the user to look the bill up before entering it again.
#include "Connection.h"
#include "DbError.h"

#include <QString>

namespace BillConfirm {

// `steps()` runs inside the transaction and returns the road's Result.
template <class Result, class Header, class Steps>
Result inOwnTransaction(Connection &c, Header &h, const QString &headerTable, const QString &headerKey, Steps steps)
{
    using Outcome = decltype(Result::outcome);
    const QString givenNo = h.formNo;
    const int givenNewEdit = h.newEdit;
    Result r;
    bool committing = false;
    try {
        Transaction t(c);
        r = steps();
        if (r.outcome == Outcome::Checked) {
            committing = true;
            t.commit();
        }
    } catch (const DbError &e) {
        // A commit the database refused was rolled back: a plain failure.
        if (committing && c.commitFailed()) {
            // The number was drawn here or given: either way only this bill
            // holds it. A held bill was there before: only its checker tells.
            const CommitOutcome found = c.settleFailedCommit(headerTable, headerKey, h.formNo,
                                                             QStringLiteral("TRIM(COALESCE(CheckerID, '')) <> ''"));
            if (found == CommitOutcome::Stored)
                return r;
            r.error = found == CommitOutcome::NotStored ? e.text() : Connection::unsettledCommitText(h.formNo);
        } else {
            r.error = e.text();
        }
        r.outcome = Outcome::Failed;
        r.dbErrors = e.dbErrors();
    }
    if (r.outcome != Outcome::Checked) {
        h.formNo = givenNo;
        h.newEdit = givenNewEdit;
        r.memberBooked = false;
    }
    return r;
}

} // namespace BillConfirm
