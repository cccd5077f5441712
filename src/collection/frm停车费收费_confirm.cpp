#include "collection/frm停车费收费.h"

// "收款确定及发票处理": the checks, recording a bill without printing it,
// printing through the VAT invoice dialog and recording what it returns,
// and the closing step. A collection is stored in one transaction; the
// ledger write-back is checked before anything is printed or numbered.

#include "collection/bill_stock.h"
#include "collection/collection_holds.h"
#include "collection/collection_recording.h"
#include "collection/einvoice_client.h"
#include "collection/printed_bills.h"
#include "collection/scan_pay_client.h"
#include "collection/invoice_lines.h"
#include "collection/text_limits.h"
#include "collection/frm增值税发票打印.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <algorithm>
#include <utility>

using namespace collection;

namespace {

// Why the write-back `statements` would not go through now, with the bills
// out `settles` settles; empty when it would. A closed period is told as
// `periodClosed`.
QString WriteBackRefusal(const QList<Statement> &statements, const BillsOutSettled &settles, const QString &periodClosed)
{
    try {
        TryWriteBack(statements, settles);
        return {};
    } catch (const PrintedBillSettled &e) {
        return e.message() + QStringLiteral("，请重新选择");
    } catch (const AdvanceBillChanged &e) {
        return QStringLiteral("票据 %1 %2 已在其他地方收款、作废或更改，请重新选择").arg(e.book, e.number);
    } catch (const ReceivableBillKept &e) {
        return e.message() + QStringLiteral("，请重新选择");
    } catch (const ReceivablePaidByScan &e) {
        return e.message() + QStringLiteral("，不能用其他方式再次收款");
    } catch (const ReceivableOnHold &e) {
        return e.refusal(QStringLiteral("，请先核实"));
    } catch (const ReceivableScanReleased &e) {
        return e.message();
    } catch (const ReceivableBilledInAdvance &e) {
        return e.message() + QStringLiteral("，请重新选择");
    } catch (const ReceivableSettlementInvoiceKept &e) {
        return e.message();
    } catch (const PeriodClosed &) {
        return periodClosed;
    } catch (const ReceivableChanged &) {
        return QStringLiteral("所选应收已在其他地方收款或更改，请重新选择");
    } catch (const db::Error &e) {
        return QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text());
    }
}

} // namespace

bool frm停车费收费::nothingStandsOver(const QList<qint64> &months)
{
    if (!m_pressing || months.isEmpty())
        return false;
    QList<qint64> sorted = months;
    std::sort(sorted.begin(), sorted.end());
    const QString dept = payerDepartment();
    const QDate date = collectionDate();
    if (m_outlook && m_outlook->months == sorted && m_outlook->department == dept && m_outlook->date == date) {
        if (m_outlook->waits == msg::waits())
            return m_outlook->clear;
        // Read before the cashier was asked: trusted only by a recording
        // that reads it again in its months' lock.
        if (m_trustOutlook && m_outlook->clear) {
            m_outlook->trustedAfterAsking = true;
            return true;
        }
    }
    // The count is taken before the read: a box shown while it runs (none
    // is) would make it stale.
    Outlook o{sorted, dept, date, msg::waits(), false};
    o.clear = NothingStandsOver(sorted, dept, date);
    m_outlook = o;
    return o.clear;
}

std::optional<CollectionDay> frm停车费收费::nothingOverToConfirm() const
{
    if (!m_outlook || !m_outlook->trustedAfterAsking)
        return std::nullopt;
    return CollectionDay{m_outlook->department, m_outlook->date};
}

void frm停车费收费::Command12_Click()
{
    const OutlookScope press(this);
    // A payment or invoice whose outcome is not known comes first.
    if (!SettleUnknownOutcome() || OtherScanPaymentRefused())
        return;
    // A scan payment taken is confirmed for the months it stamped, as paid
    // by it, whatever else is ticked.
    if (scanPaymentPending()) {
        if (const auto released = ScanPaymentReleased(m_state.scanPaidReceivables, m_state.scanPaid交易单号)) {
            scanPaymentGone(released->message());
            return;
        }
        tickScanMonths();
    }
    // Switches the kind ignores are set as it uses them, so that every step
    // below reads the kind's own; one it refuses is refused below.
    followKind(false);
    if (!confirmMatchesScanPayment())
        return;
    if (textlimits::refused(this, FeeCollectionTextBoxes()))
        return;
    // The total may still read a payer's figure after a garage node was
    // clicked: what is collected is the ticked months of the payer shown,
    // and their sum.
    if (!m_state.payerEntry() || m_state.selectedIds().isEmpty() || m_state.selectedTotal().isZero()) {
        msg::show(QStringLiteral("没有选择任何收费项目，请至少选择一个收费项目!"), msg::Icon::Information);
        return;
    }
    // The payer's office, whatever office the list shows now.
    const QString dept = payerDepartment();
    if (!nothingStandsOver(m_state.selectedIds()) && IsPeriodClosed(dept, collectionDate())) {
        msg::show(periodClosedText(), msg::Icon::Information);
        return;
    }
    // The kind chosen, or why the switches choose none: refused before
    // anything is asked, sent or written.
    const KindChoice kind = currentKind();
    if (!kind.refusal.isEmpty()) {
        msg::show(kind.refusal, msg::Icon::Information);
        return;
    }
    if (kind.bill != BillSource::None && TotalsOf(m_state.lines).合计 != m_state.selectedTotal()) {
        msg::show(QStringLiteral("发票合计与所选应收不符，请重新选择收费项目"), msg::Icon::Information);
        return;
    }
    // What the recording will store of the lines fits, before anything is
    // printed or issued: a refusal after the paper is out keeps a bill to void.
    if (kind.bill != BillSource::None) {
        if (const QString why = LinesRefusal(m_state.lines); !why.isEmpty()) {
            msg::show(QStringLiteral("票据明细不能保存：") + why, msg::Icon::Information);
            return;
        }
    }
    switch (kind.bill) {
    case BillSource::EInvoice:
        if (电子发票处理())
            closingStep(kind.collects);
        return;
    case BillSource::Stock:
    case BillSource::Custom:
        if (recordWithoutPrinting())
            closingStep(kind.collects);
        return;
    case BillSource::None:
        // The question says what 是 does; 否, the default (Enter), records
        // nothing and leaves the panel as it is.
        if (msg::askDefaultNo(QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？"), msg::Icon::Question)
            != msg::Yes)
            return;
        if (recordLedgerOnly())
            closingStep(kind.collects);
        return;
    case BillSource::Printed:
        if (msg::askDefaultNo(QStringLiteral("是否要开始打印票据？"), msg::Icon::Information) != msg::Yes)
            return;
        if (PrintPaperInvoice())
            closingStep(kind.collects);
        return;
    }
}

WriteBackResult frm停车费收费::ledgerFor(const QString &batch, const QString &number, bool quiet)
{
    // What is recorded comes from the kind: money received or a bill in
    // advance, the method, the scan payment confirmed, and whether the
    // months are billed at all.
    const KindChoice kind = currentKind();
    WriteBackInput in;
    in.receivables = m_state.receivables;
    in.lines = m_state.lines;
    in.collectionDate = collectionDate();
    // A VAT export resumed or recorded is collected as it was sent: on its
    // collection date, each month on the line it was sent on at the amount
    // it stood at then (a month changed since is refused by the write).
    if (const std::optional<ExportSent> &sent = m_state.sentExport) {
        in.collectionDate = sentCollectionDate();
        if (sent->stored) {
            in.lines = sent->lines;
            in.receivables.clear();
            for (const SentMonth &m : sent->months) {
                const InvoiceLine &l = sent->lines.at(std::clamp(m.line, 1, int(sent->lines.size())) - 1);
                ReceivableRow row;
                row.ZJ_ID = m.ZJ_ID;
                row.年月 = m.年月;
                row.金额 = m.金额;
                row.ZJ_LX = m.ZJ_LX;
                row.收费项目 = l.项目;
                row.对应科目 = l.对应科目;
                row.tick = Tick::Selected;
                row.onLine = true;
                in.receivables << row;
            }
        }
    }
    in.预开票据 = !kind.collects;
    // The bill is named explicitly; an empty batch writes no bill columns.
    in.无需打印票据 = true;
    in.book = batch;
    in.number = number;
    in.paymentMethod = kind.method;
    in.userName = gUserName;
    in.today = clock_::today();
    if (const RegistrationEntry *e = m_state.payerEntry())
        in.登记ID = e->登记ID;
    // Without a bill record the ticks do not follow the lines: what is
    // ticked is what is collected, each at its own amount.
    in.withoutLines = kind.bill == BillSource::None;
    in.scanOrder = kind.kind == CollectionKind::ScanConfirmation ? m_state.scanPaid交易单号 : QString();
    // The closed period is checked before the questions and again in the
    // write: one closed at another workstation meanwhile refuses it.
    in.openPeriodOf = payerDepartment();
    WriteBackResult result = collection::处理WYZJ数据(in);
    m_state.lineAllocations = result.allocations;
    if (!quiet && !result.ok())
        msg::show(result.message);
    return result;
}

CollectionRecording frm停车费收费::recordingFromPanel(const IssuedBillRef &bill, bool printed) const
{
    CollectionRecording r;
    BillIssue b;
    b.bill = bill;
    b.开票部门编号 = m_state.officeDeptCode;
    b.管理处 = m_state.officeCode;
    if (const RegistrationEntry *e = m_state.payerEntry()) {
        b.DJ_ID = e->登记ID;
        b.开票部门编号 = m_state.payerDeptCode;
        b.管理处 = m_state.payerOfficeCode;
    }
    b.开票日期 = DTPicker2->date();
    b.付款人 = Text5[0]->text();
    b.税号 = Text5[1]->text();
    b.地址 = Text5[2]->text();
    b.账号 = Text5[3]->text();
    b.备注 = Text5[4]->text();
    b.开票人 = Combo6->currentText();
    // The bill's amount is what its months add up to (every one is on a
    // line: the kind refuses otherwise); whether money came, and how, is
    // the kind's.
    const KindChoice kind = currentKind();
    b.金额 = m_state.selectedTotal();
    b.税额 = TotalsOf(m_state.lines).合计税额;
    b.预开 = !kind.collects;
    b.收款日期 = collectionDate();
    b.收款人 = Combo7->currentText();
    b.收款方式 = kind.method;
    b.recordedWithoutPrinting = !printed;
    b.printed = printed;
    // The invoice a VAT export printed is the one it was sent for: dated and
    // made out as it went, with its lines (an export kept by an earlier
    // version keeps only its dates).
    QList<InvoiceLine> lines = m_state.lines;
    if (const std::optional<ExportSent> &sent = m_state.sentExport) {
        b.开票日期 = sent->开票日期;
        b.收款日期 = sentCollectionDate();
        if (sent->stored) {
            b.付款人 = sent->付款人;
            b.税号 = sent->税号;
            b.地址 = sent->地址;
            b.账号 = sent->账号;
            b.备注 = sent->备注;
            b.开票人 = sent->开票人;
            b.收款人 = sent->收款人;
            b.金额 = {};
            for (const SentMonth &m : sent->months)
                b.金额 += m.金额;
            b.税额 = TotalsOf(sent->lines).合计税额;
            lines = sent->lines;
        }
    }
    r.issue = b;
    for (const InvoiceLine &l : lines) {
        BillLineRecord x;
        x.项目 = l.项目;
        x.摘要 = l.摘要;
        x.单位 = l.单位;
        x.数量 = l.数量;
        x.单价 = l.单价;
        x.金额 = l.金额;
        x.税率 = l.税率;
        x.税额 = l.税额;
        x.不含税单价Micros = l.不含税单价Micros;
        x.不含税金额 = l.不含税金额;
        x.科目代号 = l.对应科目;
        x.收费项目代号 = l.收费项目代号;
        x.应税科目 = l.应税科目;
        x.非日常 = l.rowData != 1;
        r.lines.append(x);
    }
    return r;
}

QDate frm停车费收费::sentCollectionDate() const
{
    const std::optional<ExportSent> &sent = m_state.sentExport;
    if (!sent)
        return collectionDate();
    // An export kept by an earlier version that confirms a scan: the day
    // the scan took the money, as its confirmation is dated.
    if (!sent->stored && !m_state.scanPaidReceivables.isEmpty() && m_state.scanPaidDate.isValid())
        return m_state.scanPaidDate;
    return sent->收款日期;
}

ExportSent frm停车费收费::exportSentFromPanel() const
{
    ExportSent x;
    x.收款日期 = collectionDate();
    x.开票日期 = DTPicker2->date();
    x.付款人 = Text5[0]->text();
    x.税号 = Text5[1]->text();
    x.地址 = Text5[2]->text();
    x.账号 = Text5[3]->text();
    x.备注 = Text5[4]->text();
    x.开票人 = Combo6->currentText();
    x.收款人 = Combo7->currentText();
    x.lines = m_state.lines;
    x.months = MonthsOnLines(m_state.receivables, m_state.lines);
    x.stored = true;
    return x;
}

bool frm停车费收费::storeRecording(const CollectionRecording &r, bool printed)
{
    if (printed) {
        // The bill is on paper already: whatever stops the recording, the
        // cashier is told which bill to void, and the list is reloaded so
        // that nothing prints again for these months unasked.
        const IssuedBillRef bill = r.issue ? r.issue->bill : IssuedBillRef{};
        QString reason;
        try {
            RecordCollection(r);
            return true;
        } catch (const PrintedBillSettled &e) {
            reason = e.message();
        } catch (const AdvanceBillChanged &e) {
            reason = QStringLiteral("预开票据 %1 %2 已在其他地方收款、作废或更改").arg(e.book, e.number);
        } catch (const BillNumberTaken &e) {
            reason = QStringLiteral("票据%1已被使用").arg(e.number);
        } catch (const ReceivableBillKept &e) {
            reason = e.message();
        } catch (const ReceivablePaidByScan &e) {
            reason = e.message();
        } catch (const ReceivableOnHold &e) {
            reason = e.message();
        } catch (const ReceivableScanReleased &e) {
            m_state.scanPaidReceivables.clear();
            reason = e.message();
        } catch (const ReceivableBilledInAdvance &e) {
            reason = e.message();
        } catch (const ReceivableSettlementInvoiceKept &e) {
            reason = e.message();
        } catch (const PeriodClosed &) {
            reason = QStringLiteral("该月已封帐,不能收款");
        } catch (const ReceivableChanged &) {
            reason = QStringLiteral("所选应收已在其他地方收款或更改");
        } catch (const db::Error &e) {
            // The commit's answer never came: what the database holds now
            // tells whether the bill was recorded; never "没有记录" unread.
            if (db::commitOutcomeUnknown(e)) {
                const std::optional<bool> stands = PrintedRecordingStands(r);
                if (stands && *stands)
                    return true;
                if (!stands) {
                    const QString what = QStringLiteral("与数据库的连接在记录时中断了，不能确定已打印的票据 %1 %2 是否已经记录")
                                             .arg(bill.入库单编号, bill.票据编号);
                    holdPrintedBill(bill.入库单编号, bill.票据编号, what);
                    msg::show(what + QStringLiteral("。请重新打开本窗口核对：所选月份已用该票据收款时票据已经记录；"
                                                    "仍未收款时请把该票据做作废处理"),
                              msg::Icon::Warning);
                    Picture4->hide();
                    afterRecording();
                    return false;
                }
            }
            reason = QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text());
        }
        printedButNotRecorded(bill, reason);
        return false;
    }
    try {
        RecordCollection(r);
        return true;
    } catch (const PrintedBillSettled &e) {
        // Settled at another workstation meanwhile: what became of it there.
        msg::show(e.message() + QStringLiteral("，收款没有记录，请重新选择"), msg::Icon::Information);
        afterRecording();
    } catch (const AdvanceBillChanged &e) {
        msg::show(QStringLiteral("票据 %1 %2 已在其他地方收款、作废或更改，收款没有记录，请重新选择").arg(e.book, e.number),
                  msg::Icon::Information);
        afterRecording();
    } catch (const BillNumberTaken &e) {
        msg::show(QStringLiteral("票据%1已被使用，请重新选择票据").arg(e.number), msg::Icon::Information);
        if (Check6->isChecked() && Combo5->currentIndex() >= 0)
            LoadBillNumbers();
    } catch (const ReceivablePaidByScan &e) {
        // A scan at another workstation took these months meanwhile.
        msg::show(e.message() + QStringLiteral("，不能用其他方式再次收款"), msg::Icon::Warning);
        afterRecording();
    } catch (const ReceivableOnHold &e) {
        msg::show(e.refusal(QStringLiteral("，请先核实")), msg::Icon::Warning);
        afterRecording();
    } catch (const ReceivableScanReleased &e) {
        // The payment this collection confirmed was given back meanwhile.
        scanPaymentGone(e.message());
    } catch (const ReceivableBilledInAdvance &e) {
        msg::show(e.message() + QStringLiteral("，请重新选择"), msg::Icon::Warning);
        afterRecording();
    } catch (const ReceivableBillKept &e) {
        msg::show(e.message() + QStringLiteral("，请重新选择"), msg::Icon::Warning);
        afterRecording();
    } catch (const ReceivableSettlementInvoiceKept &e) {
        msg::show(e.message(), msg::Icon::Information);
        afterRecording();
    } catch (const PeriodClosed &) {
        // Closed at another workstation while the cashier was asked.
        msg::show(periodClosedText(), msg::Icon::Information);
    } catch (const ReceivableChanged &) {
        msg::show(QStringLiteral("所选应收已在其他地方收款或更改，请重新选择"), msg::Icon::Information);
        afterRecording();
    }
    return false;
}

void frm停车费收费::printedButNotRecorded(const IssuedBillRef &bill, const QString &reason)
{
    holdPrintedBill(bill.入库单编号, bill.票据编号, reason);
    msg::show(PrintedButNotRecordedMessage(bill, reason), msg::Icon::Warning);
    Picture4->hide();
    afterRecording();
}

bool frm停车费收费::holdPrintedBill(const QString &batch, const QString &number, const QString &what, bool overUnpaidOnly)
{
    const RegistrationEntry *payer = m_state.payerEntry();
    const QList<qint64> months = m_state.selectedIds();
    if (!payer || months.isEmpty())
        return true;
    PrintedBill b;
    b.DJ_ID = payer->登记ID;
    b.receivables = months;
    b.amount = m_state.selectedTotal();
    b.batch = batch;
    b.number = number;
    b.what = what;
    b.user = gUserName;
    b.when = clock_::now();
    // Dated as its recording now dates the bill: one recorded later is too.
    b.printedOn = DTPicker2->date();
    b.overUnpaidOnly = overUnpaidOnly;
    try {
        // The VAT export was kept before it was handed over: that mark now
        // names the bill, rather than a second one for the same invoice.
        const qint64 mark = std::exchange(m_state.exportMark, 0);
        const bool markNamesBill = std::exchange(m_state.exportMarkNamesBill, false);
        if (mark != 0) {
            try {
                if (UpdatePrintedBill(mark, batch, number, what))
                    return true;
            } catch (const db::Error &) {
                // The mark named this bill by key before the dialog handed it
                // back (a write that needs no month's lock): only why it is
                // kept was not written now, and the number stays held.
                if (markNamesBill)
                    return true;
                throw;
            }
        }
        return KeepPrintedBill(b) != 0 || !overUnpaidOnly;
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("已打印票据 %1 的记录没有保存：%2").arg((batch + u' ' + number).trimmed(), e.text()),
                  msg::Icon::Warning);
    }
    // Not kept: never told to a caller as kept.
    return false;
}

void frm停车费收费::recordedFromPanel()
{
    m_state.settles = {};
    // "处理完成" speaks of money received: a bill issued in advance
    // collected no month.
    msg::show(currentKind().collects ? QStringLiteral("收款记录处理完成！")
                                     : QStringLiteral("预开票据记录处理完成！所选月份还没有收款"),
              msg::Icon::Information, msg::Buttons::Ok, QStringLiteral("系统提示"));
    afterRecording();
}

void frm停车费收费::afterRecording()
{
    m_state.lines.clear();
    ShowInvoiceLines();
    for (QLineEdit *box : {Text2, Text1_1, Text1_2, Text1_3})
        box->setText(QStringLiteral("0"));
    if (const RegistrationEntry *e = m_state.payerEntry()) {
        const RegistrationEntry entry = *e;
        应收列表(entry.登记ID, m_state.payerOfficeText, m_state.payerGarageText, entry.车位编号);
    }
    // A scan payment still waiting (its recording refused) keeps its months
    // ticked, so that it can be confirmed without leaving the payer.
    if (scanPaymentPending()) {
        tickScanMonths();
        followKind();
    }
}

bool frm停车费收费::recordWithoutPrinting()
{
    if (msg::askDefaultNo(QStringLiteral("确定无需打印发票？"), msg::Icon::None) != msg::Yes)
        return false;
    const BillTypeItem *type = chosenBillType();
    if (!type) {
        msg::show(QStringLiteral("请选择票据类型"));
        return false;
    }
    if (type->kind == 0)
        return recordLedgerOnly();
    const int kind = type->kind;
    if (kind != 2 && Combo8->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择票据"), msg::Icon::Information);
        return false;
    }
    // Checked before a custom number is made, so none is spent in vain.
    if (!ledgerFor(QStringLiteral("-"), QStringLiteral("-")).ok())
        return false;
    // What the checks read before the question is trusted after it and
    // confirmed by the months' lock (see recordLedgerOnly); not for a
    // custom number, which is made before the recording and would be spent
    // in vain when the checks then have to ask.
    bool numberMade = false;
    for (int pass = 0; pass < 2; ++pass) {
        std::optional<TrustedOutlook> trusted;
        if (pass == 0 && kind != 2)
            trusted.emplace(this);
        if (const std::optional<bool> end = earlierBillsEnd(false))
            return *end;
        if (kind == 2 && !numberMade) {
            Combo5->clear();
            Combo8->clear();
            获取自定义编号();
            numberMade = true;
        }
        const QString bookText = Combo5->currentText();
        const QString book = bookText.left(bookText.indexOf(u' ') < 0 ? bookText.size() : bookText.indexOf(u' ')).trimmed();
        const QString number = Combo8->currentText();
        const qint64 id = Combo8->currentData().toLongLong();
        const WriteBackResult wb = ledgerFor(book, number);
        if (!wb.ok())
            return false;
        CollectionRecording r = recordingFromPanel({book, number, id}, false);
        r.ledger = wb.statements;
        settleWith(r);
        r.nothingOverAsRead = nothingOverToConfirm();
        try {
            if (!storeRecording(r))
                return false;
        } catch (const StandsOverNow &) {
            m_outlook.reset();
            continue;
        }
        const int used = Combo8->currentIndex();
        Combo8->removeItem(used);
        if (used >= 0 && used < m_state.billNumbers.size())
            m_state.billNumbers.removeAt(used);
        Combo8->setCurrentIndex(Combo8->count() > 0 ? 0 : -1);
        recordedFromPanel();
        return true;
    }
    return false;
}

bool frm停车费收费::recordLedgerOnly()
{
    // "不记录票据信息": the collection goes into the ledger without a bill.
    if (!ledgerFor(QString(), QString()).ok())
        return false;
    // What the checks read before the question is trusted after it: the
    // recording reads it again in the statement that locks the months (one
    // read less). When something stands over the months now (a bill issued
    // in advance or kept as printed at another desk meanwhile, a request
    // sent, the period closed), nothing is written and the checks run again,
    // reading, and ask what they ask.
    for (int pass = 0; pass < 2; ++pass) {
        std::optional<TrustedOutlook> trusted;
        if (pass == 0)
            trusted.emplace(this);
        if (const std::optional<bool> end = earlierBillsEnd(false))
            return *end;
        const WriteBackResult wb = ledgerFor(QString(), QString());
        if (!wb.ok() || wb.statements.isEmpty())
            return false;
        CollectionRecording r;
        r.ledger = wb.statements;
        settleWith(r);
        r.nothingOverAsRead = nothingOverToConfirm();
        try {
            if (!storeRecording(r))
                return false;
        } catch (const StandsOverNow &) {
            m_outlook.reset();
            continue;
        }
        recordedFromPanel();
        return true;
    }
    return false;
}

bool frm停车费收费::PrintPaperInvoice()
{
    const BillTypeItem *type = chosenBillType();
    if (!type) {
        msg::show(QStringLiteral("请选择票据类型"));
        return false;
    }
    if (type->kind == 0)
        return false;
    if (type->kind != 1) {
        msg::show(type->text + QStringLiteral("这个票据类型无法打印，请另选票据类型"));
        return false;
    }
    // Nothing is printed that could not be recorded.
    if (!ledgerFor(QStringLiteral("-"), QStringLiteral("-")).ok())
        return false;
    // A bill issued in advance, or printed for some of these months and
    // never recorded (stored, whichever window or workstation printed it):
    // the collection may be recorded under it, and a second one is printed
    // only when the cashier says so.
    m_state.vatPrinting = true;
    const std::optional<bool> end = earlierBillsEnd(false);
    m_state.vatPrinting = false;
    // An export resumed is this print's only: once it ends, nothing of it
    // stands for the next.
    const auto resumedOnlyHere = qScopeGuard([this] {
        m_state.resumeExportMark = 0;
        m_state.resumeExportDocument.clear();
        m_state.sentExport.reset();
    });
    if (end)
        return *end;
    // ... in the ledger as it stands now: a month collected, changed, paid by
    // a scan or billed elsewhere since it was listed is not printed for (the
    // export resumed is this collection's own bill).
    const WriteBackResult trial = ledgerFor(QStringLiteral("-"), QStringLiteral("-"));
    BillsOutSettled settlesNow = m_state.settles;
    if (m_state.resumeExportMark != 0)
        settlesNow.withdrawn << m_state.resumeExportMark;
    if (!trial.ok() || !writeBackStillApplies(trial.statements, settlesNow))
        return false;

    frm增值税发票打印 dlg(this);
    dlg.Label1_0->setText(QStringLiteral("发票类型：") + type->text);
    // The payer's office exports and numbers the invoice, whatever office
    // the list shows now.
    dlg.setOfficeText(m_state.payerEntry() ? m_state.payerOfficeText : Combo9->currentText());
    // The invoice as it goes: an export resumed goes as it went the first
    // time (its lines, buyer and import file), whatever the panel or the
    // tax settings say now.
    const ExportSent sent = m_state.sentExport && m_state.sentExport->stored ? *m_state.sentExport : exportSentFromPanel();
    dlg.MSFlexGrid1->setRows(1 + int(sent.lines.size()));
    for (int i = 0; i < sent.lines.size(); ++i) {
        const InvoiceLine &l = sent.lines.at(i);
        const QString cells[] = {l.项目, 规格型号处理(l.摘要), l.单位, QString::number(l.数量), l.netUnitPriceText(),
                                 l.不含税金额.toString(2), l.rateText(), l.税额.toString(2), l.SKDH};
        for (int c = 0; c < 9; ++c)
            dlg.MSFlexGrid1->setTextMatrix(i + 1, c, cells[c]);
    }
    const QString buyer[] = {sent.付款人, sent.税号, sent.地址, sent.账号, sent.备注};
    for (int i = 0; i < 5; ++i)
        dlg.MSFlexGrid2->setTextMatrix(i + 1, 1, buyer[i]);
    const InvoiceTotals totals = TotalsOf(sent.lines);
    dlg.Label1_2->setText(QStringLiteral("价税合计：") + TotalText(totals, &InvoiceTotals::合计) +
                          QStringLiteral("元     税额：") + TotalText(totals, &InvoiceTotals::合计税额) +
                          QStringLiteral("元"));
    dlg.purpose = QStringLiteral("前台收款");
    dlg.returnButton = Command16;
    // The export is kept for these months before it is handed over.
    if (const RegistrationEntry *payer = m_state.payerEntry()) {
        PrintedBill mark;
        mark.DJ_ID = payer->登记ID;
        mark.receivables = m_state.selectedIds();
        mark.amount = m_state.selectedTotal();
        mark.user = gUserName;
        mark.printedOn = DTPicker2->date();
        // ... with what it is sent for, which a resumed export records.
        const KindChoice kind = currentKind();
        mark.kind = KindName(kind.kind);
        mark.method = kind.method;
        mark.wallet = WalletWord(WalletOf(kind.method));
        if (kind.kind == CollectionKind::ScanConfirmation) {
            mark.交易单号 = m_state.scanPaid交易单号;
            mark.商户订单号 = m_state.scanPaid商户订单号;
        }
        // ... and what it goes with, which it is recorded with whenever and
        // wherever its answer is read.
        mark.sent = sent;
        dlg.keepExportAs(mark);
        if (m_state.resumeExportMark != 0)
            dlg.resumeExport(m_state.resumeExportMark, m_state.resumeExportDocument,
                             m_state.sentExport ? m_state.sentExport->importFile : QString());
    }
    // Each export re-checks, under its mark, the months as they stand then:
    // the write-back this collection would run, as built now, with the
    // bills out it settles (and the mark itself taken back).
    dlg.recheckMonths = [statements = trial.statements, settles = m_state.settles, closed = periodClosedText()](qint64 mark) {
        BillsOutSettled s = settles;
        if (mark != 0)
            s.withdrawn << mark;
        return WriteBackRefusal(statements, s, closed);
    };
    Command16->setProperty("Tag", QString());
    m_state.issuedBill = QStringList{QString()};
    m_state.exportMark = 0;
    dlg.exec();
    m_state.exportMark = dlg.exportMark();
    m_state.exportMarkNamesBill = dlg.markNamesHandedBill();

    const QString tag = Command16->property("Tag").toString();
    if (tag.isEmpty()) {
        // Closed over an invoice the invoicing program printed, or one that
        // may have been issued: the export's mark stays for the next print
        // of these months; the dialog took it back when nothing was issued.
        m_state.exportMark = 0;
        return false;
    }
    m_state.issuedBill = tag.split(u',');
    while (m_state.issuedBill.size() < 3)
        m_state.issuedBill << QString();
    if (m_state.issuedBill.at(0).isEmpty())
        return false;
    return 票据最终处理();
}

bool frm停车费收费::票据最终处理()
{
    const IssuedBillRef bill{m_state.issuedBill.value(0), m_state.issuedBill.value(1),
                             m_state.issuedBill.value(2).toLongLong()};
    const WriteBackResult wb = ledgerFor(bill.入库单编号, bill.票据编号, true);
    if (!wb.ok() || wb.statements.isEmpty()) {
        printedButNotRecorded(bill, QStringLiteral("税额分摊出错"));
        return false;
    }
    CollectionRecording r = recordingFromPanel(bill, true);
    r.ledger = wb.statements;
    settleWith(r);
    // The export's mark goes with the recording of its bill.
    if (m_state.exportMark != 0)
        r.settles.withdrawn << m_state.exportMark;
    if (!storeRecording(r, true))
        return false;
    m_state.exportMark = 0;
    m_state.exportMarkNamesBill = false;
    m_state.settles = {};
    afterRecording();
    return true;
}

void frm停车费收费::settleWith(CollectionRecording &r) const
{
    r.settles = m_state.settles;
    r.settles.by = gUserName;
}

void frm停车费收费::closingStep(bool collected)
{
    Picture4->hide();
    // The white list follows money received: a bill issued in advance
    // collects no month, so nothing is paid up to a later date.
    if (collected)
        白名单处理();
}
