#pragma once
// Invoice-line arithmetic of fee collection: tax lookup, adding and taking a
// receivable off its line, the line summary, the totals, finding a
// receivable's line, splitting a line's amount over its receivables, and the
// shortened month list of a printed invoice. Plain functions over values.
#include "collection/collection_types.h"

#include <QList>
#include <QString>
#include <optional>

namespace collection {

// The rate (a fraction, four decimals) of the first entry with the code;
// fills `last` when found, 0 and `last` untouched otherwise.
Money 查找当前税率(const QList<TaxItemEntry> &taxItems, const QString &code, TaxLookup &last);

// Adds the receivable to its line (same item code, item name and amount) or
// takes it off. `lineRow` is the line's row (1 = first line) or 0 when a
// removal emptied the line. Returns false only when a new line is refused
// because `maxLines` lines are there already; nothing changes then.
bool ToggleInvoiceLine(QList<InvoiceLine> &lines, const ReceivableRow &r, bool add, Money rate,
                       const TaxLookup &last, int maxLines, int &lineRow);

// A line of `数量` months at `单价` each (to the cent) and tax rate `税率`
// (a fraction), priced as ToggleInvoiceLine prices a line: its amount, unit
// price and amount without tax, and tax.
InvoiceLine PricedLine(Money 单价, int 数量, Money 税率);

// Rebuilds the summary of line `lineRow` from the selected receivables on
// the lines (onLine) of its item and amount, in grid order, joined by ","
// (MonthsSummary: it always fits the stored line's summary column).
void 摘要处理(QList<InvoiceLine> &lines, const QList<ReceivableRow> &receivables, int lineRow);

// The months joined by "," while that fits `limit` characters; else runs of
// consecutive months as "202401-202712"; else as many of those as fit
// followed by "等共N个月". Never longer than `limit` (none when limit <= 0).
QString MonthsSummary(const QStringList &months, int limit);
// The length of the stored line's summary (票据开票数据.摘要).
int SummaryLimit();
// Why the lines cannot be stored as a bill's lines (a text longer than its
// column), empty when they can: asked before anything prints or is issued.
QString LinesRefusal(const QList<InvoiceLine> &lines);

// Sums of all lines, those without an item name included.
InvoiceTotals TotalsOf(const QList<InvoiceLine> &lines);
QString TotalText(const InvoiceTotals &t, Money InvoiceTotals::*field);   // "#0.00", "0" without lines

// The line (1-based) of a receivable: same item code and name, same monthly
// amount read as a number; 0 when none.
int 确定对应Row(const QList<InvoiceLine> &lines, const QString &code, const QString &name,
                const QString &amountText);

// Splits a line amount (to the cent) over n receivables: every share within a
// cent of the others, none of another sign than the amount, their sum the
// amount exactly; the odd cents go to the last receivables.
QList<Money> 税额分摊(Money amount, int n);

// A line's month list shortened for the 规格型号 (model) field of a printed
// invoice: at most 40 bytes, runs of consecutive months as "202401-07".
QString 规格型号处理(const QString &months);

// Millionths as exact decimal text with six decimals ("94.339623"), never
// through floating point.
QString SixDecimalsText(qint64 micros);

// The millionths of a decimal text of at most six decimals ("94.339623",
// "-3", "0.5"), exactly; nullopt for any other text.
std::optional<qint64> MicrosOfText(const QString &text);

// Reads the number a text begins with ("120.00", "12abc" → 12); 0 for none.
Money LeadingNumber(const QString &text);

} // namespace collection
