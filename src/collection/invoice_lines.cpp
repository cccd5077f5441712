#include "collection/invoice_lines.h"

#include "common/db_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <cstdlib>

namespace collection {

namespace {

// a / b rounded half away from zero; b > 0.
qint64 divRound(qint64 a, qint64 b)
{
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

Money cents(qint64 c) { return Money::fromUnits(c * 100); }

// Net unit price, net amount and tax of a line from its unit price, rate and
// quantity: net unit = price / (1 + rate) to six decimals; net amount =
// quantity × net unit and tax = rate × quantity × net unit, each to the cent.
void recompute(InvoiceLine &l)
{
    const qint64 netTimesQty = l.不含税单价Micros * l.数量;               // 1e-6
    l.不含税金额 = cents(divRound(netTimesQty, 10000));
    l.税额 = cents(divRound(l.税率.units() * netTimesQty, 100000000));   // 1e-4 × 1e-6 → 1e-2
}

int byteCount(const QString &text)
{
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() < 127 ? 1 : 2;
    return n;
}

} // namespace

QString SixDecimalsText(qint64 micros)
{
    const quint64 a = micros < 0 ? 0 - quint64(micros) : quint64(micros);
    return QStringLiteral("%1%2.%3")
        .arg(micros < 0 ? QStringLiteral("-") : QString())
        .arg(a / 1000000)
        .arg(a % 1000000, 6, 10, QChar(u'0'));
}

std::optional<qint64> MicrosOfText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(-?)(\\d{1,12})(?:\\.(\\d{1,6}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 micros = m.captured(2).toLongLong() * 1000000 + m.captured(3).leftJustified(6, u'0').toLongLong();
    return m.captured(1).isEmpty() ? micros : -micros;
}

QString InvoiceLine::netUnitPriceText() const
{
    return SixDecimalsText(不含税单价Micros);
}

QString InvoiceLine::rateText() const
{
    QString t = 税率.toString(4);
    while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.')))
        t.chop(1);
    return t;
}

Money 查找当前税率(const QList<TaxItemEntry> &taxItems, const QString &code, TaxLookup &last)
{
    for (const TaxItemEntry &e : taxItems) {
        if (e.DH != code)
            continue;
        last = {e.应税科目, e.SKDH, e.SKXM, e.对应科目};
        // percent / 100, kept to four decimals
        return Money::fromUnits(divRound(e.税率.units(), 100));
    }
    return {};
}

static int findLine(const QList<InvoiceLine> &lines, const ReceivableRow &r)
{
    const Money amount = r.金额.rounded(2);
    for (int i = 0; i < lines.size(); ++i) {
        const InvoiceLine &l = lines.at(i);
        if (l.收费项目代号 == r.ZJ_LX && l.项目 == r.收费项目 && l.单价 == amount)
            return i;
    }
    return -1;
}

bool ToggleInvoiceLine(QList<InvoiceLine> &lines, const ReceivableRow &r, bool add, Money rate,
                       const TaxLookup &last, int maxLines, int &lineRow)
{
    const int i = findLine(lines, r);
    const Money amount = r.金额.rounded(2);
    if (i >= 0) {
        InvoiceLine &l = lines[i];
        if (add) {
            l.数量 += 1;
            l.金额 += amount;
        } else {
            l.数量 -= 1;
            if (l.数量 <= 0) {
                lines.removeAt(i);
                lineRow = 0;
                return true;
            }
            l.金额 -= amount;
        }
        recompute(l);
        lineRow = i + 1;
        return true;
    }
    if (!add) {
        // Not on any line (a row ticked without a line): nothing to take off.
        lineRow = 0;
        return true;
    }
    if (lines.size() >= maxLines)
        return false;
    InvoiceLine l;
    l.项目 = r.收费项目;
    l.摘要 = r.年月;
    l.数量 = 1;
    l.单价 = amount;
    l.金额 = amount;
    l.税率 = rate;
    l.对应科目 = r.对应科目;
    l.收费项目代号 = r.ZJ_LX;
    l.应税科目 = last.应税科目;
    l.SKDH = last.SKDH;
    l.SKXM = last.SKXM;
    // price (1e-4) / (1 + rate) to 1e-6
    l.不含税单价Micros = divRound(amount.units() * 1000000, 10000 + rate.units());
    recompute(l);
    lines.append(l);
    lineRow = int(lines.size());
    return true;
}

InvoiceLine PricedLine(Money 单价, int 数量, Money 税率)
{
    InvoiceLine l;
    l.单价 = 单价.rounded(2);
    l.数量 = 数量;
    l.金额 = Money::fromUnits(l.单价.units() * 数量);
    l.税率 = 税率;
    l.不含税单价Micros = divRound(l.单价.units() * 1000000, 10000 + 税率.units());
    recompute(l);
    return l;
}

void 摘要处理(QList<InvoiceLine> &lines, const QList<ReceivableRow> &receivables, int lineRow)
{
    if (lineRow < 1 || lineRow > lines.size())
        return;
    InvoiceLine &l = lines[lineRow - 1];
    QStringList months;
    for (const ReceivableRow &r : receivables)
        if (r.tick == Tick::Selected && r.onLine && r.ZJ_LX == l.收费项目代号 && r.收费项目 == l.项目 && r.金额.rounded(2) == l.单价)
            months << r.年月;
    l.摘要 = MonthsSummary(months, SummaryLimit());
}

int SummaryLimit()
{
    const int limit = dbtext::columnLength(QStringLiteral("票据开票数据"), QStringLiteral("摘要"));
    return limit > 0 ? limit : 500;
}

namespace {

// The month after a "YYYYMM" key, empty when it is none.
QString followingMonthKey(const QString &key)
{
    bool ok = false;
    const int v = key.toInt(&ok);
    if (!ok || key.size() != 6)
        return {};
    const int y = v / 100, m = v % 100;
    if (m < 1 || m > 12)
        return {};
    return m == 12 ? QString::number(y + 1) + QStringLiteral("01")
                   : QString::number(y) + QStringLiteral("%1").arg(m + 1, 2, 10, QChar(u'0'));
}

} // namespace

QString MonthsSummary(const QStringList &months, int limit)
{
    const QString joined = months.join(u',');
    if (limit <= 0 || joined.size() <= limit)
        return joined;
    // Runs of consecutive months as "first-last".
    QStringList parts;
    for (qsizetype i = 0; i < months.size();) {
        qsizetype j = i;
        while (j + 1 < months.size() && !months.at(j).isEmpty() && followingMonthKey(months.at(j)) == months.at(j + 1))
            ++j;
        parts << (j > i + 1 ? months.at(i) + u'-' + months.at(j)
                            : j == i + 1 ? months.at(i) + u',' + months.at(j) : months.at(i));
        i = j + 1;
    }
    const QString ranged = parts.join(u',');
    if (ranged.size() <= limit)
        return ranged;
    // Still too long (months far apart): as many parts as fit, and how many
    // months the line has in all.
    const QString tail = QStringLiteral("等共%1个月").arg(months.size());
    QString out;
    for (const QString &p : std::as_const(parts)) {
        const QString next = out.isEmpty() ? p : out + u',' + p;
        if (next.size() + tail.size() > limit)
            break;
        out = next;
    }
    return (out + tail).left(limit);
}

QString LinesRefusal(const QList<InvoiceLine> &lines)
{
    const QString table = QStringLiteral("票据开票数据");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const InvoiceLine &l = lines.at(i);
        const std::pair<const char16_t *, QString> texts[] = {{u"项目", l.项目}, {u"摘要", l.摘要}, {u"单位", l.单位}};
        for (const auto &[column, text] : texts) {
            const QString name = QString::fromUtf16(column);
            const int limit = dbtext::columnLength(table, name);
            const int length = dbtext::storedLength(text);
            if (limit > 0 && length > limit)
                return dbtext::tooLongMessage(QStringLiteral("第%1行的%2").arg(i + 1).arg(name), limit, length);
        }
    }
    return {};
}

InvoiceTotals TotalsOf(const QList<InvoiceLine> &lines)
{
    InvoiceTotals t;
    for (const InvoiceLine &l : lines) {
        // A line without an item name (its item gone from the item table) is
        // printed on no bill but counts: its receivables are collected.
        t.any = true;
        t.合计 += l.金额;
        t.合计收入 += l.不含税金额;
        t.合计税额 += l.税额;
    }
    return t;
}

QString TotalText(const InvoiceTotals &t, Money InvoiceTotals::*field)
{
    return t.any ? (t.*field).toString(2) : QStringLiteral("0");
}

Money LeadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return {};
    return Money::parse(m.captured(0).trimmed()).value_or(Money{});
}

int 确定对应Row(const QList<InvoiceLine> &lines, const QString &code, const QString &name,
                const QString &amountText)
{
    const Money amount = LeadingNumber(amountText);
    for (int i = 0; i < lines.size(); ++i) {
        const InvoiceLine &l = lines.at(i);
        if (l.收费项目代号 == code && l.项目 == name && l.单价 == amount)
            return i + 1;
    }
    return 0;
}

QList<Money> 税额分摊(Money amount, int n)
{
    QList<Money> shares;
    if (n <= 0)
        return shares;
    const qint64 total = divRound(amount.units(), 100);   // in cents
    const qint64 sign = total < 0 ? -1 : 1;
    const qint64 abs = total * sign;
    // Every share is the quota rounded to the cent; the cents this leaves
    // over (or takes too many) are settled one each on the last shares, so
    // each share stays the quota rounded up or down.
    const qint64 f = divRound(abs, n);
    const qint64 d = abs - f * n;   // |d| <= n / 2
    const int adjusted = int(d < 0 ? -d : d);
    for (int i = 0; i < n; ++i) {
        qint64 c = f;
        if (i >= n - adjusted)
            c += d > 0 ? 1 : -1;
        shares << cents(sign * c);
    }
    return shares;
}

QString 规格型号处理(const QString &summary)
{
    if (byteCount(summary) <= 40)
        return summary;
    // A long summary may hold runs as "first-last" (MonthsSummary): every
    // month of them is listed before the list is shortened.
    QString months = summary;
    if (summary.contains(u'-')) {
        static const QRegularExpression runOfMonths(QStringLiteral("^(\\d{6})-(\\d{6})$"));
        QStringList all;
        for (const QString &part : summary.split(u',')) {
            const QRegularExpressionMatch m = runOfMonths.match(part);
            if (!m.hasMatch()) {
                all << part;
                continue;
            }
            QString k = m.captured(1);
            for (int guard = 0; guard < 1200 && !k.isEmpty() && k <= m.captured(2); ++guard, k = followingMonthKey(k))
                all << k;
        }
        months = all.join(u',');
    }
    if (!months.contains(u',')) {
        QString out;
        int bytes = 0;
        for (const QChar c : months) {
            const int b = c.unicode() < 127 ? 1 : 2;
            if (bytes + b > 40)
                break;
            bytes += b;
            out += c;
        }
        return out;
    }
    const QStringList k = months.split(u',');
    const int m = int(k.size()) - 1;
    auto continues = [&](int i) {
        const qint64 d = k.at(i).toLongLong() - k.at(i - 1).toLongLong();
        return d <= 1 || d == 13;
    };
    QString result = k.at(0);
    int s = 0;
    for (int i = 1; i < m; ++i) {
        if (continues(i))
            continue;
        if (s == i - 1)
            result += u',' + k.at(i);
        else
            result += u'-' + k.at(i - 1).right(2) + u',' + k.at(i);
        s = i;
    }
    if (continues(m)) {
        result += u'-' + k.at(m).right(2);
    } else {
        if (s < m - 1)
            result += u'-' + k.at(m - 1).right(2);
        result += u',' + k.at(m);
    }
    return result.left(40);
}

} // namespace collection
