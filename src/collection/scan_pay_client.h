#pragma once
// Scan-to-pay: the form sent to the service, the strict reading of its reply
// (result code and payment fields), and the recording of a payment (the
// transaction row and the order numbers on the ticked receivables, in one
// transaction).
#include "common/http_post.h"
#include "common/money.h"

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
    QList<qint64> receivables;   // the ticked rows' ZJ_ID
};

// Inserts the 微信交易记录 row and stamps the receivables' order numbers, in
// one transaction. A receivable collected or stamped with another payment
// meanwhile keeps what it has; returns how many were stamped.
int RecordScanPayment(const ScanPayRecord &record);

struct ScanOrder
{
    QString 交易单号, 商户订单号;
};
// The payment already stamped on one of these receivables and not yet
// confirmed by a collection, if any.
std::optional<ScanOrder> PendingScanOrder(const QList<qint64> &receivables);

// A payment recorded for a registration and not yet confirmed: the
// receivables it stamped that are still open, the amount paid and the
// channel word ("微信", "支付宝") of its 微信交易记录 row. nullopt when the
// row is missing or nothing it paid is open.
struct UnconfirmedScanPayment
{
    ScanOrder order;
    QList<qint64> receivables;
    Money amount;
    QString channel;
};
std::optional<UnconfirmedScanPayment> LoadUnconfirmedScanPayment(qint64 DJ_ID, const ScanOrder &order);

} // namespace collection
