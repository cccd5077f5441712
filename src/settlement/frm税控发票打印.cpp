#include "settlement/frm税控发票打印.h"

#include "settlement/frm税控发票退票处理.h"

#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace taxcontrol;
using namespace settlement;

namespace {

QLabel *label(QWidget *parent, const QString &name, const QString &text, const QRect &r)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(r);
    return l;
}

} // namespace

frm税控发票打印::frm税控发票打印(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm税控发票打印"));
    setWindowTitle(QStringLiteral("税控发票打印"));
    setModal(true);
    buildForm();

    // Opening: the books, today, the issuer, then the program's settings.
    LoadBillBooks();
    Text[16]->setText(QLocale().toString(clock_::today(), QLocale::ShortFormat));
    Text[17]->setText(gUserName);
    Text[14]->clear();
    try {
        m_settings = LoadTaxProgramSettings(gDeptCode, gUserId, StepTable::Print);
    } catch (const db::Error &e) {
        m_settings.status = TaxProgramSettings::Status::NoMachine;
        msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle(), this);
        Command1->setEnabled(false);
        return;
    }
    if (m_settings.status == TaxProgramSettings::Status::NoMachine) {
        msg::show(kNoMachineMessage, msg::Icon::None, msg::Buttons::Ok, {}, this);
        Command1->setEnabled(false);
    } else if (m_settings.status == TaxProgramSettings::Status::NoOperator) {
        msg::show(kNoOperatorMessage, msg::Icon::None, msg::Buttons::Ok, {}, this);
        Command1->setEnabled(false);
    }
}

frm税控发票打印::~frm税控发票打印() = default;

void frm税控发票打印::buildForm()
{
    resize(800, 530);
    Label2[21] = label(this, QStringLiteral("Label2(21)"), QStringLiteral("请选择票据本"), {20, 12, 95, 22});
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(120, 10, 300, 26);

    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setGeometry(20, 45, 760, 420);
    Picture1->setStyleSheet(QStringLiteral("QFrame#Picture1 { background: #fbf7ea; } QLabel { color: #7a3b12; }"));
    QWidget *p = Picture1;
    Label2[0] = label(p, QStringLiteral("Label2(0)"), QStringLiteral("上海市服务业、娱乐业、文化体育业统一发票"), {0, 8, 760, 28});
    QFont big = Label2[0]->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    Label2[0]->setFont(big);
    Label2[0]->setAlignment(Qt::AlignCenter);
    Label2[1] = label(p, QStringLiteral("Label2(1)"), QStringLiteral("存  根  联"), {0, 38, 760, 20});
    Label2[1]->setAlignment(Qt::AlignCenter);
    Label2[2] = label(p, QStringLiteral("Label2(2)"), QStringLiteral("发票代码"), {20, 70, 70, 22});
    Label1[2] = label(p, QStringLiteral("Label1(2)"), QStringLiteral("131001260101"), {95, 70, 200, 22});
    Label2[3] = label(p, QStringLiteral("Label2(3)"), QStringLiteral("发票号码"), {420, 70, 70, 22});
    Combo1 = new QComboBox(p);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(495, 67, 180, 26);
    Label2[6] = label(p, QStringLiteral("Label2(6)"), QStringLiteral("税 控 码"), {20, 100, 70, 22});
    Label1[0] = label(p, QStringLiteral("Label1(0)"), QStringLiteral("2046 8135 0972 6421 3308"), {95, 100, 260, 22});
    Label2[7] = label(p, QStringLiteral("Label2(7)"), QStringLiteral("机打号码"), {420, 100, 70, 22});
    Label1[1] = label(p, QStringLiteral("Label1(1)"), QString(), {495, 100, 180, 22});
    Label2[4] = label(p, QStringLiteral("Label2(4)"), QStringLiteral("开票日期"), {20, 131, 70, 22});
    Label2[5] = label(p, QStringLiteral("Label2(5)"), QStringLiteral("付款单位（个人）"), {270, 131, 120, 22});
    auto edit = [&](int n, const QRect &r) {
        auto *e = new QLineEdit(p);
        e->setObjectName(QStringLiteral("Text%1").arg(n));
        e->setGeometry(r);
        Text[n] = e;
    };
    edit(16, {95, 128, 150, 26});
    edit(15, {395, 128, 345, 26});
    Label2[8] = label(p, QStringLiteral("Label2(8)"), QStringLiteral("经营项目"), {20, 165, 330, 22});
    Label2[9] = label(p, QStringLiteral("Label2(9)"), QStringLiteral("单价"), {360, 165, 110, 22});
    Label2[10] = label(p, QStringLiteral("Label2(10)"), QStringLiteral("数量"), {480, 165, 100, 22});
    Label2[11] = label(p, QStringLiteral("Label2(11)"), QStringLiteral("金  额"), {590, 165, 150, 22});
    for (int line = 0; line < 3; ++line) {
        const int y = 190 + line * 30;
        const int first = 1 + line * 4;
        edit(first, {20, y, 330, 26});
        edit(first + 1, {360, y, 110, 26});
        edit(first + 2, {480, y, 100, 26});
        edit(first + 3, {590, y, 150, 26});
    }
    Label2[12] = label(p, QStringLiteral("Label2(12)"), QStringLiteral("备注"), {20, 284, 60, 22});
    edit(14, {85, 282, 655, 26});
    Label2[13] = label(p, QStringLiteral("Label2(13)"), QStringLiteral("合计金额（大写）"), {20, 320, 120, 22});
    Label1[3] = label(p, QStringLiteral("Label1(3)"), QString(), {145, 320, 340, 22});
    Label2[14] = label(p, QStringLiteral("Label2(14)"), QStringLiteral("￥"), {500, 320, 20, 22});
    Label1[4] = label(p, QStringLiteral("Label1(4)"), QString(), {525, 320, 150, 22});
    Label2[15] = label(p, QStringLiteral("Label2(15)"), QStringLiteral("收款单位"), {20, 352, 160, 22});
    Label2[16] = label(p, QStringLiteral("Label2(16)"), QStringLiteral("税务登记号"), {200, 352, 160, 22});
    Label2[17] = label(p, QStringLiteral("Label2(17)"), QStringLiteral("机器编码"), {380, 352, 160, 22});
    Label2[18] = label(p, QStringLiteral("Label2(18)"), QStringLiteral("开户银行及账号"), {20, 382, 160, 22});
    Label2[19] = label(p, QStringLiteral("Label2(19)"), QStringLiteral("收 款 人"), {380, 382, 80, 22});
    Label2[20] = label(p, QStringLiteral("Label2(20)"), QStringLiteral("开 票 人"), {540, 382, 70, 22});
    edit(17, {615, 380, 125, 26});
    Text[16]->setReadOnly(true);
    Text[17]->setReadOnly(true);

    Label2[24] = label(this, QStringLiteral("Label2(24)"), QStringLiteral("出现错误！"), {20, 482, 200, 26});
    Label2[24]->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Label2[24]->hide();
    Command1 = new QPushButton(QStringLiteral("打印发票"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(560, 478, 105, 32);
    Command2 = new QPushButton(QStringLiteral("关 闭"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(675, 478, 105, 32);

    // The panel for a print that went wrong, drawn over the form.
    Picture2 = new QFrame(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameShape(QFrame::Panel);
    Picture2->setFrameShadow(QFrame::Raised);
    Picture2->setAutoFillBackground(true);
    Picture2->setGeometry(120, 70, 560, 380);
    QWidget *q = Picture2;
    Label2[26] = label(q, QStringLiteral("Label2(26)"), QStringLiteral("未正常打印处理"), {20, 10, 520, 26});
    QFont head = Label2[26]->font();
    head.setBold(true);
    head.setPointSize(head.pointSize() + 2);
    Label2[26]->setFont(head);
    Label2[22] = label(q, QStringLiteral("Label2(22)"), QStringLiteral("请确定未能打印的原因："), {20, 42, 520, 22});
    const QStringList reasons{QStringLiteral("打印机无动作（打印机联机正常）"), QStringLiteral("打印机送纸故障或打印字迹不清楚"),
                              QStringLiteral("打印内容有误"), QStringLiteral("税控发票打印软件运行不正常（报错误信息）"),
                              QStringLiteral("装错税控发票")};
    for (int i = 0; i < 5; ++i) {
        Option1[i] = new QRadioButton(reasons.at(i), q);
        Option1[i]->setObjectName(QStringLiteral("Option1(%1)").arg(i));
        Option1[i]->setGeometry(40, 68 + i * 28, 380, 24);
        connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    Command4 = new QPushButton(QStringLiteral("作废装错的发票"), q);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setGeometry(420, 66 + 4 * 28, 125, 28);
    Command4->hide();
    Label2[23] = label(q, QStringLiteral("Label2(23)"), QStringLiteral("请您选择接下来的操作："), {20, 215, 520, 22});
    Check1 = new QCheckBox(QStringLiteral("刚刚打印的发票做退票处理"), q);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(40, 240, 400, 24);
    Check3 = new QCheckBox(QStringLiteral("取消收款记录"), q);
    Check3->setObjectName(QStringLiteral("Check3"));
    Check3->setGeometry(40, 268, 400, 24);
    Check2 = new QCheckBox(QStringLiteral("重新打印"), q);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(40, 296, 400, 24);
    for (QCheckBox *c : {Check1, Check2})
        c->setChecked(true);
    // Printing from the settlement records no collection here: there is
    // nothing to cancel, so the choice is not offered.
    Check3->setChecked(false);
    Check3->hide();
    Command3 = new QPushButton(QStringLiteral("确定"), q);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(440, 332, 100, 32);
    Picture2->hide();

    connect(Combo2, &QComboBox::activated, this, [this](int) { Combo2_Click(); });
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int) { Combo1_Click(); });
    connect(Command1, &QPushButton::clicked, this, &frm税控发票打印::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    connect(Command3, &QPushButton::clicked, this, &frm税控发票打印::Command3_Click);
    setTabOrder(Combo2, Combo1);
    setTabOrder(Combo1, Command1);
    setTabOrder(Command1, Command2);
}

void frm税控发票打印::LoadBillBooks()
{
    Combo2->clear();
    try {
        for (const TaxBillBook &b : LoadTaxBillBooks(gDeptCode))
            Combo2->addItem(b.text);
    } catch (const db::Error &e) {
        msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle(), this);
    }
    Combo2->setCurrentIndex(-1);
}

void frm税控发票打印::Combo2_Click()
{
    if (Combo2->currentIndex() < 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QList<FreeBill> bills = LoadFreeBills(BatchOfBookText(Combo2->currentText()));
        QSignalBlocker block(Combo1);
        Combo1->clear();
        for (const FreeBill &b : bills)
            Combo1->addItem(b.票据编号, b.ID);
        Combo1->setCurrentIndex(-1);
    } catch (const db::Error &e) {
        QApplication::restoreOverrideCursor();
        msg::show(e.text(), msg::Icon::None, msg::Buttons::Ok, {}, this);
        return;
    }
    if (Combo1->count() > 0)
        Combo1->setCurrentIndex(0);
    QApplication::restoreOverrideCursor();
}

void frm税控发票打印::Combo1_Click()
{
    if (Combo1->currentIndex() >= 0)
        Label1[1]->setText(Combo1->currentText());
}

void frm税控发票打印::Fill(const TaxInvoiceFill &fill)
{
    Text[15]->setText(fill.payer);
    for (int line = 0; line < 3; ++line) {
        const TaxInvoiceLine l = line < fill.lines.size() ? fill.lines.at(line) : TaxInvoiceLine{};
        const int first = 1 + line * 4;
        Text[first]->setText(l.item);
        Text[first]->setProperty("tag", l.code);
        Text[first + 1]->setText(l.price);
        Text[first + 2]->setText(l.quantity);
        Text[first + 3]->setText(l.amount);
    }
    Text[14]->setText(fill.remark);
    Label1[4]->setText(fill.total);
    Label1[4]->setProperty("amount", fill.exactTotal.isEmpty() ? fill.total : fill.exactTotal);
    Label1[3]->setText(fill.totalInWords);
    m_context = {fill.registrationId, fill.months, fill.amount, gUserName, {}, fill.advanceOver};
    m_context.writtenOff = fill.writtenOff;
    m_context.billedOn = fill.billedOn;
    m_context.bill = fill.bill;
    m_anotherOver = fill.anotherOver;
}

std::optional<IssuedBillRef> frm税控发票打印::PrintInvoice()
{
    m_issued.reset();
    exec();
    return m_issued;
}

void frm税控发票打印::Command1_Click()
{
    if (isRunning())
        return;
    if (Combo2->currentIndex() < 0) {
        msg::show(QStringLiteral("未选择票据簿"), msg::Icon::None, msg::Buttons::Ok, {}, this);
        return;
    }
    if (m_context.keeps() && !m_unansweredKeep.isEmpty()) {
        // A keep of this dialog whose commit never answered and could not be
        // read back then: the program was never driven for it, so nothing
        // came out. Read again; one it stored is taken back (its number free
        // again, never voided), before anything else is asked or kept.
        const std::optional<QList<qint64>> now = PrintsKeptHereUnawaited(m_context, m_unansweredKeep);
        try {
            if (!now)
                throw db::Error(QStringLiteral("数据库现在不能读取"));
            for (const qint64 id : *now)
                if (!m_keptBeforeUnanswered.contains(id))
                    ForgetPrint(id);
        } catch (const db::Error &) {
            msg::show(QStringLiteral("上次保存打印记录时与数据库的连接中断了，仍不能确定那条打印记录是否已经保存，没有打印。请稍后再按“打印发票”。"),
                      msg::Icon::Warning, msg::Buttons::Ok, {}, this);
            return;
        }
        m_unansweredKeep.clear();
        m_keptBeforeUnanswered.clear();
    }
    if (m_context.keeps()) {
        const QString batch = BatchOfBookText(Combo2->currentText());
        const QString number = Combo1->currentIndex() >= 0 ? Combo1->currentText() : QString();
        const QString shown = batch + u' ' + NumberWhilePrinting(number);
        QList<qint64> keptBefore;
        try {
            // An invoice of an earlier print of these months that is not
            // recorded (a print that went wrong and was not refunded, one kept
            // at another workstation): another only after 是.
            if (!AskAnotherBillOver(m_context.months, QStringLiteral("是否要再打印一张票据？"), &m_anotherOver, this)) {
                Command1->setEnabled(true);
                Command2->setEnabled(true);
                return;
            }
            // Kept before the program is driven: a print whose answer never
            // comes (the program ends, the workstation stops) stays known.
            // The number expected is kept by key while the outcome is not
            // known: it is neither offered nor issued at any desk meanwhile.
            // Only while the months are still unpaid: one collected at
            // another workstation since the bill was checked is not billed
            // again, and no print stays kept over it.
            // This run's earlier prints told the same way that no dialog
            // waits for, so that a keep whose commit never answers is told
            // apart from them when it is read back.
            const std::optional<QList<qint64>> before = PrintsKeptHereUnawaited(m_context, shown);
            if (!before)
                throw db::Error(QStringLiteral("数据库现在不能读取"));
            keptBefore = *before;
            PrintRefusal refusal;
            m_context.keptOver = m_anotherOver;
            m_kept = KeepPrintOfUnpaidMonths(m_context, batch, number, kPrinting, shown, &refusal);
            if (!m_kept) {
                // The number taken elsewhere: the book's free numbers as they
                // stand now, the first chosen, for the cashier to check
                // against the program before printing.
                if (refusal.number)
                    Combo2_Click();
                msg::show(refusal.message, msg::Icon::Warning, msg::Buttons::Ok, {}, this);
                Command1->setEnabled(true);
                Command2->setEnabled(true);
                return;
            }
            startOnItsWay();
        } catch (const db::Error &e) {
            // The commit's answer never came: what the database holds now
            // tells whether the print was kept, never "没有保存" unread.
            std::optional<qint64> stored = 0;
            if (db::commitOutcomeUnknown(e)) {
                const std::optional<QList<qint64>> now = PrintsKeptHereUnawaited(m_context, shown);
                stored = now ? std::optional<qint64>(0) : std::nullopt;
                if (now)
                    for (const qint64 id : *now)
                        if (!keptBefore.contains(id))
                            stored = id;
            }
            if (stored && *stored > 0) {
                // Kept as it committed: printed as if the answer had come.
                m_kept = *stored;
                startOnItsWay();
            } else {
                if (!stored) {
                    m_unansweredKeep = shown;
                    m_keptBeforeUnanswered = keptBefore;
                }
                msg::show(!stored ? QStringLiteral("与数据库的连接在保存打印记录时中断了，不能确定打印记录是否已经保存，没有打印。\n"
                                                   "再按“打印发票”时先核对它：已保存的记为没有打印，它的号码仍是空白号码。")
                          : db::commitOutcomeUnknown(e)
                              ? QStringLiteral("打印记录没有保存，没有打印：与数据库的连接在保存时中断了，经核对没有保存。")
                              : QStringLiteral("打印记录没有保存，没有打印：") + e.text(),
                          msg::Icon::Warning, msg::Buttons::Ok, {}, this);
                Command1->setEnabled(true);
                Command2->setEnabled(true);
                return;
            }
        }
    }
    Command2->setEnabled(false);
    Command1->setEnabled(false);
    // The book and the number stay as they are while the program is driven:
    // the bill handed back is the one this run printed.
    Combo2->setEnabled(false);
    Combo1->setEnabled(false);
    m_runBatch = BatchOfBookText(Combo2->currentText());
    m_runNumber = Combo1->currentIndex() >= 0 ? Combo1->currentText() : QString();
    m_runBillId = Combo1->currentIndex() >= 0 ? Combo1->currentData().toLongLong() : 0;
    m_settledElsewhere = false;
    RunValues v;
    v.payer = Text[15]->text();
    for (int line = 0; line < 3; ++line) {
        const int first = 1 + line * 4;
        v.lines[line] = {Text[first]->property("tag").toString(), Text[first + 1]->text(), Text[first + 2]->text(),
                         Text[first + 3]->text()};
    }
    v.remark = Text[14]->text();
    auto *run = new TaxControlRun(RunKind::Print, m_settings, v,
                                  [this](const QString &number) {
                                      Combo1->setCurrentIndex(-1);
                                      const int i = Combo1->findText(number, Qt::MatchExactly);
                                      Combo1->setCurrentIndex(i);
                                      if (i >= 0) {
                                          m_runNumber = Combo1->itemText(i);
                                          m_runBillId = Combo1->itemData(i).toLongLong();
                                          return true;
                                      }
                                      // Not a free number of the book
                                      // listed: the program printed it all
                                      // the same. It is kept by its key
                                      // when another book of the
                                      // department holds it free, else by
                                      // the number copied.
                                      m_runNumber = number.trimmed();
                                      m_runBillId = 0;
                                      Label1[1]->setText(m_runNumber);   // the number the program printed
                                      try {
                                          QString batch;
                                          if (const auto b = PrintedFreeBill(m_runBatch, m_runNumber, gDeptCode, &batch)) {
                                              m_runBatch = batch;
                                              m_runBillId = b->ID;
                                          }
                                      } catch (const db::Error &) {
                                      }
                                      return false;
                                  },
                                  this);
    run->setTickInterval(m_tickMs);
    connect(run, &TaxControlRun::finished, this, &frm税控发票打印::runFinished);
    m_run = run;
    run->start();
}

void frm税控发票打印::endRun()
{
    Combo2->setEnabled(true);
    Combo1->setEnabled(true);
}

void frm税控发票打印::runFinished()
{
    if (!m_run)
        return;
    const TaxControlRun::Result r = m_run->result();
    m_run->deleteLater();
    m_run = nullptr;
    endRun();
    using End = TaxControlRun::End;
    raise();
    activateWindow();
    if (r.end != End::Completed) {
        if (r.acted) {
            // Stopped after the program was filled in: it may have printed,
            // and its boxes may still hold what was typed. Whether it printed
            // is asked first (否 by default: Enter does not go on to refund an
            // invoice that may never have come out); a printed invoice goes
            // to the panel for a print that went wrong (refund it, print
            // again) and stays kept meanwhile.
            if (r.end == End::CaptureEmpty || r.end == End::CaptureMismatch)
                Label2[24]->show();
            if (msg::askDefaultNo(r.message + QStringLiteral("\n\n自动操作中途停止。") + kLeftInProgram
                                      + QStringLiteral("\n\n税控软件是否已经打印出发票？"),
                                  msg::Icon::Question, {}, this)
                == msg::Yes) {
                keepPrinted(kPrintedWrongly);
                if (toldSettledElsewhere())
                    return;
                if (Combo1->currentIndex() >= 0) {
                    m_panelOpen = true;
                    Picture2->show();
                    Picture2->raise();
                    return;
                }
                msg::show(QStringLiteral("打印出的发票号码不在所选票据簿的空白号码中，没有记录，也无法在这里退票。\n"
                                         "请在税控开票程序中作废该发票，再选择票据簿和发票号码重新打印。"),
                          msg::Icon::None, msg::Buttons::Ok, {}, this);
            } else {
                forgetPrinted();
            }
            Command1->setEnabled(true);
            Command2->setEnabled(true);
            return;
        }
        // Nothing was typed or clicked: nothing can have printed. Every stop
        // says why and leaves both buttons usable.
        forgetPrinted();
        if (r.end == End::CaptureEmpty || r.end == End::CaptureMismatch)
            Label2[24]->show();
        Command1->setEnabled(true);
        Command2->setEnabled(true);
        msg::show(r.message, msg::Icon::None, msg::Buttons::Ok, {}, this);
        return;
    }
    // 是 records the invoice as printed; 否, the default (Enter), opens the
    // panel for an invoice that did not come out right.
    if (msg::askDefaultNo(QStringLiteral("税控发票是否正确打印了？"), msg::Icon::Question, {}, this) != msg::Yes) {
        keepPrinted(kPrintedWrongly);
        if (toldSettledElsewhere())
            return;
        m_panelOpen = true;
        Picture2->show();
        Picture2->raise();
        return;
    }
    if (m_runBatch.isEmpty() || m_runNumber.isEmpty()) {
        keepPrinted(kPrintedWrongly);
        if (toldSettledElsewhere())
            return;
        msg::show(QStringLiteral("没有选择发票号码，无法记录打印的发票，请选择票据簿和发票号码后重新打印"), msg::Icon::None,
                  msg::Buttons::Ok, {}, this);
        Command1->setEnabled(true);
        Command2->setEnabled(true);
        return;
    }
    // The number this run printed (copied from the program, or the one
    // chosen when it started), whatever the list shows now; kept under that
    // number until the caller records it.
    keepPrinted(kPrintedNotRecorded);
    if (toldSettledElsewhere())
        return;
    m_issued = IssuedBillRef{m_runBatch, m_runNumber, m_runBillId};
    accept();
}

void frm税控发票打印::keepPrinted(const QString &what)
{
    if (!m_kept)
        return;
    // By its key when the stock holds it free, else told by its number (or
    // as not known): the number expected when the run started is given
    // back only when another one was printed.
    const bool keyed = m_runBillId > 0 && !m_runNumber.isEmpty();
    const QString shown = keyed                ? QString()
                          : m_runNumber.isEmpty() ? m_runBatch + QStringLiteral(" （号码未知）")
                                                  : m_runBatch + u' ' + m_runNumber + QStringLiteral("（不是空白号码）");
    try {
        bool elsewhere = false;
        const qint64 before = m_kept;
        m_kept = RekeepPrint(m_kept, m_context, keyed ? m_runBatch : QString(), keyed ? m_runNumber : QString(), what,
                             shown, collection::bill_purpose::collection(), &elsewhere);
        m_settledElsewhere = elsewhere;
        m_elsewhere = elsewhere ? collection::PrintedBillOutcome(before) : std::nullopt;
    } catch (const db::Error &) {
        // It stays kept as it was: as being printed, its outcome not known,
        // and asked about at any desk from now on.
    }
    // Kept anew (the row on its way taken back in the same transaction):
    // what came out is known and may be answered for at any desk.
    stopOnItsWay();
}

void frm税控发票打印::startOnItsWay()
{
    m_onWay.start(m_kept);
}

void frm税控发票打印::stopOnItsWay()
{
    m_onWay.stop();
}

void frm税控发票打印::done(int r)
{
    stopOnItsWay();
    QDialog::done(r);
}

bool frm税控发票打印::toldSettledElsewhere()
{
    if (!m_settledElsewhere)
        return false;
    const QString printed = m_runNumber.isEmpty() ? QStringLiteral("（号码未知）") : m_runNumber;
    // Said voided there (nothing billed over it) while the months are still
    // unpaid: they may be printed again here. Billed or recorded there: nothing
    // more to print for them here.
    const bool saidVoided = m_elsewhere && m_elsewhere->answer == collection::printed_answer::voided();
    bool unpaid = false;
    if (saidVoided && m_context.keeps()) {
        try {
            QVariantList binds;
            const QString marks = db::keyMarks(m_context.months, binds);
            unpaid = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (") + marks +
                                    QStringLiteral(") AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL"),
                                binds)
                         .toInt() == m_context.months.size();
        } catch (const db::Error &) {
        }
    }
    // What the other workstation did, as it was stored there.
    const QString there = m_elsewhere && !m_elsewhere->by.isEmpty()
                              ? QStringLiteral("%1 于 %2 在其他工作站把正在打印的票据答复为“%3”")
                                    .arg(m_elsewhere->by, m_elsewhere->at.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                         m_elsewhere->answer)
                              : QString();
    const QString what = saidVoided ? there
                                    : QStringLiteral("其他工作站已为这些月份另行开票或记录（正在打印的票据被记为应作废）") +
                                          (there.isEmpty() ? QString() : QStringLiteral("：") + there);
    msg::show(QStringLiteral("税控发票 %1（入库单 %2）打印期间，%3：这张发票不能再记录为本次的票据，它的号码已在票据中作废。\n"
                             "请在税控开票程序中作废这张发票。")
                      .arg(printed, m_runBatch, what) +
                  (unpaid ? QStringLiteral("\n这些月份仍未收款：可以选择发票号码重新打印。") : QString()),
              msg::Icon::Warning, msg::Buttons::Ok, {}, this);
    Command1->setEnabled(unpaid);
    Command2->setEnabled(true);
    if (unpaid) {
        // The number printed is voided: the book's free numbers as they
        // stand now.
        Combo2_Click();
    }
    return true;
}

void frm税控发票打印::forgetPrinted()
{
    try {
        ForgetPrint(m_kept);
        m_kept = 0;
    } catch (const db::Error &) {
        // It stays kept as being printed; the next print of the months asks.
    }
    stopOnItsWay();
}

void frm税控发票打印::Option1_Click(int index)
{
    auto set = [](QCheckBox *c, bool on) {
        c->setEnabled(on);
        c->setChecked(on);
    };
    // 装错税控发票 takes 确定 away while it is picked; any other reason gives
    // it back.
    if (index != 4) {
        Command4->hide();
        Command3->setEnabled(true);
    }
    switch (index) {
    case 0:
    case 1:
        set(Check1, true);
        set(Check2, true);
        break;
    case 2:
        set(Check1, true);
        set(Check2, false);
        break;
    case 3:
        set(Check1, false);
        set(Check2, true);
        break;
    case 4:
        Command4->show();
        Command3->setEnabled(false);
        break;
    }
}

void frm税控发票打印::Command3_Click()
{
    m_panelOpen = false;
    if (Check1->isChecked()) {
        Picture2->hide();
        QApplication::processEvents();
        退票处理();
        if (Check2->isChecked())
            Command1_Click();
        else
            Command2->setEnabled(true);
    } else if (Check2->isChecked()) {
        Picture2->hide();
        // The number the run printed is on paper (kept as printed): the next
        // print expects a free number of the book, not that one.
        if (Combo1->currentIndex() >= 0 && Combo1->currentText() == m_runNumber
            && BatchOfBookText(Combo2->currentText()) == m_runBatch)
            Combo2_Click();
        Command1_Click();
    } else {
        Picture2->hide();
        Command2->setEnabled(true);
        // Neither refunded nor printed again: the invoice the run printed
        // stays on paper, kept as printed wrongly and not recorded. Said now,
        // since 关 闭 then leaves without asking.
        const QString printed = m_runNumber.isEmpty() ? QStringLiteral("（号码未知）") : m_runNumber;
        msg::show(QStringLiteral("税控发票 %1（入库单 %2）没有退票，也没有记录为本次的票据：").arg(printed, m_runBatch)
                      + printedBillNow(m_runNumber, m_runBatch),
                  msg::Icon::Warning, msg::Buttons::Ok, {}, this);
    }
}

void frm税控发票打印::退票处理()
{
    for (int i = 0; i < 5; ++i)
        if (Option1[i]->isChecked()) {
            m_failureReason = Option1[i]->text();
            break;
        }
    // The invoice the run printed (and keeps), whatever the lists show now:
    // they stay usable beside the panel, and another book or number chosen
    // there was never printed.
    if (m_runBatch.isEmpty() || m_runNumber.isEmpty()) {
        msg::show(QStringLiteral("没有选择刚刚打印的发票号码，无法做退票处理"), msg::Icon::None, msg::Buttons::Ok, {}, this);
        return;
    }
    frm税控发票退票处理 refund(this);
    refund.setTickInterval(m_tickMs);
    const QString number = m_runNumber;
    const QString batch = m_runBatch;
    TaxRefundRequest request{number, batch, m_runBillId, m_failureReason, Label1[4]->property("amount").toString()};
    request.registrationId = m_context.registrationId;
    request.months = m_context.months;
    request.keptBill = m_kept;
    refund.Prefill(request);
    const bool recorded = refund.exec() == QDialog::Accepted;
    if (recorded) {
        m_kept = 0;   // settled as voided with the refund
    } else if (!refund.toldUnrecorded()) {
        // Closed without recording: the invoice printed stays as it is, as
        // the stock and the record of bills that are out hold it now.
        msg::show(QStringLiteral("税控发票 %1（入库单 %2）没有退票记录：").arg(number, batch) + printedBillNow(number, batch),
                  msg::Icon::Warning, msg::Buttons::Ok, {}, this);
    }
    // The refunded number and the negative invoice are spent: the numbers
    // are listed again as the stock has them free now (a number kept as
    // printed is not), less those two (on paper, also when nothing keeps
    // them), and nothing is chosen, so that the "机打号码" shows no number of
    // either.
    {
        QSignalBlocker block(Combo1);
        const QString shownBatch = Combo2->currentIndex() >= 0 ? BatchOfBookText(Combo2->currentText()) : QString();
        if (!shownBatch.isEmpty()) {
            try {
                const QList<FreeBill> bills = LoadFreeBills(shownBatch);
                Combo1->clear();
                for (const FreeBill &b : bills)
                    Combo1->addItem(b.票据编号, b.ID);
            } catch (const db::Error &) {
                // The list stays as it was, less the spent numbers.
            }
        }
        QStringList spent;
        if (shownBatch == batch)
            spent << number;
        if (refund.negativeBatch() == shownBatch && !refund.negativeNumber().isEmpty())
            spent << refund.negativeNumber();
        for (const QString &n : spent)
            if (const int i = Combo1->findText(n, Qt::MatchExactly); i >= 0)
                Combo1->removeItem(i);
        Combo1->setCurrentIndex(-1);
    }
    Label1[1]->clear();
}

bool frm税控发票打印::mayLeave()
{
    if (isRunning())
        return false;   // never while the program is being driven
    if (Command2->isEnabled())
        return true;
    if (!m_panelOpen)
        return false;
    // The failure panel is open (an invoice printed but not right): leaving
    // records nothing. Say so, and what to do with the invoice the run
    // printed, whatever the lists above the panel show now.
    // 是 leaves the printed invoice unrecorded: Enter alone stays.
    return msg::askDefaultNo(QStringLiteral("关闭后不做任何记录：税控发票 %1（入库单 %2）已由税控软件打印，没有退票。")
                                     .arg(m_runNumber, m_runBatch) +
                                 printedBillNow(m_runNumber, m_runBatch) + QStringLiteral("\n确实要关闭吗？"),
                             msg::Icon::Question, {}, this)
           == msg::Yes;
}

QString frm税控发票打印::printedBillNow(const QString &number, const QString &batch) const
{
    // As it stands now: another workstation may have answered it meanwhile
    // (voided it, billed the months over it).
    StockBillState now;
    bool kept = false;
    try {
        now = StockBillStateOf(batch, number);
        kept = m_kept > 0 && collection::HoldOpen(m_kept);
    } catch (const db::Error &) {
        now.found = false;
    }
    QString text = now.free() ? QStringLiteral("数据库中没有记录这张已打印的发票，它仍是空白号码。\n请在税控开票程序中核对并作废该发票。")
                   : now.found ? QStringLiteral("数据库中没有记录这张已打印的发票为本次收款；它现在%1。\n请在税控开票程序中核对并作废该发票。")
                                     .arg(now.text())
                               : QStringLiteral("请在税控开票程序中核对并作废该发票。");
    if (kept)
        text += QStringLiteral("\n这张发票已记为“已打印票据”：再为这些月份打印或记录票据时会先询问。");
    return text;
}

void frm税控发票打印::closeEvent(QCloseEvent *e)
{
    // The frame's close button acts like 关 闭; with the failure panel open it
    // asks first.
    if (isRunning()) {
        e->ignore();
        return;
    }
    reject();
    if (isVisible())
        e->ignore();
    else
        e->accept();
}

void frm税控发票打印::reject()
{
    if (!mayLeave())
        return;   // Esc while a print is under way
    QDialog::reject();
}

void frm税控发票打印::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    Picture1->move((width() - Picture1->width()) / 2, Picture1->y());
}
