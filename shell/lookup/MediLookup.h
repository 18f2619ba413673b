#pragma once
// The drug lookups of bill lines and drug fields. Texts are read in their
// NFKC form, so full-width digits and letters count as ASCII. A text whose
// first character (after trimming) is a digit is a code: drug code, in-store
// code or barcode; any other text is a help code. A blank text looks nothing
// up (false, no question). The candidates come from the
// store's lookup procedures and the user picks one in `frmSelHelpWord`.
// Database errors are not caught here: they reach the calling window's handler.
#include "Money.h"
#include "RowSet.h"

#include <QString>
#include <QStringList>
#include <functional>

class FlexGrid;

// True when the text counts as a code (first character after NFKC and
// trimming is 0-9).
bool IsMediCodeText(const QString &text);

// Looks a drug up in the stock rooms of a kind (0 retail, 1 wholesale,
// 2 storage, any other value every room) and lets the user pick a drug and
// batch. `stockId` is one room, or "allstockid" / empty for every room of
// the kind. True when a drug was chosen: `rs` then holds its record (one row:
// Class, MediID, MediName, Unit, Spec, SalePrice, ..., helpword2).
// Without candidates the user may be offered to add the drug; false then.
// `wholesalePrice`, when set, gives the wholesale price the picker shows for
// a drug (the price the caller's line will take).
bool SearchMedi(QString &text, RowSet &rs, const QString &stockId, int kind,
                const std::function<Money(const QString &mediId)> &wholesalePrice = {});

// The same over the gift stock; the chosen drug's record (its gift stock) is
// read for the room the user picked.
bool SearchZpMedi(QString &text, RowSet &rs, const QString &stockId);

// True (after telling the user) when another row of the grid than the
// current one already holds the same drug: mode 1 compares the first value,
// mode 2 the first two, mode 3 all three, each trimmed against the trimmed
// text of its column. Any other mode finds nothing.
bool FindSameMedi(int mode, FlexGrid *grid, const QString &value1, int col1, const QString &value2 = QString(),
                  int col2 = 0, const QString &value3 = QString(), int col3 = 0);

// Looks a drug up in the whole catalogue: a text beginning with a digit by
// code, anything else by help code; several candidates open the picker.
// True with `rs` holding the chosen drug's record (one row: Class, MediID,
// MediName, Unit, Spec, SalePrice, ..., IsBind, factoryName, basestock,
// helpword2). Nothing found: users who may open the drug catalogue are
// offered to add the drug; false. `stockId` and `oneRecord` are not read.
bool MediInfoTest(const QString &text, RowSet &rs, const QString &stockId = QString(), bool oneRecord = false);

// The priced units of a drug ("code-name", cheapest first) for a line's unit
// list.
QStringList MediUnitNames(const QString &mediId);

// The drug an order line's code names: looked up as MediInfoTest does; a
// bundle drug is refused with a message, and so is a drug another row of the
// grid holds already. True with `rs` holding the drug's record and `mediId`
// its trimmed code.
bool OrderLineMedi(const QString &text, FlexGrid *grid, int row, int colMedi, RowSet &rs, QString &mediId);
