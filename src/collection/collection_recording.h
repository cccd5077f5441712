#pragma once
// Recording a collection: the bill row filled in, its printed lines and the
// ledger write-back, stored together in one transaction or not at all. The
// bill number is taken only while it is still free (neither issued nor
// void) at the moment of writing; the ledger rows only while unpaid. Plain
// functions over plain structs, so that the cashier's window, the
// settlement steps and worker threads record the same way.
#include "collection/ledger_writeback.h"
#include "collection/printed_bills.h"
#include "common/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace collection {

// The text a bill-printing dialog returns: batch, number and the bill's ID
// joined by ","; an empty batch means nothing was printed.
struct IssuedBillRef
{
    QString 入库单编号;
    QString 票据编号;
    qint64 ID = 0;
    bool empty() const { return 入库单编号.isEmpty(); }
    QString text() const;
    static IssuedBillRef parse(const QString &text);
};

// One printed line of the bill (票据开票数据).
struct BillLineRecord
{
    QString 项目, 摘要, 单位;
    int 数量 = 0;
    Money 单价, 金额, 税率, 税额;
    qint64 不含税单价Micros = 0;   // six decimals
    Money 不含税金额;
    QString 科目代号, 收费项目代号, 应税科目;
    bool 非日常 = false;
};

// What the bill row receives when it is issued.
struct BillIssue
{
    IssuedBillRef bill;
    QString 开票部门编号, 管理处;
    qint64 DJ_ID = 0;
    QDate 开票日期;
    QString 付款人, 税号, 地址, 账号, 备注, 开票人;
    Money 金额, 税额;
    bool 预开 = false;              // receipt columns stay as they were
    QDate 收款日期;
    QString 收款人, 收款方式;
    // Recorded without being printed (无需打印票据 = 1); a printed bill
    // keeps the column as it was.
    bool recordedWithoutPrinting = false;
    // Printed bills carry the amounts without tax on their lines.
    bool printed = false;
};

// The money of a bill issued in advance (预开) received: the bill's receipt
// columns are filled and it is no longer in advance. The bill is named by
// its row, book and number, with the amount it was issued for.
struct AdvanceReceipt
{
    qint64 billId = 0;
    QString 入库单编号, 票据编号;
    Money 金额;
    QDate 收款日期;
    QString 收款人, 收款方式;
};

struct CollectionRecording
{
    std::optional<BillIssue> issue;   // none: the ledger only ("不记录票据信息")
    // The collection is recorded under a bill issued in advance (no new
    // bill: `issue` and `lines` are not used then).
    std::optional<AdvanceReceipt> advanceReceipt;
    QList<BillLineRecord> lines;      // lines without an item name are left out
    QList<Statement> ledger;          // from 处理WYZJ数据
    // The bills out over these months that this recording settles: kept
    // bills (the cashier chose to issue another, or this is the kept bill
    // itself) with their answers, a VAT export stored before it was handed
    // to the invoicing program (whose bill this is), bills issued in advance
    // that another bill (or none) now collects. Settled first, in the same
    // transaction, so a recording refused leaves them as they were. The
    // write-back refuses a month held by a kept bill or carrying a bill
    // issued in advance that the recording does not settle.
    BillsOutSettled settles;
    // The window's checks trusted what they read before the cashier was
    // last asked: nothing stood over the months then (NothingStandsOver, for
    // this department and collection date). The months' lock reads it again
    // in the same statement; when something stands now, StandsOverNow is
    // thrown before anything is written, and the checks run again.
    std::optional<CollectionDay> nothingOverAsRead;
};

// Something stands over the months now that did not when the window's
// checks read them, before the cashier was last asked: nothing of the
// recording was written.
class StandsOverNow : public std::runtime_error
{
public:
    StandsOverNow() : std::runtime_error("something stands over the months now") {}
};

// The bill number was issued or voided by someone else since it was listed.
class BillNumberTaken : public std::runtime_error
{
public:
    BillNumberTaken(QString book, QString number);
    QString book, number;
};

// The bill issued in advance was collected, voided or changed by someone
// else since it was listed, or covers months other than those recorded.
class AdvanceBillChanged : public BillNumberTaken
{
public:
    using BillNumberTaken::BillNumberTaken;
};

// Stores the collection in one transaction: first the bills out it settles
// (kept bills, then bills issued in advance voided), the bill row (only
// while free), its lines, then the ledger rows (only while unpaid). Under a
// bill issued in advance: the bill's receipt (only while it is still in
// advance, not void and of the amount shown), then the ledger rows, and no
// month of the bill may be left unpaid. Throws PrintedBillSettled,
// BillNumberTaken (AdvanceBillChanged), ReceivableChanged or db::Error;
// nothing stays then. A recording without ledger rows is a caller's fault
// (std::invalid_argument): no bill is issued for no months.
void RecordCollection(const CollectionRecording &r);

// The write-back tried as the recording would run it, after settling what
// `settles` settles, all undone (see TryWriteBack): throws as
// RecordCollection would for the months. Call it outside a transaction.
void TryWriteBack(const QList<Statement> &statements, const BillsOutSettled &settles);

// Records a printed bill and what it covers; the settlement steps call it
// for their paper bill as fee collection does.
inline void 票据最终处理(const CollectionRecording &r) { RecordCollection(r); }

// What the cashier is told when a printed bill could not be recorded: the
// reason, the bill by batch and number, and that it is to be voided.
QString PrintedButNotRecordedMessage(const IssuedBillRef &bill, const QString &reason);

// A printed bill's recording whose commit never answered (the connection
// lost as it went) is read back: true when it stands (every month of its
// ledger collected on that bill), false when nothing of it does. Empty when
// that cannot be told (no bill named, or part of it, or the database cannot
// be read now).
std::optional<bool> PrintedRecordingStands(const CollectionRecording &r);

// Voids skipped bill numbers (作废原因 "打印错误"); only numbers still free
// are voided, and not one kept as printed and not recorded (settle that
// kept bill first when it is the one to void). Returns how many were;
// `voided` (when given) receives their IDs.
int VoidBillNumbers(const QList<qint64> &ids, const QString &userId, QList<qint64> *voided = nullptr);

} // namespace collection
