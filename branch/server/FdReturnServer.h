#pragma once
// Returns of received goods from a branch to the store that sent them. A
// return is a bill of the transfer tables (kind 25, "FD") that carries the
// number of the confirmation it returns against (`AcFormNo`); its lines come
// from the confirmation's lines and leave the branch location that holds
// them. What is still returnable of a confirmation line is its received
// quantity less what checked returns took (`MinTHQuan` in smallest units is
// the quantity of record; `THQuan`, `BaseTHQuan` and `MaxTHQuan` follow it).
//
// Procedures: Lsp_BrowFHForm, Hsp_BrowFDAcDetail, Lsp_GetDbDetailByFd,
// Lsp_GetDbDetailByFDMedid, Lsp_FHQuanByUnit, Lsp_LoadFhFormDetail.
// Commands: LoadFhForm, LoadFhFormDetail, SetFHQuanByUnit, SelFdAcDetailWithStock.
#include <QDateTime>
#include <QString>

class Connection;

namespace FdReturnServer {
void registerAll();

// The check's road for a return, inside the check's transaction once the
// return's header is stamped and locked: the confirmation's header and lines
// are locked (lines in key order), each line is bounded by what is still
// returnable of its confirmation line (smallest units) and taken from its
// branch location through the stock ledger (never below zero), and the
// returned quantity is added to the confirmation line at the three levels.
// Throws DbError, having booked nothing the caller's rollback would not undo,
// for a checker without the right to check returns (79, read from the
// checker's group as the check runs), a confirmation that is missing,
// unchecked or not this branch's from the target store, a line not on it or
// above what is returnable, or short stock.
constexpr int CheckRight = 79;
void bookReturn(Connection &c, const QString &formNo, const QString &acFormNo, const QString &fromFd,
                const QString &toFd, const QString &checkerId, const QDateTime &now);
}
