#pragma once
// Bill stock as the tax-control dialogs use it: the open tax-control books of
// a department (its own, then those of each department that shares its books
// with it), the free numbers of a book, and the recording of a refund (the
// refunded bill and the negative invoice, both voided, with their lines).
#include "collection/printed_bills.h"
#include "common/db.h"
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
    // The negative invoice's own kept row (0: none): settled meanwhile, the
    // refund was recorded or answered at another desk.
    qint64 negativeKept = 0;
};

// The refund was recorded (or its negative invoice answered) at another
// desk meanwhile: nothing was written.
class RefundSettledElsewhere : public db::Error
{
public:
    using db::Error::Error;
};

// One transaction: voids the negative invoice's bill (it must still be
// free; it also gets its issue date) with its line (the amount negated), and
// the refunded bill as 退票红冲 with its line (its amount) while it is still
// unused in the stock (by its key: that batch and number); and settles the
// kept bills. A refunded bill voided, issued or not named meanwhile (its
// kept row answered another way at another desk) is left as it is: the
// negative invoice is on paper and is recorded all the same, and the
// returned note says what became of the refunded bill (empty when it was
// voided here). A kept bill settled here that names another number still
// free (the negative invoice the program printed, when another number is
// recorded as the negative one) has that number voided too ("打印错误"): it
// is on paper. Throws RefundSettledElsewhere when the negative invoice's
// kept row was settled meanwhile, db::Error with a message for the cashier
// when the negative number is taken; nothing stays.
QString RecordRefund(const RefundRecord &r);

// Records, later, a refund whose negative invoice came out and was never
// recorded (the refund dialog was left, the program ended mid-run):
// RecordRefund of the kept bill it refunds (whatever became of it) and of the
// negative invoice, by their keys or by the number the cashier read from the
// program (`refund.negativeNumber`, located as PrintedFreeBill locates it),
// for the kept amount, settling both kept rows. Returns RecordRefund's note;
// throws db::Error as RecordRefund, or when the number read is not free.
QString RecordKeptRefund(const collection::UnrecordedRefund &refund, const QString &user);
inline const QString kRefundRecordedLater = QStringLiteral("退票后补记");
// A refunded bill's line in 票据开票数据 keeps the reason followed by " 作废":
// the reason may take what that line leaves (RefundReasonLimit characters).
// RefundReasonProblem is empty when the reason fits and can be stored, else
// the message naming "退票原因"; asked before the tax-control program runs,
// so no negative invoice is printed for a refund that cannot be recorded.
int RefundReasonLimit();
QString RefundReasonProblem(const QString &reason);

} // namespace taxcontrol
