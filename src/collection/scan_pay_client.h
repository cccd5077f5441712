#pragma once
// Scan-to-pay: the form sent to the service, the strict reading of its reply
// (result code and payment fields), and the recording of a payment (the
// transaction row and the order numbers on the ticked receivables, in one
// transaction).
#include "collection/collection_types.h"
#include "common/http_post.h"
#include "common/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace collection {

enum class Wallet { None, WeChat, Alipay };
// "微信" anywhere in the payment method is WeChat, else "支付宝" Alipay.
Wallet WalletOf(const QString &paymentMethod);
QString WalletWord(Wallet w);   // "微信", "支付宝"

// type (1 WeChat, 2 Alipay), money, txm, glc, spxq in this order.
FormFields ScanPayFields(Wallet wallet, const QString &amount, const QString &code, const QString &officeCode);

enum class ScanPayCode { Success, Failure, CodeRefused, Other };

struct ScanPayResult
{
    QString shddh, jysj, jyddh, openid, ZFRBS;
    std::optional<Money> ssje;   // nullopt when absent or no amount
};

struct ScanPayReply
{
    ScanPayCode code = ScanPayCode::Other;
    QString codeText;
    QString cleaned;        // the reply as kept for the record
    ScanPayResult result;   // filled for a success
};

// Reads the reply: a JSON object {"code":..,"content":{..}} or the older
// text form ("key":"value" pairs). The code is compared exactly ("100",
// "102", "103"); amounts may be strings or numbers. nullopt: unreadable.
std::optional<ScanPayReply> ParseScanPayReply(const QString &reply);

struct ScanPayRecord
{
    ScanPayResult result;
    QString officeCode;
    Wallet wallet = Wallet::None;
    qint64 DJ_ID = 0;
    // The ticked rows as the cashier was shown them (ZJ_ID, month, item and
    // amount): the payment was taken for exactly these.
    QList<ReceivableRow> receivables;
    // The attempt stored before the request was sent (待核实事项), settled
    // in the same transaction as the payment it became (its numbers, and
    // the collection date it keeps); 0 when none.
    qint64 attempt = 0;
    // Who took the payment and when (an overcharge is kept under them).
    QString user;
    QDateTime when;
};

// Inserts the 微信交易记录 row and stamps the receivables' order numbers, in
// one transaction (settling the stored attempt in it, which then names the
// payment by its numbers; one settled at another desk meanwhile keeps the
// answer given there and is given the numbers all the same). Only a receivable
// still unpaid, of the registration, as it was listed (month, item and
// amount), carrying no scan order and held by no request of unknown outcome
// is stamped: one collected, stamped with another payment, discounted or held
// meanwhile keeps what it has. Returns how many were stamped.
int RecordScanPayment(const ScanPayRecord &record);

// A recording of `record` whose commit never answered (the connection lost
// as it committed), read back: true when its payment stands (its 微信交易记录
// row recorded for the registration, and with it everything the recording
// wrote), `stamped` then receiving how many of its months carry it; false
// when it was not recorded; empty when that cannot be read now.
std::optional<bool> ScanPaymentStands(const ScanPayRecord &record, int *stamped = nullptr);

struct ScanOrder
{
    QString 交易单号, 商户订单号;
};
// The payment already stamped on one of these receivables and not yet
// confirmed by a collection, if any.
std::optional<ScanOrder> PendingScanOrder(const QList<qint64> &receivables);

// A payment recorded for a registration and not yet confirmed: the
// receivables it stamped that are still open, the amount paid and the
// channel word ("微信", "支付宝") of its 微信交易记录 row, and what of it
// was kept as an overcharge to pay back. nullopt when the row is missing or
// nothing it paid is open.
struct UnconfirmedScanPayment
{
    ScanOrder order;
    QList<qint64> receivables;
    Money amount;
    // What the months it stamped did not cover (their months collected at
    // another desk before the payment came): its 扫码多收 holds, open or
    // recorded paid back. The rest, amount - overcharge, is what its months
    // are confirmed for.
    Money overcharge;
    QString channel;
    // The collection date it was sent with, kept by the attempt that names
    // it (paid at once, or found paid later): its confirmation records that
    // date. Invalid for a payment whose attempt an earlier version did not
    // keep.
    QDate collectionDate;
};
std::optional<UnconfirmedScanPayment> LoadUnconfirmedScanPayment(qint64 DJ_ID, const ScanOrder &order);

// A scan whose outcome was not known, found paid by the cashier on the
// payment platform or the merchant's statement: the numbers and the amount
// as the statement shows them.
struct FoundScanPayment
{
    qint64 hold = 0;              // the stored attempt (待核实事项.ID)
    QString 交易单号, 商户订单号;
    Money amount;
    Wallet wallet = Wallet::None;
    QString officeCode;
    QString user;                 // who found it (核实人)
    QDateTime when;               // 核实时间
};
struct FoundScanRecorded
{
    QString refusal;              // empty: recorded
    QList<qint64> receivables;    // the months stamped (ZJ_ID)
    qint64 DJ_ID = 0;
};

// The day a scan found paid is collected on: the collection date it was
// sent with, else (stored before that was kept) the day it was sent.
QDate FoundScanDate(qint64 hold);
// Records it as a paid scan would have been, in one transaction: the
// attempt is settled (who, when, the answer), the payment written into
// 微信交易记录 and its order numbers stamped on the attempt's months.
// Refused, with nothing written, when the attempt was settled meanwhile or
// is not a scan, when a number is missing or already recorded for a
// payment, when the amount is not the attempt's, or when one of the months
// is no longer unpaid and free (collected, stamped, held by another
// request) or the months no longer add up to the amount. Recorded, the
// settled attempt names the payment by its numbers, so that its
// confirmation, wherever it is taken up, records the date it was sent with
// (FoundScanDate), which obeys the closed period as every collection does.
// The payment itself is recorded whatever the period: it is what happened,
// and it can be released once paid back. A commit whose answer never came
// is read back: recorded, it is told as recorded; otherwise refused, saying
// whether it is known not to be.
FoundScanRecorded RecordFoundScanPayment(const FoundScanPayment &found);

} // namespace collection
