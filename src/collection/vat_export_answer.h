#pragma once
// A VAT export kept before its answer (a "已打印票据" hold naming its
// document, 导出单据号) and what its invoicing program answered. The answer
// is read once, at whichever desk reads it first, and stored on the hold
// under its lock (回写结果, 回写号码, who and when): a number printed is
// located among the free numbers of the department's books and named by key,
// so that it is recorded as the collection's bill or voided with the
// hold's settling, never left free for another payer. While the answer is
// not known the hold is settled by no answer about its paper: the next print
// or recording of its months reads the answer first (or asks the cashier to
// look it up in the invoicing program).
#include "collection/collection_holds.h"
#include "collection/printed_bills.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace collection {

// What 回写结果 holds once the answer is known.
namespace export_result {
inline QString issued() { return QStringLiteral("已开出"); }
inline QString notIssued() { return QStringLiteral("没有开出"); }
} // namespace export_result

// The answer (核实结果) a kept export is settled with when its invoicing
// program issued nothing for it.
inline QString ExportNotIssuedAnswer() { return QStringLiteral("开票软件没有开出"); }

// A kept VAT export whose answer is not known: it names its document and no
// number of the stock, and no answer was read.
bool ExportAnswerUnread(const Hold &h);

// What the kept export `mark` was handed over for, as stored with it
// (nullopt when there is no such export). One kept by an earlier version
// stored none of it (`stored` false): its collection date is the day it
// went (发生时间), and so is its bill's date.
std::optional<ExportSent> ExportSentOf(qint64 mark);

// Why the invoice printed for the export `document`, sent as `sent`, cannot
// be recorded now because its collection date lies in a closed period of
// `department` (what to do included), empty when it can. Recorded, its
// months are collected on that date, whatever day it is read.
QString ExportPeriodRefusal(const QString &document, const ExportSent &sent, const QString &department);

// What lies in the office's interface directories for a kept export now.
struct ExportFiles
{
    enum class State {
        Issued,       // its result file names the number printed
        Refused,      // its result file says nothing was issued
        Unreadable,   // a result file whose first line cannot be read
        Waiting,      // no answer; its import file still lies in the export directory
        NoAnswer,     // no answer; its import file was taken (or exported by hand)
        NoSettings,   // the office's directory file is missing
    };
    State state = State::NoAnswer;
    QString number;   // Issued: the number printed
    QString path;     // the result file, or the import file still waiting
};
// Reads the files of the kept export `mark` in the interface directories of
// the office of its registration (the office whose program it went to).
ExportFiles ReadExportFiles(const Hold &mark);

// What became of storing an answer.
struct ExportAnswerStored
{
    enum class Outcome {
        Stored,        // stored now (an issued number located when `batch` is set)
        ReadElsewhere, // its answer was read before (at another desk): `by`, `at`, `result`, `answered`
        Settled,       // the hold was settled or taken back meanwhile: `settled`
        OnItsWay,      // a cashier's answer refused: the desk that exported it still waits (`waiting`)
    };
    Outcome outcome = Outcome::Stored;
    QString batch, number;
    QString by, result, answered;
    QDateTime at;
    std::optional<PrintedBillSettled> settled;
    QString waiting;   // OnItsWay: OnItsWayText of the export
    QString advice;    // OnItsWay: OnItsWayAdvice when it was exported from this workstation earlier
    // ReadElsewhere, Settled, OnItsWay: what the cashier is told ("单据号 … 的开票结果已由 … 读取…").
    QString message(const QString &document) const;
};

// Stores the invoicing program's answer to the kept export `mark` once, in
// one transaction under the hold's lock: `result` issued() with the number
// printed, or notIssued() (the hold is then settled with
// ExportNotIssuedAnswer(), and holds its months no more). An issued number is
// located among the free numbers (kept as printed by no other hold) of the
// open books drawn by the department of the registration's office (its own
// first, then those shared with it, by batch): the hold then names that bill
// by key and tells it as "<batch> <number>"; a number not located is told,
// and the hold keeps its document. `byCashier`: the answer is what a cashier
// read in the invoicing program, not its answer file; it is refused
// (OnItsWay) while the export is on its way from the desk that exported it
// (that program may print it the next moment).
ExportAnswerStored StoreExportAnswer(qint64 mark, const QString &result, const QString &number, const QString &by,
                                     const QDateTime &when, bool byCashier = false);
// A kept export is on its way while the dialog that exported it is open
// (its file handed over, its answer awaited or being located): the dialog
// marks it so (KeepOnItsWay, printed_bills.h) before the file is handed
// over, renews it while it stays open and clears it when it closes. While on
// its way no other desk asks its cashier what the invoicing program shows
// for it, deletes its import file, resumes it or settles it as not issued.

// Where a number printed would be located for the kept export `mark`, by
// StoreExportAnswer's rule (read only): its batch, empty when not located.
QString LocateExportNumber(qint64 mark, const QString &number);
// The same rule for a department: the batch of the free bill (its ID in
// *billId), empty when none; a number kept by the hold `own` counts as free.
QString LocateFreeNumber(const QString &department, const QString &number, qint64 own = 0, qint64 *billId = nullptr);

// Before any answer about them, the kept exports over these months whose
// answer is not known (but `except`, one being resumed): each one's answer
// is read from the invoicing program's files and stored; where none can be
// read the cashier is asked what the invoicing program shows for its
// document ("已开出，输入号码", "没有开出", or 取消, the default). False
// when the cashier cancels or a typed number is not taken: nothing more is
// asked or written then.
bool ReadKeptExportAnswers(const QList<qint64> &months, qint64 except, QWidget *parent = nullptr);

} // namespace collection
