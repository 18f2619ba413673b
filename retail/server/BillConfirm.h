#pragma once
// The transaction around a counter bill's confirm (sale or return): commit
// when the steps end Checked, else roll back and give the caller its number
// and new/edit mark back, so a number drawn here is drawn again next time.
#include "Connection.h"
#include "DbError.h"

#include <QString>

namespace BillConfirm {

// `steps()` runs inside the transaction and returns the road's Result.
template <class Result, class Header, class Steps>
Result inOwnTransaction(Connection &c, Header &h, Steps steps)
{
    using Outcome = decltype(Result::outcome);
    const QString givenNo = h.formNo;
    const int givenNewEdit = h.newEdit;
    Result r;
    try {
        Transaction t(c);
        r = steps();
        if (r.outcome == Outcome::Checked)
            t.commit();
    } catch (const DbError &e) {
        r.outcome = Outcome::Failed;
        r.error = e.text();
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
