#pragma once
// The answer the fake VAT invoicing program (fake_vat_invoicer) writes for
// an invoice it printed, and how a test knows it has been written whole:
// the fake writes it in two parts with a pause between them, and a test
// that goes on (or ends the fake) before the second part is there would
// leave an answer cut in half.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>

namespace fake_vat {

// "开票结果：<document>：1，开票成功，<number>", then a line the reader skips.
inline QString printedAnswer(const QString &document, const QString &number)
{
    return QStringLiteral("开票结果：%1：1，开票成功，%2\r\n第二行不读\r\n").arg(document, number);
}

// Whether the printed answer at `path` is there whole (its last line is).
inline bool printedAnswerWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringEncoder gbk("GB18030");
    const QByteArray lastLine = gbk.encode(QStringLiteral("第二行不读\r\n"));
    return f.readAll().endsWith(lastLine);
}

} // namespace fake_vat
