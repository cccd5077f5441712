#pragma once
// Bill stock as the tax-control dialogs use it: the open tax-control books of
// a department (its own, then those of each department that shares its books
// with it), the free numbers of a book, and the recording of a refund (the
// refunded bill and the negative invoice, both voided, with their lines).
#include "collection/printed_bills.h"
#include "common/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace taxcontrol {

// The bill a print hands back: batch, number and the 票据 row's ID
// ("入库单编号,票据编号,ID" as text).
struct IssuedBillRef
{
    QString 入库单编号;
    QString 票据编号;
    qint64 ID = 0;
    QString text() const { return 入库单编号 + u',' + 票据编号 + u',' + QString::number(ID); }
};

struct TaxBillBook
{
    QString 入库单编号;
    QString text;    // "入库单编号 票据类型"
};

struct FreeBill
{
    QString 票据编号;
    qint64 ID = 0;
};

// Open batches (neither written off nor returned) of types without a fixed
// amount (定额 0) marked 税控 = 1: the department's own by batch, then for
// each department sharing with it (in the order the settings were made) its
// batches by batch.
QList<TaxBillBook> LoadTaxBillBooks(const QString &department);

// Numbers of the batch neither issued nor voided, by number, but for those
// kept as printed and not recorded (spent on paper); a number kept by one of
// the rows `ownKept` (the caller's own print) is offered all the same.
QList<FreeBill> LoadFreeBills(const QString &batch, const QList<qint64> &ownKept = {});

// The batch number of a book item: its text before the first blank (the
// whole text when it has none).
QString BatchOfBookText(const QString &text);

// A bill of the stock as it stands now, by batch and number.
struct StockBillState
{
    qint64 id = 0;
    bool found = false, issued = false, voided = false;
    QString voidReason;
    bool free() const { return found && !issued && !voided; }
    // "没有作废", "已作废（<reason>）", "已开出", "不在票据库存中"
    QString text() const;
};
// Locked until the caller's transaction ends on PostgreSQL when `lock`.
StockBillState StockBillStateOf(const QString &batch, const QString &number, bool lock = false);

// The free bill of the stock that a number the program printed is: of
// `batch` when that book holds it free, else of the one other book among
// the department's tax-control books that does (none or several: nullopt).
std::optional<FreeBill> PrintedFreeBill(const QString &batch, const QString &number, const QString &department,
                                        QString *foundBatch);

struct RefundRecord
{
    // The refunded invoice: the bill the refund was opened for, by its key,
    // with its batch and number as loaded.
    QString batch, number;
    qint64 billId = 0;
    QString reason;
    Money amount;
    // The negative invoice printed for it.
    QString negativeBatch, negativeNumber;
    qint64 negativeBillId = 0;
    QDate today;
    QString operatorName;
    // Kept bills (printed, not recorded: the refunded invoice, the negative
    // one) settled as voided with the refund.
    QList<qint64> settlesPrinted;
};

// One transaction: voids the refunded bill (by its key, only while it is as
// the refund loaded it: that batch and number, neither issued nor voided)
// and the negative invoice's bill (it must still be free; it also gets its
// issue date), adds the refunded bill's line (its amount) and the negative
// invoice's line (the amount negated), and settles the kept bills. A kept
// bill settled here that names another number still free (the negative
// invoice the program printed, when another number is recorded as the
// negative one) has that number voided too ("打印错误"): it is on paper.
// Throws db::Error with a message for the cashier when a bill is missing,
// changed or taken; nothing stays.
void RecordRefund(const RefundRecord &r);

// Records, later, a refund whose negative invoice came out and was never
// recorded (the refund dialog was left): RecordRefund of the kept bill it
// refunds and of the negative invoice, by their keys, for the kept amount,
// settling both kept rows. Throws db::Error as RecordRefund.
void RecordKeptRefund(const collection::UnrecordedRefund &refund, const QString &user);
inline const QString kRefundRecordedLater = QStringLiteral("退票后补记");
// A refunded bill's line in 票据开票数据 keeps the reason followed by " 作废":
// the reason may take what that line leaves (RefundReasonLimit characters).
// RefundReasonProblem is empty when the reason fits and can be stored, else
// the message naming "退票原因"; asked before the tax-control program runs,
// so no negative invoice is printed for a refund that cannot be recorded.
int RefundReasonLimit();
QString RefundReasonProblem(const QString &reason);

} // namespace taxcontrol
