#pragma once
// The ledger write-back of a collection: one bound UPDATE of WYZJ per
// selected receivable, carrying the collection date, payment method, payee,
// the bill that covers it, the change date and its share of the invoice
// line as income. Each update takes its row only as the cashier saw it:
// unpaid, with the amount, month and item listed (and of the payer's
// registration when named), so a receivable changed meanwhile by a discount
// or another workstation is refused, never collected at the old figure.
// Built as values first (处理WYZJ数据), run by the caller inside its
// transaction (RunWriteBack).
#include "collection/collection_types.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>
#include <stdexcept>

namespace collection {

struct WriteBackInput
{
    QList<ReceivableRow> receivables;   // grid order; Selected rows are collected, each on a line
    QList<InvoiceLine> lines;
    bool 预开票据 = false;              // bill issued before the money: no receipt columns
    bool 无需打印票据 = false;
    QString book;                       // chosen book (with 无需打印票据), empty when none
    QString number;                     // chosen bill number
    QString issuedBatch;                // the issued bill (without 无需打印票据)
    QString issuedNumber;
    QDate collectionDate;
    QString paymentMethod;
    QString userName;                   // the payee written into the ledger
    QDate today;
    // The registration whose receivables are listed; when set, each row
    // must still belong to it.
    qint64 登记ID = 0;
    // No bill and no invoice lines ("不记录票据信息"): every selected
    // receivable is collected with its own amount as income; the lines are
    // not consulted.
    bool withoutLines = false;
};

// Per invoice line: its receivables (grid rows, 1-based), their keys and
// their shares of the line's amount.
struct LineAllocation
{
    QList<int> rows;
    QList<qint64> keys;
    QList<Money> shares;
};

struct Statement
{
    QString sql;
    QVariantList binds;
    qint64 key = 0;   // the ZJ_ID the statement updates
};

struct WriteBackResult
{
    QList<Statement> statements;
    QList<LineAllocation> allocations;   // one per invoice line
    QString message;                     // shown when nothing may be recorded
    bool ok() const { return message.isEmpty(); }
};

WriteBackResult 处理WYZJ数据(const WriteBackInput &in);

// A receivable was collected, or removed, by another workstation since it
// was listed.
class ReceivableChanged : public std::runtime_error
{
public:
    explicit ReceivableChanged(qint64 zjId);
    qint64 zjId() const { return m_zjId; }

private:
    qint64 m_zjId;
};

// Runs the statements inside the caller's transaction (or one of its own);
// each must update its one row, still unpaid and as listed, else
// ReceivableChanged is thrown and nothing of the transaction stays.
void RunWriteBack(const QList<Statement> &statements);

} // namespace collection
