#include "settlement/frm税控发票退票处理.h"

#include "settlement/kept_bills.h"
#include "collection/printed_bills.h"
#include "settlement/tax_control_store.h"

#include "common/db.h"
#include "common/lock_waits.h"
#include "common/text_limits.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

using namespace taxcontrol;
using namespace settlement;

frm税控发票退票处理::frm税控发票退票处理(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm税控发票退票处理"));
    setWindowTitle(QStringLiteral("税控发票退票处理"));
    setModal(true);
    resize(560, 410);

    Frame1 = new QGroupBox(QStringLiteral("第一步"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(15, 10, 530, 258);
    auto row = [&](int i, const QString &caption, int y) {
        Label1[i] = new QLabel(caption, Frame1);
        Label1[i]->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        Label1[i]->setGeometry(15, y, 110, 24);
    };
    auto edit = [&](const QString &name, const QString &caption, const QRect &labelRect, const QRect &r) {
        if (!caption.isEmpty()) {
            auto *l = new QLabel(caption, Frame1);
            l->setGeometry(labelRect);
        }
        auto *e = new QLineEdit(Frame1);
        e->setObjectName(name);
        e->setGeometry(r);
        return e;
    };
    row(0, QStringLiteral("原发票号码"), 30);
    Text1 = edit(QStringLiteral("Text1"), {}, {}, {130, 28, 140, 26});
    row(1, QStringLiteral("发票代码"), 62);
    Text2 = edit(QStringLiteral("Text2"), {}, {}, {130, 60, 140, 26});
    // An invoice code is digits: letters typed or pasted are not taken.
    Text2->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Text2));
    Text4 = edit(QStringLiteral("Text4"), QStringLiteral("入库单编号"), {285, 30, 75, 24}, {360, 28, 155, 26});
    // The reason has a row of its own: the longest reasons of the printing
    // dialog's panel take some 20 characters.
    Text3 = edit(QStringLiteral("Text3"), QStringLiteral("退票原因"), {15, 94, 110, 24}, {130, 92, 385, 26});
    textlimits::limitTyping(Text3, RefundReasonLimit());
    row(2, QStringLiteral("负数发票票据簿"), 126);
    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(130, 124, 385, 26);
    auto *note1 = new QLabel(QStringLiteral("税控机退票处理实际上是再打印出一张同原发票一致的负数票据。"), Frame1);
    note1->setGeometry(15, 160, 500, 22);
    note1->setStyleSheet(QStringLiteral("color: blue;"));
    auto *note2 = new QLabel(QStringLiteral("请记住负数发票的号码！"), Frame1);
    note2->setGeometry(15, 184, 500, 22);
    note2->setStyleSheet(QStringLiteral("color: blue;"));
    Command1 = new QPushButton(QStringLiteral("税控机退票处理确定"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(330, 214, 185, 32);

    Frame2 = new QGroupBox(QStringLiteral("第二步（请输入已经打印出负数发票的编号）"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(15, 278, 530, 75);
    auto *l2 = new QLabel(QStringLiteral("负数发票号码"), Frame2);
    l2->setGeometry(15, 32, 110, 24);
    Combo2 = new QComboBox(Frame2);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(130, 30, 180, 26);
    Command2 = new QPushButton(QStringLiteral("负数发票确定"), Frame2);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(330, 27, 185, 32);
    Frame2->setEnabled(false);

    Command3 = new QPushButton(QStringLiteral("取消"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(445, 365, 100, 32);

    connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
    connect(Command1, &QPushButton::clicked, this, &frm税控发票退票处理::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm税控发票退票处理::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, [this] { reject(); });

    LoadBillBooks();
    try {
        m_settings = LoadTaxProgramSettings(gDeptCode, gUserId, StepTable::Refund);
    } catch (const db::Error &e) {
        msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle(), this);
        Command1->setEnabled(false);
        return;
    }
    Label1[0]->setProperty("tag", m_settings.programPath);
    Label1[1]->setProperty("tag", m_settings.machineId);
    Label1[2]->setProperty("tag", m_settings.windowTitle);
    if (m_settings.status == TaxProgramSettings::Status::NoMachine) {
        msg::show(kNoMachineMessage, msg::Icon::None, msg::Buttons::Ok, {}, this);
        Command1->setEnabled(false);
    } else if (m_settings.status == TaxProgramSettings::Status::NoOperator) {
        msg::show(kNoOperatorMessage, msg::Icon::None, msg::Buttons::Ok, {}, this);
        Command1->setEnabled(false);
    }
}

frm税控发票退票处理::~frm税控发票退票处理() = default;

void frm税控发票退票处理::Prefill(const TaxRefundRequest &request)
{
    m_purpose = QStringLiteral("票据打印");
    m_request = request;
    Text1->setText(request.number);
    Text2->setProperty("tag", request.amount);
    Text3->setText(request.reason);
    Text3->setProperty("tag", QString::number(request.billId));
    Text4->setText(request.batch);
    // The bill to refund, by its key, as it stands now: the refund records
    // against this bill only, while it is still as loaded here.
    m_refunded = {};
    m_refunded.id = request.billId;
    try {
        reloadRefunded(false);
    } catch (const db::Error &e) {
        msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle(), this);
    }
}

void frm税控发票退票处理::reloadRefunded(bool lock)
{
    const qint64 id = m_refunded.id;
    m_refunded = {};
    m_refunded.id = id;
    if (const auto r = db::firstLocking(lockwait::kBill, QStringLiteral("SELECT 入库单编号, 票据编号, 开票日期, 作废日期 FROM 票据 WHERE ID = ?") +
                                                             (lock ? db::dialect::forUpdate() : QString()),
                                                         {id})) {
        m_refunded.found = true;
        m_refunded.batch = r->text(QStringLiteral("入库单编号")).trimmed();
        m_refunded.number = r->text(QStringLiteral("票据编号")).trimmed();
        m_refunded.issued = !r->isNull(QStringLiteral("开票日期"));
        m_refunded.voided = !r->isNull(QStringLiteral("作废日期"));
    }
}

QString frm税控发票退票处理::refundProblem() const
{
    const Refunded &b = m_refunded;
    const bool printed = m_negativeOut;
    if (!b.found || b.number != m_request.number.trimmed() || b.batch != m_request.batch.trimmed())
        return QStringLiteral("要退票的发票 %1（入库单 %2）在票据库存中不存在，不能退票").arg(m_request.number, m_request.batch);
    if (Text1->text().trimmed() != b.number || Text4->text().trimmed() != b.batch)
        return QStringLiteral("原发票号码 %1（入库单 %2）不是刚刚打印、要退票的发票 %3（入库单 %4），不能退票。\n"
                              "这里只能为刚刚打印的发票退票。")
            .arg(Text1->text().trimmed(), Text4->text().trimmed(), b.number, b.batch);
    // Once the negative invoice is out, the refund is recorded whatever
    // became of the refunded bill meanwhile (answered voided or billed over
    // at another desk): the negative invoice is on paper.
    if (!printed && (b.issued || b.voided))
        return QStringLiteral("发票 %1（入库单 %2）%3，不能在这里退票")
            .arg(b.number, b.batch,
                 b.voided ? QStringLiteral("已作废（%1）").arg(StockBillStateOf(b.batch, b.number).voidReason.trimmed())
                          : QStringLiteral("已由其他工作站开出"));
    if (!QRegularExpression(QStringLiteral("^[0-9]*$")).match(Text2->text()).hasMatch())
        return QStringLiteral("发票代码只能是数字，请核对");
    return {};
}

bool frm税控发票退票处理::refundedBillIsTheOneOpened()
{
    const QString problem = refundProblem();
    if (problem.isEmpty())
        return true;
    msg::show(problem, msg::Icon::Warning, msg::Buttons::Ok, {}, this);
    return false;
}

QString frm税控发票退票处理::refundedNumber() const
{
    return m_refunded.found ? m_refunded.number : m_request.number.trimmed();
}

QString frm税控发票退票处理::refundedBatch() const
{
    return m_refunded.found ? m_refunded.batch : m_request.batch.trimmed();
}

QString frm税控发票退票处理::BatchOfBook() const
{
    return Combo1->currentIndex() >= 0 ? BatchOfBookText(Combo1->currentText()) : QString();
}

void frm税控发票退票处理::keepNegative(const QString &what)
{
    if (!m_negativeKept)
        return;
    // As printed: by its key when the stock holds it free, else told by the
    // number copied (or as not known).
    const Negative &n = m_negative;
    const bool keyed = n.billId > 0;
    QString shown;
    if (!keyed)
        shown = n.number.isEmpty()
                    ? n.batch + QStringLiteral(" 负数发票（退 %1，号码未知）").arg(refundedNumber())
                    : n.batch + u' ' + n.number + QStringLiteral("（负数发票，不是该票据簿的空白号码）");
    else if (!n.copied)
        shown = n.batch + u' ' + n.number + QStringLiteral("（负数发票，号码没有从税控软件复制，应为该号码）");
    try {
        PrintContext negative{m_request.registrationId, m_request.months,
                              -(Money::parse(m_request.amount).value_or(Money())), gUserName};
        negative.refundOf = m_request.keptBill;
        m_negativeKept = RekeepPrint(m_negativeKept, negative,
                                     keyed ? n.batch : QString(), keyed ? n.number : QString(), what, shown,
                                     collection::bill_purpose::refund());
    } catch (const db::Error &) {
        // It stays kept as it was: as being printed, its outcome not known.
    }
}

void frm税控发票退票处理::stopOnItsWay()
{
    m_onWay.stop();
}

void frm税控发票退票处理::done(int r)
{
    stopOnItsWay();
    QDialog::done(r);
}

void frm税控发票退票处理::forgetNegative()
{
    stopOnItsWay();
    try {
        ForgetPrint(m_negativeKept);
        m_negativeKept = 0;
    } catch (const db::Error &) {
    }
}

void frm税控发票退票处理::LoadBillBooks()
{
    Combo1->clear();
    try {
        for (const TaxBillBook &b : LoadTaxBillBooks(gDeptCode))
            Combo1->addItem(b.text);
    } catch (const db::Error &e) {
        msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle(), this);
    }
    Combo1->setCurrentIndex(-1);
}

void frm税控发票退票处理::Combo1_Click()
{
    if (Combo1->currentIndex() < 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QString batch = BatchOfBookText(Combo1->currentText());
        // The negative invoice this dialog printed is kept under its number
        // until the refund is recorded: it stays offered here, so that the
        // refund can be recorded under it after another book was looked at.
        const QList<FreeBill> bills =
            LoadFreeBills(batch, m_negativeKept > 0 ? QList<qint64>{m_negativeKept} : QList<qint64>{});
        Combo2->clear();
        for (const FreeBill &b : bills) {
            // The invoice being refunded was printed but is still a free
            // number: it cannot be the negative one.
            if (batch == Text4->text().trimmed() && b.票据编号 == Text1->text().trimmed())
                continue;
            Combo2->addItem(b.票据编号, b.ID);
        }
        Combo2->setCurrentIndex(Combo2->count() > 0 ? 0 : -1);
    } catch (const db::Error &e) {
        QApplication::restoreOverrideCursor();
        msg::show(e.text(), msg::Icon::None, msg::Buttons::Ok, {}, this);
        return;
    }
    QApplication::restoreOverrideCursor();
}

void frm税控发票退票处理::Command1_Click()
{
    if (isRunning())
        return;
    // Checked before the tax-control program prints anything: another bill
    // than the one printed, a code that is not digits, or a reason the
    // refund's record cannot keep would leave a negative invoice unrecorded.
    if (!refundedBillIsTheOneOpened() || !reasonFits())
        return;
    forgetNegative();
    const bool keeps = m_request.registrationId > 0 && !m_request.months.isEmpty();
    QString problem;
    // This run's negative invoices of the registration kept as being printed
    // that no dialog waits for: a keep below whose commit never answers is
    // the one not among them.
    const PrintContext ofRegistration{m_request.registrationId, m_request.months, Money(), gUserName};
    std::optional<QList<qint64>> keptBefore;
    if (keeps)
        keptBefore = PrintsKeptHereUnawaited(ofRegistration, QString(), kNegativePrinting);
    try {
        db::Transaction t;
        // The negative invoice is kept over the refunded invoice's months
        // before the program is driven, as the print is (written first: on
        // SQLite the write holds the database for the read below).
        // The number the program is expected to print, the first free number
        // of the book chosen, is kept by its key while the outcome is not
        // known: it is neither offered nor issued at any desk meanwhile
        // (nor is one no longer free, or kept by another print, named).
        m_expected = {};
        qint64 kept = 0;
        // The refunded invoice is never recorded as a collection's bill from
        // now on, at any desk: its negative invoice may come out.
        KeepFromRecording(m_request.keptBill);
        const QString batch = BatchOfBook();
        const bool expects = keeps && Combo2->count() > 0 && !batch.isEmpty();
        const Negative expected{batch, expects ? Combo2->itemText(0) : QString(),
                                expects ? Combo2->itemData(0).toLongLong() : 0, false};
        // The bill rows first, the refunded one and the negative number
        // expected together in key order, then (with the negative invoice
        // kept) the months: the order a settlement's recording takes them.
        if (db::engine() == db::Engine::PostgreSQL) {
            QList<qint64> bills{m_refunded.id};
            if (expects)
                bills << expected.billId;
            QVariantList binds;
            const QString marks = db::keyMarks(bills, binds);
            db::selectLocking(lockwait::kBill, QStringLiteral("SELECT ID FROM 票据 WHERE ID IN (") + marks +
                                                   QStringLiteral(") ORDER BY 入库单编号, 票据编号") + db::dialect::forUpdate(),
                                               binds);
        }
        if (keeps) {
            const Money negative = -(Money::parse(m_request.amount).value_or(Money()));
            const QString what = QStringLiteral("负数发票（退 %1）").arg(refundedNumber());
            PrintContext context{m_request.registrationId, m_request.months, negative, gUserName};
            context.refundOf = m_request.keptBill;
            kept = KeepPrint(context, batch, expected.number,
                             kNegativePrinting,
                             batch + u' ' + NumberWhilePrinting((expects ? expected.number + u' ' : QString()) + what),
                             collection::bill_purpose::refund());
            // On its way while this desk prints it: another desk told now
            // that nothing came out could be contradicted the next moment.
            collection::KeepOnItsWay(kept, kPrintOnItsWaySeconds);
            if (expects) {
                // Named by its key only while it is still a free number kept
                // by no other print (its lock in a statement of its own).
                db::selectLocking(lockwait::kBill, QStringLiteral("SELECT ID FROM 票据 WHERE ID = ?") + db::dialect::forUpdate(), {expected.billId});
                QVariantList binds{expected.billId, batch, expected.number};
                const QString notKept = collection::BillNotKept(QStringLiteral("票据"), {kept}, binds);
                if (db::first(QStringLiteral("SELECT ID FROM 票据 WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? "
                                             "AND 开票日期 IS NULL AND 作废日期 IS NULL AND ") +
                                  notKept,
                              binds))
                    m_expected = expected;
                else
                    collection::UpdatePrintedBill(kept, batch, QString(), kNegativePrinting,
                                                  batch + u' ' + NumberWhilePrinting(what));
            }
        }
        // The bill to refund as it stands now, locked: one issued or voided
        // at another workstation since the dialog opened is refused before
        // anything is printed.
        reloadRefunded(true);
        problem = refundProblem();
        if (problem.isEmpty()) {
            t.commit();
            m_negativeKept = kept;
            if (kept != 0) {
                m_onWay.start(kept);
            }
        }
    } catch (const db::Error &e) {
        QString told = QStringLiteral("退票记录没有保存，没有退票：") + e.text();
        if (keeps && db::commitOutcomeUnknown(e)) {
            // The commit's answer never came: a negative invoice it kept is
            // read back and taken back (the program was not driven: nothing
            // came out), never left held as printing unread.
            const std::optional<QList<qint64>> now = PrintsKeptHereUnawaited(ofRegistration, QString(), kNegativePrinting);
            told = QStringLiteral("退票记录没有保存，没有退票：与数据库的连接在保存时中断了，经核对没有保存。");
            try {
                if (!now || !keptBefore)
                    throw db::Error(QStringLiteral("数据库现在不能读取"));
                for (const qint64 id : *now)
                    if (!keptBefore->contains(id)) {
                        ForgetPrint(id);
                        told = QStringLiteral("没有退票：与数据库的连接在保存退票记录时中断了，经核对它已保存，现已撤回（负数发票没有打印）。");
                    }
            } catch (const db::Error &) {
                told = QStringLiteral("没有退票：与数据库的连接在保存退票记录时中断了，不能确定它是否已经保存。已保存的，它的负数发票记为正在打印、"
                                      "结果未知，等待结束后选择该登记时会询问：请回答“没有打印”。");
            }
        }
        msg::show(told, msg::Icon::Warning, msg::Buttons::Ok, {}, this);
        return;
    }
    if (!problem.isEmpty()) {
        msg::show(problem, msg::Icon::Warning, msg::Buttons::Ok, {}, this);
        return;
    }
    m_runBatch = BatchOfBook();
    m_captured.clear();
    Command3->setEnabled(false);
    Combo2->setCurrentIndex(-1);
    Command1->setEnabled(false);
    // The book stays as it is while the program is driven: another book would
    // replace the number the run copies with that book's first free one.
    Combo1->setEnabled(false);
    RunValues v;
    v.originalNumber = Text1->text().trimmed();   // as checked above
    v.originalCode = Text2->text();
    auto *run = new TaxControlRun(RunKind::Refund, m_settings, v,
                                  [this](const QString &number) {
                                      // What the program printed, whatever
                                      // the lists show later.
                                      m_captured = number.trimmed();
                                      const int i = Combo2->findText(number, Qt::MatchExactly);
                                      if (i >= 0)
                                          Combo2->setCurrentIndex(i);
                                      return i >= 0;
                                  },
                                  this);
    run->setTickInterval(m_tickMs);
    connect(run, &TaxControlRun::finished, this, &frm税控发票退票处理::runFinished);
    m_run = run;
    run->start();
}

void frm税控发票退票处理::runFinished()
{
    if (!m_run)
        return;
    const TaxControlRun::Result r = m_run->result();
    m_run->deleteLater();
    m_run = nullptr;
    Combo1->setEnabled(true);
    raise();
    activateWindow();
    if (r.end != TaxControlRun::End::Completed) {
        if (r.acted) {
            // Stopped after the program was filled in: the negative invoice
            // may have come out, and what was typed may still be there.
            askWhetherPrinted(r.message + QStringLiteral("\n\n自动操作中途停止。") + kLeftInProgram + QStringLiteral("\n\n"));
            return;
        }
        // Nothing was typed or clicked: nothing can have printed, and the
        // dialog may be left again.
        forgetNegative();
        Command1->setEnabled(true);
        Command3->setEnabled(true);
        msg::show(r.message, msg::Icon::None, msg::Buttons::Ok, {}, this);
        return;
    }
    if (msg::show(QStringLiteral("退票过程是否正确？"), msg::Icon::Question, msg::Buttons::YesNo, {}, this) != msg::Yes) {
        askWhetherPrinted({});
        return;
    }
    negativeInvoicePrinted();
}

void frm税控发票退票处理::askWhetherPrinted(const QString &lead)
{
    // A negative invoice that came out is recorded in step two, as after a
    // run that went right; one that did not leaves the run to be repeated,
    // or the dialog to be left with nothing recorded.
    if (msg::askDefaultNo(lead + QStringLiteral("税控软件是否已经打印出负数发票？"), msg::Icon::Question, {}, this) == msg::Yes) {
        negativeInvoicePrinted();
        return;
    }
    forgetNegative();
    m_ranWithoutNegative = true;
    Command1->setEnabled(true);
    Command3->setEnabled(true);
}

void frm税控发票退票处理::negativeInvoicePrinted()
{
    m_negativeOut = true;
    // Known to be out now: kept anew below as printed, which any desk may
    // record.
    stopOnItsWay();
    // The negative invoice is the one this run printed: the number copied
    // from the program, of the book chosen when the run started.
    // Nothing copied: the number expected is the one most likely on paper,
    // and stays kept by its key (told as not copied).
    m_negative = m_captured.isEmpty() && m_expected.billId > 0 && m_expected.batch == m_runBatch
                     ? m_expected
                     : Negative{m_runBatch, m_captured, 0, !m_captured.isEmpty()};
    try {
        QString batch;
        if (m_negative.copied)
            if (const auto b = PrintedFreeBill(m_runBatch, m_captured, gDeptCode, &batch))
                m_negative = {batch, b->票据编号, b->ID, true};
    } catch (const db::Error &) {
        // Told by its number, without its key.
    }
    keepNegative(kNegativeNotRecorded);
    Command1->setEnabled(false);
    Frame2->setEnabled(true);
    Frame1->setEnabled(true);
    if (Combo2->currentIndex() < 0)
        msg::show(QStringLiteral("请选择负数发票号码"), msg::Icon::None, msg::Buttons::Ok, {}, this);
}

void frm税控发票退票处理::Command2_Click()
{
    // A refusal writes nothing and may be for good (no book holds the
    // negative number, the amount handed over is not a number): from then on
    // 取消 is offered too, with the question that says what stays written.
    if (Combo1->currentIndex() < 0 || Combo2->currentIndex() < 0) {
        Command3->setEnabled(true);
        msg::show(QStringLiteral("请选择负数发票号码"), msg::Icon::None, msg::Buttons::Ok, {}, this);
        return;
    }
    if (!refundedBillIsTheOneOpened() || !reasonFits()) {
        Command3->setEnabled(true);
        return;
    }
    // The negative invoice is the one the program printed, its number
    // copied when it printed: a book or number chosen in the lists since is
    // not what came out, and is refused (the lists are set back to it).
    if (m_negative.copied && m_negative.billId > 0
        && (BatchOfBookText(Combo1->currentText()) != m_negative.batch
            || Combo2->currentData().toLongLong() != m_negative.billId)) {
        const QString chosen = QStringLiteral("%1（入库单 %2）").arg(Combo2->currentText(), BatchOfBookText(Combo1->currentText()));
        showNegativePrinted();
        Command3->setEnabled(true);
        msg::show(QStringLiteral("税控软件打印的负数发票是 %1（入库单 %2），不是所选的 %3：退票记录打印出的负数发票。\n"
                                 "已重新选择该号码，请核对后再按“负数发票确定”。")
                      .arg(m_negative.number, m_negative.batch, chosen),
                  msg::Icon::Warning, msg::Buttons::Ok, {}, this);
        return;
    }
    // 是 records the refund: Enter alone does not. 否 leaves a way on (choose
    // another number) and a way out (取消, Esc, the frame: leaving says what
    // stays unrecorded, and the negative invoice stays kept).
    if (msg::askDefaultNo(QStringLiteral("请确认打印出的负数发票的号码是否为：") + Combo2->currentText() + u'?',
                          msg::Icon::Question, {}, this)
        != msg::Yes) {
        Command3->setEnabled(true);
        return;
    }
    const auto amount = Money::parse(Text2->property("tag").toString());
    if (!amount) {
        Command3->setEnabled(true);
        msg::show(QStringLiteral("原发票的金额“%1”不是数字，无法记录退票").arg(Text2->property("tag").toString()),
                  msg::Icon::None, msg::Buttons::Ok, {}, this);
        return;
    }
    // The bill the dialog was opened for, by its key: never another one
    // typed into the boxes.
    RefundRecord rec;
    rec.batch = m_refunded.batch;
    rec.number = m_refunded.number;
    rec.billId = m_refunded.id;
    rec.reason = Text3->text();
    rec.amount = *amount;
    rec.negativeBatch = BatchOfBookText(Combo1->currentText());
    rec.negativeNumber = Combo2->currentText();
    rec.negativeBillId = Combo2->currentData().toLongLong();
    rec.today = clock_::today();
    rec.operatorName = gUserName;
    // The refunded invoice and the negative one, kept as printed and not
    // recorded, are settled (voided) with the refund.
    for (qint64 kept : {m_request.keptBill, m_negativeKept})
        if (kept > 0)
            rec.settlesPrinted << kept;
    rec.negativeKept = m_negativeKept;
    QString note;
    try {
        note = RecordRefund(rec);
    } catch (const RefundSettledElsewhere &e) {
        // Recorded (or answered) at another desk: nothing more to do here.
        m_negativeKept = 0;
        msg::show(e.text(), msg::Icon::Information, msg::Buttons::Ok, {}, this);
        m_toldUnrecorded = true;
        QDialog::reject();
        return;
    } catch (const db::Error &e) {
        // Nothing of the refund was written (one transaction). The dialog
        // keeps its entries for another try.
        Command3->setEnabled(true);
        msg::show(e.text() + u'\n' + unrecordedText(), msg::Icon::Warning, msg::Buttons::Ok, {}, this);
        return;
    }
    m_negativeKept = 0;
    QString done = QStringLiteral("退票操作完成！");
    if (!note.isEmpty())
        done += u'\n' + note;
    if (!m_negative.number.isEmpty() && (m_negative.batch != rec.negativeBatch || m_negative.number != rec.negativeNumber)) {
        if (m_negative.billId > 0)
            done += QStringLiteral("\n负数发票应为 %1（入库单 %2），与记录的 %3（入库单 %4）不同：%1 也已作废（打印错误）。")
                        .arg(m_negative.number, m_negative.batch, rec.negativeNumber, rec.negativeBatch);
        else
            done += QStringLiteral("\n税控软件打印负数发票时复制的号码是 %1（入库单 %2），票据中没有这个空白号码，没有作废：请告知票据管理员核对。")
                        .arg(m_negative.number, m_negative.batch);
    }
    msg::show(done, msg::Icon::None, msg::Buttons::Ok, {}, this);
    accept();
}

void frm税控发票退票处理::showNegativePrinted()
{
    for (int i = 0; i < Combo1->count(); ++i)
        if (BatchOfBookText(Combo1->itemText(i)) == m_negative.batch) {
            Combo1->setCurrentIndex(i);
            Combo1_Click();
            break;
        }
    Combo2->setCurrentIndex(Combo2->findData(m_negative.billId));
}

bool frm税控发票退票处理::reasonFits()
{
    const QString problem = RefundReasonProblem(Text3->text());
    if (problem.isEmpty())
        return true;
    msg::show(problem, msg::Icon::Warning, msg::Buttons::Ok, {}, this);
    Text3->setFocus();
    return false;
}

QString frm税控发票退票处理::unrecordedText() const
{
    // The bills as they stand now: another workstation may have voided or
    // issued either since this dialog read them.
    const QString refunded = QStringLiteral("原发票 %1（入库单 %2）").arg(refundedNumber(), refundedBatch());
    const bool known = !m_negative.number.isEmpty();
    const QString negative = known ? QStringLiteral("负数发票 %1（入库单 %2）").arg(m_negative.number, m_negative.batch)
                                   : QStringLiteral("负数发票（号码未知）");
    StockBillState refundedNow, negativeNow;
    bool read = true;
    try {
        refundedNow = StockBillStateOf(refundedBatch(), refundedNumber());
        if (known)
            negativeNow = StockBillStateOf(m_negative.batch, m_negative.number);
    } catch (const db::Error &) {
        read = false;
    }
    QString text;
    if (read && refundedNow.free() && (!known || negativeNow.free()))
        text = QStringLiteral("退票没有记录：%1 和 %2 都没有作废，数据库中没有写入任何数据。\n"
                              "可以重新选择负数发票号码后再按“负数发票确定”；若关闭，请在税控开票程序中核对负数发票，"
                              "并请票据管理员作废这两张发票。")
                   .arg(refunded, negative);
    else if (read)
        text = QStringLiteral("退票没有记录，本次退票在数据库中没有写入任何数据。现在 %1%2，%3%4。\n"
                              "若关闭，请在税控开票程序中核对负数发票，并请票据管理员核对这两张发票。")
                   .arg(refunded, refundedNow.text(), negative, known ? negativeNow.text() : QStringLiteral("的状态无法核对"));
    else
        text = QStringLiteral("退票没有记录，本次退票在数据库中没有写入任何数据：%1，%2。\n"
                              "若关闭，请在税控开票程序中核对负数发票，并请票据管理员核对这两张发票。")
                   .arg(refunded, negative);
    bool kept = false;
    try {
        kept = m_negativeKept > 0 && collection::HoldOpen(m_negativeKept);
    } catch (const db::Error &) {
    }
    if (kept)
        text += QStringLiteral("\n负数发票已记为“已打印票据”：在收费窗口选择该登记时（它已注销的，在这件事处理完之前仍列在那里），"
                               "以及再为这些月份打印或记录票据时，会先询问。");
    return text;
}

bool frm税控发票退票处理::mayLeave()
{
    // Never while the program is driven. 取消 stays away once a run started,
    // but after a run that printed the negative invoice (step two open) Esc
    // and the frame still leave, after the question below.
    if (isRunning() || (!Command3->isEnabled() && !Frame2->isEnabled()))
        return false;
    if (!Frame2->isEnabled()) {
        if (m_ranWithoutNegative) {
            // A run was made but, as the operator said, printed no negative
            // invoice: nothing of the refund is recorded.
            msg::show(QStringLiteral("退票没有记录：原发票 %1（入库单 %2）没有作废，也没有负数发票的记录，数据库中没有写入任何数据。\n"
                                     "原发票仍需作废时，请在税控开票程序中作废它；若税控软件其实已打印出负数发票，"
                                     "请在税控开票程序中核对，并告知票据管理员这两张发票的号码。")
                          .arg(refundedNumber(), refundedBatch()),
                      msg::Icon::Information, msg::Buttons::Ok, {}, this);
            m_toldUnrecorded = true;
        }
        return true;
    }
    // The negative invoice was printed (the run was confirmed) but the
    // refund is not recorded: say what stays as it is before leaving.
    // 是 leaves a printed negative invoice unrecorded: Enter alone stays.
    // The negative invoice stays kept as it was printed, whatever book and
    // number the lists show now.
    if (msg::askDefaultNo(unrecordedText() + QStringLiteral("\n确实要关闭吗？"), msg::Icon::Question, {}, this) != msg::Yes)
        return false;
    m_toldUnrecorded = true;
    return true;
}

void frm税控发票退票处理::closeEvent(QCloseEvent *e)
{
    if (isRunning() || (!Command3->isEnabled() && !Frame2->isEnabled())) {
        e->ignore();
        return;
    }
    reject();
    if (isVisible())
        e->ignore();
    else
        e->accept();
}

void frm税控发票退票处理::reject()
{
    if (!mayLeave())
        return;
    QDialog::reject();
}
