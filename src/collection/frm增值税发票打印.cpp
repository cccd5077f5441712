#include "collection/frm增值税发票打印.h"

#include "collection/bill_stock.h"
#include "collection/collection_recording.h"
#include "common/database_file.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/http_post.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "collection/payer_store.h"
#include "collection/printed_bills.h"
#include "collection/vat_export_answer.h"
#include "platform/clock.h"
#include "platform/file_locations.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHash>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using namespace collection;

int frm增值税发票打印::waitSeconds = 90;
static constexpr qint64 kStableMs = 1000;
// A writer that pauses longer than kStableMs leaves a part of its answer that
// cannot be read yet; such a file gets this long unchanged before the cashier
// is told it is unreadable.
static constexpr qint64 kUnreadableStableMs = 5000;

namespace {

template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QString firstField(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString line = QString::fromUtf8(f.readLine()).remove(u'\r').remove(u'\n');
    const qsizetype comma = line.indexOf(u',');
    if (comma >= 0)
        line.truncate(comma);
    while (line.startsWith(u' '))
        line.remove(0, 1);
    return line;
}

bool writeOneLine(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8() + "\r\n");
    return f.commit();
}

const QString kRemembered = QStringLiteral("ZPDYPJLX.INI");
const QString kVersionFile = QStringLiteral("商品编码版本号.BBH");

} // namespace

frm增值税发票打印::frm增值税发票打印(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm增值税发票打印"));
    setWindowTitle(QStringLiteral("增值税发票打印"));
    setModal(true);
    auto *v = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    Label1_0 = named(new QLabel(QStringLiteral("发票类型："), this), QStringLiteral("Label1(0)"));
    top->addWidget(Label1_0, 1);
    top->addWidget(new QLabel(QStringLiteral("票据类型"), this));
    Combo1 = named(new QComboBox(this), QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(200);
    top->addWidget(Combo1);
    top->addWidget(named(new QLabel(QStringLiteral("商品编码版本号"), this), QStringLiteral("Label1(10)")));
    Text2 = named(new QLineEdit(QStringLiteral("10.0"), this), QStringLiteral("Text2"));
    Text2->setFixedWidth(70);
    top->addWidget(Text2);
    Command8 = named(new QPushButton(QStringLiteral("保存"), this), QStringLiteral("Command8"));
    top->addWidget(Command8);
    v->addLayout(top);

    v->addWidget(named(new QLabel(QStringLiteral("发票项目明细"), this), QStringLiteral("Label1(1)")));
    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setCols(9);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedCols(0);
    MSFlexGrid1->setFormatString(QStringLiteral("^项目|^规格型号|^单位|^数量|^单价|^金额|^税率|^税额|"));
    const int widths[] = {1800, 2400, 600, 600, 1300, 1100, 600, 1000, 0};
    for (int c = 0; c < 9; ++c) {
        MSFlexGrid1->setColWidth(c, widths[c]);
        MSFlexGrid1->setFixedAlignment(c, 4);
    }
    MSFlexGrid1->setMinimumHeight(120);
    v->addWidget(MSFlexGrid1, 1);

    MSFlexGrid2 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid2"));
    MSFlexGrid2->setCols(2);
    MSFlexGrid2->setRows(6);
    MSFlexGrid2->setFormatString(QStringLiteral("^内容名称|^内容"));
    MSFlexGrid2->setColWidth(0, 1600);
    MSFlexGrid2->setColWidth(1, 6000);
    const QString labels[] = {QStringLiteral("名称"), QStringLiteral("纳税人税别号"), QStringLiteral("地址、电话"),
                              QStringLiteral("开户行及账号"), QStringLiteral("备注")};
    for (int r = 0; r < 5; ++r)
        MSFlexGrid2->setTextMatrix(r + 1, 0, labels[r]);
    MSFlexGrid2->setFixedHeight(6 * 24 + 6);
    v->addWidget(MSFlexGrid2);

    Label1_2 = named(new QLabel(this), QStringLiteral("Label1(2)"));
    v->addWidget(Label1_2);

    auto *buttons = new QHBoxLayout;
    Command1 = named(new QPushButton(QStringLiteral("批量导出文件"), this), QStringLiteral("Command1"));
    Command5 = named(new QPushButton(QStringLiteral("手动导出文件"), this), QStringLiteral("Command5"));
    Command3 = named(new QPushButton(QStringLiteral("取消打印"), this), QStringLiteral("Command3"));
    // While the export waits for its answer: what it waits for, how long
    // still, and the way out.
    m_waitHint = named(new QLabel(this), QStringLiteral("waitHint"));
    m_waitHint->hide();
    buttons->addWidget(m_waitHint);
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command5);
    buttons->addWidget(Command3);
    v->addLayout(buttons);

    Picture1 = named(new QFrame(this), QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::StyledPanel);
    auto *p = new QGridLayout(Picture1);
    Label1_3 = named(new QLabel(Picture1), QStringLiteral("Label1(3)"));
    Label1_3->setWordWrap(true);
    p->addWidget(Label1_3, 0, 0, 1, 4);
    Label1_5 = named(new QLabel(Picture1), QStringLiteral("Label1(5)"));
    p->addWidget(Label1_5, 1, 0, 1, 2);
    Label1_7 = named(new QLabel(QStringLiteral("如果未能自动定位您可以输入票据编号。"), Picture1), QStringLiteral("Label1(7)"));
    p->addWidget(Label1_7, 1, 2, 1, 2);
    p->addWidget(named(new QLabel(QStringLiteral("票据"), Picture1), QStringLiteral("Label1(4)")), 2, 0);
    Text1 = named(new QLineEdit(Picture1), QStringLiteral("Text1"));
    p->addWidget(Text1, 2, 1);
    Command9 = named(new QPushButton(QStringLiteral("核对"), Picture1), QStringLiteral("Command9"));
    p->addWidget(Command9, 2, 2);
    p->addWidget(named(new QLabel(QStringLiteral("票据入库单"), Picture1), QStringLiteral("Label1(8)")), 3, 0);
    Combo2 = named(new QComboBox(Picture1), QStringLiteral("Combo2"));
    p->addWidget(Combo2, 3, 1, 1, 2);
    p->addWidget(named(new QLabel(QStringLiteral("可能是废票处理"), Picture1), QStringLiteral("Label1(6)")), 4, 0);
    List1 = named(new QListWidget(Picture1), QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    List1->setMaximumHeight(110);
    p->addWidget(List1, 4, 1, 1, 2);
    Command4 = named(new QPushButton(QStringLiteral("标志为废票"), Picture1), QStringLiteral("Command4"));
    p->addWidget(Command4, 4, 3, Qt::AlignTop);
    auto *pb = new QHBoxLayout;
    Command6 = named(new QPushButton(QStringLiteral("导出成功"), Picture1), QStringLiteral("Command6"));
    Command7 = named(new QPushButton(QStringLiteral("导出失败"), Picture1), QStringLiteral("Command7"));
    Command2 = named(new QPushButton(QStringLiteral("打印完成"), Picture1), QStringLiteral("Command2"));
    pb->addWidget(Command6);
    pb->addWidget(Command7);
    pb->addStretch();
    pb->addWidget(Command2);
    p->addLayout(pb, 5, 0, 1, 4);
    Command6->hide();
    Command7->hide();
    Command2->setEnabled(false);
    Command4->setEnabled(false);
    Picture1->hide();
    v->addWidget(Picture1);
    resize(900, 600);
    // Enter in the number box locates the bill; it never presses a button.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    m_timer = new QTimer(this);
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
    // While the dialog is open with its export out, the export stays on its
    // way for the other desks; a program that ends here frees it once the
    // time last renewed is over.
    m_onWayTimer = new QTimer(this);
    m_onWayTimer->setInterval(30 * 1000);
    connect(m_onWayTimer, &QTimer::timeout, this, [this] {
        try {
            // One another program took over once this one's wait was over
            // (renewals failing meanwhile) is that program's now.
            QString elsewhere;
            if (m_onWayMark != 0 && m_onWayMark == m_mark && !KeepOnItsWay(m_mark, waitSeconds, &elsewhere) &&
                !elsewhere.isEmpty()) {
                WaitingHere(m_onWayMark, false);
                m_onWayMark = 0;
                m_onWayTimer->stop();
            }
        } catch (const db::Error &) {
            // Renewed at the next tick; the months stay held by the mark.
        }
    });

    auto trapped = [this](void (frm增值税发票打印::*m)()) {
        return [this, m] {
            try {
                (this->*m)();
            } catch (const db::Error &e) {
                QApplication::restoreOverrideCursor();
                msg::show(db::numberedText(e), msg::Icon::Information,
                          msg::Buttons::Ok, msg::fileTitle());
            }
        };
    };
    connect(Combo1, &QComboBox::activated, this, trapped(&frm增值税发票打印::Combo1_Click));
    connect(Combo2, &QComboBox::activated, this, [this] {
        try {
            LoadSkippedBillNumbers();
            afterLocating();
        } catch (const db::Error &e) {
            msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
                      msg::fileTitle());
        }
    });
    connect(Command1, &QPushButton::clicked, this, trapped(&frm增值税发票打印::Command1_Click));
    connect(Command2, &QPushButton::clicked, this, trapped(&frm增值税发票打印::Command2_Click));
    connect(Command3, &QPushButton::clicked, this, trapped(&frm增值税发票打印::Command3_Click));
    connect(Command4, &QPushButton::clicked, this, trapped(&frm增值税发票打印::Command4_Click));
    connect(Command5, &QPushButton::clicked, this, trapped(&frm增值税发票打印::Command5_Click));
    connect(Command6, &QPushButton::clicked, this, trapped(&frm增值税发票打印::Command6_Click));
    connect(Command7, &QPushButton::clicked, this, trapped(&frm增值税发票打印::Command7_Click));
    connect(Command8, &QPushButton::clicked, this, trapped(&frm增值税发票打印::Command8_Click));
    connect(Command9, &QPushButton::clicked, this, trapped(&frm增值税发票打印::票据定位));
    connect(Text1, &QLineEdit::returnPressed, this, trapped(&frm增值税发票打印::票据定位));
    connect(Text1, &QLineEdit::textEdited, this, [this] { Text1_Changed(); });

    try {
        票据类型列表();
    } catch (const db::Error &e) {
        msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle());
    }
    const QString version = firstField(locations::dataFile(kVersionFile));
    if (QFile::exists(locations::dataFile(kVersionFile)))
        Text2->setText(version);
}

void frm增值税发票打印::setOfficeText(const QString &officeItemText)
{
    m_officeText = officeItemText;
    MSFlexGrid2->setProperty("Tag", officeItemText);
    // The books the printed number is located in follow the office whose
    // invoice this is.
    QString dept;
    try {
        dept = OfficeDepartment(officeItemText.section(u' ', 0, 0));
    } catch (const db::Error &) {
    }
    if (dept.isEmpty())
        dept = gDeptCode;
    if (dept != m_booksDept) {
        m_booksDept = dept;
        if (Combo1->currentIndex() >= 0)
            LoadBillBooks();
    }
}

QString frm增值税发票打印::booksDepartment() const
{
    return m_booksDept.isEmpty() ? gDeptCode : m_booksDept;
}

qint64 frm增值税发票打印::exportMark() const
{
    return m_mark;
}

void frm增值税发票打印::tellOnItsWayElsewhere(const QString &elsewhere)
{
    msg::show(QStringLiteral("单据号 %1 的导出没有再次交给开票软件：它正在其他地方等待开票结果——%2。")
                  .arg(m_number.document, elsewhere),
              msg::Icon::Information);
}

bool frm增值税发票打印::keepExport()
{
    switch (ensureMark()) {
    case MarkState::Kept:
        break;
    case MarkState::Collected:
        msg::show(QStringLiteral("发票没有导出：所选应收已在其他地方收款或更改，请重新选择"), msg::Icon::Warning);
        return false;
    case MarkState::Gone:
        leaveToOtherDesk();
        return false;
    case MarkState::Failed:
        return false;
    }
    // The months as they stand now, held by the mark: what was read when the
    // dialog opened may have been collected, changed, billed or paid by a
    // scan elsewhere since. Nothing is handed over for them then.
    const QString refusal = recheckMonths ? recheckMonths(m_mark) : QString();
    if (!refusal.isEmpty()) {
        if (m_pendingFile.isEmpty())
            withdrawMark();
        msg::show(QStringLiteral("发票没有导出：") + refusal, msg::Icon::Warning);
        return false;
    }
    // On its way from here before the file is handed over: no other desk
    // answers for it (nor deletes its file) while this one waits.
    if (m_markTemplate && m_mark != 0) {
        bool marked = false;
        QString elsewhere;
        try {
            marked = KeepOnItsWay(m_mark, waitSeconds, &elsewhere);
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("导出文件没有写出：这次导出的记录没有保存（%1）").arg(e.text()), msg::Icon::Warning);
            return false;
        }
        if (!marked && !elsewhere.isEmpty()) {
            // Resumed at another desk too, which has it on its way: its
            // document is that desk's until its wait is over.
            tellOnItsWayElsewhere(elsewhere);
            return false;
        }
        if (!marked) {
            // Settled at another desk in the moment since it was read.
            if (ensureMark() == MarkState::Gone)
                leaveToOtherDesk();
            return false;
        }
        WaitingHere(m_mark, true);
        m_onWayMark = m_mark;
        m_onWayTimer->start();
    }
    return true;
}

void frm增值税发票打印::done(int r)
{
    m_onWayTimer->stop();
    for (const qint64 mark : {m_onWayMark, m_mark})
        if (mark != 0) {
            try {
                NoLongerOnItsWay(mark);
            } catch (const db::Error &) {
                // Freed when its time is over.
            }
        }
    m_onWayMark = 0;
    QDialog::done(r);
}

frm增值税发票打印::MarkState frm增值税发票打印::ensureMark()
{
    if (!m_markTemplate)
        return MarkState::Kept;
    // One mark for the invoice in hand: an export of the same document again
    // is the same invoice. One taken back by this dialog (a "导出失败" that
    // an answer then contradicted) is kept again, over months still unpaid.
    // One settled or taken back at another desk (it answered the export, or
    // recorded its invoice) is that desk's: never kept again here.
    try {
        if (m_mark != 0 && collection::HoldOpen(m_mark))
            return MarkState::Kept;
        if (m_mark != 0 || m_markLost) {
            const qint64 gone = m_mark;
            m_mark = 0;
            m_markLost = true;
            std::optional<PrintedBillSettled> outcome = gone != 0 ? PrintedBillOutcome(gone) : std::nullopt;
            msg::show(QStringLiteral("单据号 %1 的导出已在其他工作站处理：%2。这里不再导出或记录这张发票。")
                          .arg(m_number.document,
                               outcome ? outcome->message() : QStringLiteral("它已不再保留为已打印票据")),
                      msg::Icon::Information);
            return MarkState::Gone;
        }
        PrintedBill b = *m_markTemplate;
        // Known so far by its document only, which is no number of the
        // stock: the hold names no bill by key, and tells the document.
        b.batch.clear();
        b.number.clear();
        b.shown = QStringLiteral("单据号 %1（可能已开出）").arg(m_number.document);
        b.document = m_number.document;
        b.what = QStringLiteral("增值税发票已导出，还没有开票结果");
        b.when = clock_::now();
        if (b.sent)
            b.sent->importFile = m_importText;
        b.onlyWhileUnpaid = true;
        m_mark = KeepPrintedBill(b);
        m_namedBatch.clear();
        m_namedNumber.clear();
        if (m_mark == 0)
            return MarkState::Collected;
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("导出文件没有写出：这次导出的记录没有保存（%1）").arg(e.text()), msg::Icon::Warning);
        return MarkState::Failed;
    }
    return MarkState::Kept;
}

bool frm增值税发票打印::storeAnswer(const QString &result, const QString &number, bool *located)
{
    if (located)
        *located = false;
    if (!m_markTemplate || m_mark == 0)
        return true;
    try {
        const ExportAnswerStored s = StoreExportAnswer(m_mark, result, number, gUserName, clock_::now());
        if (s.outcome != ExportAnswerStored::Outcome::Stored) {
            m_markLost = true;
            m_mark = 0;
            msg::show(s.message(m_document), msg::Icon::Information);
            return false;
        }
        if (located)
            *located = !s.batch.isEmpty();
    } catch (const db::Error &) {
        // Not stored: the mark keeps what it said, the months stay held.
    }
    return true;
}

void frm增值税发票打印::paperOverCollectedMonths(const VatResult &r)
{
    QString text;
    if (r.status == VatResult::Issued) {
        qint64 bill = 0;
        QString batch;
        QList<qint64> voided;
        try {
            batch = LocateFreeNumber(booksDepartment(), r.number, 0, &bill);
            if (bill != 0)
                VoidBillNumbers({bill}, gUserId, &voided);
        } catch (const db::Error &) {
        }
        text = QStringLiteral("开票软件已为单据号 %1 开出增值税发票 %2，但所选月份已在其他地方收款或结账，这张发票不能再登记为这次收款的票据。\r\n")
                   .arg(m_document, r.number) +
               (voided.isEmpty()
                    ? QStringLiteral("号码 %1 不是所领用票据中的空白号码，没有作废，请告知票据管理员核对；").arg(r.number)
                    : QStringLiteral("已在票据中作废号码 %1（入库单 %2）；").arg(r.number, batch)) +
               QStringLiteral("请在开票软件中作废（冲红）这张发票。");
    } else {
        text = QStringLiteral("开票软件回写的开票结果无法识别，单据号 %1 的发票可能已经开出，但所选月份已在其他地方收款或结账，"
                              "这张发票不能再登记为这次收款的票据。\r\n请在开票软件中查看单据号 %1：已开出的，请作废（冲红）它，"
                              "并告知票据管理员作废它的号码。")
                   .arg(m_document);
    }
    msg::show(text, msg::Icon::Warning);
    leaveToOtherDesk();
}

void frm增值税发票打印::leaveToOtherDesk()
{
    m_timer->stop();
    m_waitHint->hide();
    m_pendingFile.clear();
    m_printed.clear();
    m_unreadableAnswer.clear();
    m_perhapsIssued.clear();
    QDialog::reject();
}

bool frm增值税发票打印::tellMark(const QString &batch, const QString &number, const QString &what, const QString &shown)
{
    if (m_mark == 0)
        return false;
    try {
        const bool told = UpdatePrintedBill(m_mark, batch, number, what, shown);
        if (told) {
            m_namedBatch = number.trimmed().isEmpty() ? QString() : batch.trimmed();
            m_namedNumber = number.trimmed();
        }
        return told;
    } catch (const db::Error &) {
        // It keeps what it said: the months stay held either way.
    }
    return false;
}

bool frm增值税发票打印::markNamesHandedBill() const
{
    return m_mark != 0 && !m_namedNumber.isEmpty() && m_namedBatch == m_locatedBatch && m_namedNumber == m_locatedNumber;
}

bool frm增值税发票打印::keepLocatedBill()
{
    if (!m_markTemplate || m_mark == 0 || markNamesHandedBill())
        return true;
    const QString what = QStringLiteral("增值税发票已开出，还没有登记到收款中");
    try {
        if (UpdatePrintedBill(m_mark, m_locatedBatch, m_locatedNumber, what)) {
            m_namedBatch = m_locatedBatch.trimmed();
            m_namedNumber = m_locatedNumber.trimmed();
            m_markNamesBill = true;
            return true;
        }
    } catch (const db::Error &e) {
        // A write that waited past the bound (on SQLite any write while
        // another program writes): the number is on paper and kept nowhere
        // yet, so it is not handed back to be recorded and perhaps refused.
        msg::show(QStringLiteral("已打印的票据 %1 %2 还没有保存为这次导出的票据：%3\r\n请稍后再按[打印完成]。")
                      .arg(m_locatedBatch, m_locatedNumber, e.text()),
                  msg::Icon::Warning);
        return false;
    }
    // Settled or taken back at another desk meanwhile: that desk's.
    if (ensureMark() == MarkState::Gone)
        leaveToOtherDesk();
    return false;
}

void frm增值税发票打印::withdrawMark()
{
    m_markNamesBill = false;
    m_namedBatch.clear();
    m_namedNumber.clear();
    if (m_mark == 0)
        return;
    try {
        // Settled at another desk meanwhile: that desk's from now on.
        if (!WithdrawHold(m_mark))
            m_markLost = true;
    } catch (const db::Error &) {
        // Left stored: the next print of these months asks about it.
        return;
    }
    m_mark = 0;
}

bool frm增值税发票打印::waiting() const { return m_timer->isActive(); }

void frm增值税发票打印::票据类型列表()
{
    Combo1->clear();
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 票据类型代号, 票据类型, 无票据编号 FROM 票据类型 "
                                                      "WHERE 定额 = 0 ORDER BY 票据类型代号")))
        Combo1->addItem(r.text(QStringLiteral("票据类型代号")) + u' ' + r.text(QStringLiteral("票据类型")));
    Combo1->setCurrentIndex(-1);
    const QString path = locations::dataFile(kRemembered);
    if (QFile::exists(path)) {
        m_remembered = firstField(path);
        Label1_0->setProperty("Tag", m_remembered);
        const int i = Combo1->findText(m_remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) {
            Combo1->setCurrentIndex(i);
            Combo1_Click();
        }
    }
}

void frm增值税发票打印::Combo1_Click()
{
    const QString type = Combo1->currentText();
    if (type != m_remembered &&
        msg::show(QStringLiteral("您选择了") + type +
                      QStringLiteral("这个票据类型，为增票的票据类型，是否要保存这个选择？\r\n(保存这个选择后，以后每次进入这个窗体时就不必选择了)\r\n\r\n[是] 保存     [否] 不保存"),
                  msg::Icon::Question, msg::Buttons::YesNo) == msg::Yes) {
        writeOneLine(locations::dataFile(kRemembered), type);
        m_remembered = type;
        Label1_0->setProperty("Tag", type);
    }
    LoadBillBooks();
}

void frm增值税发票打印::LoadBillBooks()
{
    Combo2->clear();
    List1->clear();
    const QString text = Combo1->currentText();
    const QString code = text.left(text.indexOf(u' ') < 0 ? text.size() : text.indexOf(u' '));
    try {
        for (const BillBook &b : collection::LoadBillBooks(booksDepartment(), code, QString()))
            Combo2->addItem(b.入库单编号);
    } catch (const db::Error &e) {
        msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle());
    }
    Combo2->setCurrentIndex(-1);
}

void frm增值税发票打印::LoadSkippedBillNumbers(bool located)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    List1->clear();
    // The bill located is the one of the book listed now, or none.
    m_locatedId = 0;
    m_locatedBatch.clear();
    m_locatedNumber.clear();
    try {
        // A number kept as printed for another collection is no skipped
        // number: it is on a customer's bill. This export's own mark names
        // the number located for it.
        QVariantList binds{Combo2->currentText(), Text1->text()};
        const QString notKept =
            BillNotKept(QStringLiteral("票据"), m_mark != 0 ? QList<qint64>{m_mark} : QList<qint64>{}, binds);
        const db::Rows rows = db::select(QStringLiteral("SELECT 票据编号, ID FROM 票据 WHERE 开票日期 IS NULL AND 作废日期 IS NULL "
                                                        "AND 入库单编号 = ? AND 票据编号 <= ? AND ") +
                                             notKept + QStringLiteral(" ORDER BY 票据编号"),
                                         binds);
        for (const db::Row &r : rows) {
            auto *item = new QListWidgetItem(r.text(QStringLiteral("票据编号")), List1);
            item->setData(Qt::UserRole, r.toInt(QStringLiteral("ID")));
        }
    } catch (const db::Error &e) {
        QApplication::restoreOverrideCursor();
        msg::show(e.text());
        return;
    }
    if (List1->count() > 0) {
        QListWidgetItem *last = List1->item(List1->count() - 1);
        // The located number itself is the last; only the ones before it
        // were skipped.
        if (last->text() == Text1->text()) {
            m_locatedId = last->data(Qt::UserRole).toLongLong();
            m_locatedBatch = Combo2->currentText();
            m_locatedNumber = last->text();
            Text1->setProperty("Tag", m_locatedId);
            delete List1->takeItem(List1->count() - 1);
        }
    }
    Command4->setEnabled(List1->count() > 0);
    QApplication::restoreOverrideCursor();
    // After a number was located the skipped numbers are listed for voiding
    // without a box over them: the location succeeded.
    if (List1->count() > 0) {
        if (located)
            Label1_5->setText(QStringLiteral("请核对票据入库单编号，此前的未用票据可标志为废票"));
        else
            msg::show(QStringLiteral("请核对票据入库单编号"));
    }
}

void frm增值税发票打印::票据定位()
{
    Command2->setEnabled(false);
    m_locatedId = 0;
    if (Combo2->count() == 0) {
        msg::show(QStringLiteral("没有领用过 ") + Combo1->currentText() + QStringLiteral(" 票据"));
        return;
    }
    // The invoicing program said which number it printed: that number is
    // this export's bill, and no other is located in its place.
    if (!m_printed.isEmpty() && Text1->text() != m_printed) {
        msg::show(QStringLiteral("开票软件开出的发票号码是 %1，票据 %2 不是这张发票，不能登记为这次收款的票据")
                      .arg(m_printed, Text1->text()),
                  msg::Icon::Warning);
        Text1->setText(m_printed);
    }
    QStringList books;
    for (int i = 0; i < Combo2->count(); ++i)
        books << Combo2->itemText(i);
    const QString number = Text1->text();
    QStringList found;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 入库单编号 FROM 票据 WHERE 票据编号 = ? AND 开票日期 IS NULL "
                                                      "AND 作废日期 IS NULL AND 核销日期 IS NULL ORDER BY 入库单编号"),
                                       {number})) {
        const QString book = r.text(0);
        if (books.contains(book) && !found.contains(book))
            found << book;
    }
    Combo2->clear();
    Combo2->addItems(found);
    if (!found.isEmpty()) {
        Combo2->setCurrentIndex(0);
        LoadSkippedBillNumbers(true);
        afterLocating();
    } else {
        msg::show(QStringLiteral("票据定位失败，请核对票据的编号是否正确"));
        LoadBillBooks();
    }
}

void frm增值税发票打印::afterLocating()
{
    Command2->setEnabled(m_locatedId != 0);
    // The export's mark names the printed bill from now on.
    if (m_locatedId != 0 && m_mark != 0) {
        // Not written now (another program holds the database past the
        // bound): "打印完成" writes it before it hands the bill back.
        tellMark(m_locatedBatch, m_locatedNumber, QStringLiteral("增值税发票已开出，还没有登记到收款中"));
        m_markNamesBill = true;
    }
}

void frm增值税发票打印::Text1_Changed()
{
    // A number edited after it was located is no longer the located bill.
    Command2->setEnabled(false);
    m_locatedId = 0;
}

bool frm增值税发票打印::prepareExport(bool manual)
{
    if (Combo1->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择票据类型"));
        return false;
    }
    const QString officeName = m_officeText.section(u' ', 1, 1, QString::SectionSkipEmpty);
    const QString officeCode = m_officeText.section(u' ', 0, 0);
    const QString cfg = VatCfgPath(officeName);
    const std::optional<VatInterfaceDirs> dirs = ReadVatInterfaceDirs(officeName);
    if (!dirs) {
        msg::show(QStringLiteral("未找到“") + QDir::toNativeSeparators(cfg) +
                  QStringLiteral("”这个接口配置文件，暂时无法打印\r\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]进行设置"));
        return false;
    }
    m_dirs = *dirs;
    if (m_resumeMark != 0 && m_number.document.isEmpty()) {
        // The earlier export of these months, under its own mark: its
        // document is the invoice in hand, handed over already.
        m_number.document = m_resumeDocument;
        m_document = m_resumeDocument;
        m_mark = m_resumeMark;
        m_pendingFile = QDir(m_dirs.exportDir).filePath(m_resumeDocument + QStringLiteral(".XML"));
        m_pendingAutomatic = true;
        m_resumeMark = 0;
    }
    if (!manual) {
        // Results are looked for in their own directory only: an empty or
        // shared directory would mix this program's files with others.
        const QString e = QDir::cleanPath(m_dirs.exportDir.trimmed());
        const QString w = QDir::cleanPath(m_dirs.writeBackDir.trimmed());
        if (m_dirs.exportDir.trimmed().isEmpty() || m_dirs.writeBackDir.trimmed().isEmpty() || e == w) {
            msg::show(QStringLiteral("导出文件目录和回写文件目录不能为空，也不能相同，暂时无法导出文件\r\n按取消打印后，按[开票项目设置]按钮，点击[接口文件目录设置]进行设置"));
            return false;
        }
    } else {
        if (m_dirs.manualDir.trimmed().isEmpty()) {
            msg::show(QStringLiteral("您未设置手动导入目录，暂时无法进行手动导入票据信息"));
            return false;
        }
        if (const QString refusal = db::databaseFolderRefusal(m_dirs.manualDir); !refusal.isEmpty()) {
            msg::show(refusal, msg::Icon::Warning);
            return false;
        }
        if (!QDir().mkpath(m_dirs.manualDir)) {
            msg::show(QStringLiteral("无法建立目录“") + m_dirs.manualDir + QStringLiteral("”"));
            return false;
        }
    }
    const std::optional<db::Row> office =
        db::first(QStringLiteral("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH = ?"), {officeCode});
    if (!office || office->text(QStringLiteral("编号字")).trimmed().isEmpty()) {
        msg::show(QStringLiteral("未设置导出文件编号规则，请先设置规则。暂时无法导出文件"));
        return false;
    }
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        if (MSFlexGrid1->textMatrix(r, MSFlexGrid1->cols() - 1).isEmpty()) {
            msg::show(QStringLiteral("未设置") + MSFlexGrid1->textMatrix(r, 0) +
                      QStringLiteral("项目的商品编号，暂时无法打印\r\n按取消打印后，按[开票项目设置]按钮在开票项目设置中进行设置"));
            return false;
        }
    }
    // The import file is GBK: text it cannot carry is refused before a
    // number is taken or a file written.
    auto fitsOrSay = [](const QString &field, const QString &value) {
        if (FitsGbk(value))
            return true;
        msg::show(field + QStringLiteral("含有GBK以外的字符，不能写入导入文件，请修改后再打印"));
        return false;
    };
    for (int r = 1; r < MSFlexGrid2->rows(); ++r)
        if (!fitsOrSay(MSFlexGrid2->textMatrix(r, 0), MSFlexGrid2->textMatrix(r, 1)))
            return false;
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        for (int c = 0; c < MSFlexGrid1->cols(); ++c)
            if (!fitsOrSay(QStringLiteral("第%1行的").arg(r) + MSFlexGrid1->textMatrix(0, c).trimmed(),
                           MSFlexGrid1->textMatrix(r, c)))
                return false;
    if (!fitsOrSay(QStringLiteral("商品编码版本号"), Text2->text()) || !fitsOrSay(QStringLiteral("开票人"), gUserName))
        return false;
    // One document number for the invoice in hand: exporting it again (after
    // no answer, a refusal, or by hand) writes the same document, which the
    // invoicing program issues at most once.
    if (m_number.document.isEmpty()) {
        QString refusal;
        const std::optional<ExportNumber> n = TakeExportNumber(officeCode, &refusal);
        if (!n) {
            msg::show(refusal);
            return false;
        }
        m_number = *n;
    }
    return true;
}

bool frm增值税发票打印::建立接口文件(bool manual)
{
    VatInvoice v;
    v.document = m_number.document;
    for (int i = 0; i < 5; ++i)
        v.buyer[i] = MSFlexGrid2->textMatrix(i + 1, 1);
    v.issuer = gUserName;
    v.version = Text2->text();
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        VatInvoiceLine l;
        l.项目 = MSFlexGrid1->textMatrix(r, 0);
        l.规格型号 = MSFlexGrid1->textMatrix(r, 1);
        l.单位 = MSFlexGrid1->textMatrix(r, 2);
        l.数量 = MSFlexGrid1->textMatrix(r, 3);
        l.单价 = MSFlexGrid1->textMatrix(r, 4);
        l.金额 = MSFlexGrid1->textMatrix(r, 5);
        l.税率 = MSFlexGrid1->textMatrix(r, 6);
        l.税额 = MSFlexGrid1->textMatrix(r, 7);
        l.商品编码 = MSFlexGrid1->textMatrix(r, 8);
        v.lines << l;
    }
    if (const QString refusal = ImportFileRefusal(v); !refusal.isEmpty()) {
        msg::show(refusal);
        return false;
    }
    const QString path = QDir(manual ? m_dirs.manualDir : m_dirs.exportDir).filePath(v.document + QStringLiteral(".XML"));
    // Neither the import file written nor the answer read may be the
    // database (a folder's file of the same name).
    for (const QString &file : {path, QDir(m_dirs.writeBackDir).filePath(v.document + QStringLiteral("_开票结果.txt"))}) {
        if (const QString refusal = db::databaseFileRefusal(file); !refusal.isEmpty()) {
            msg::show(refusal, msg::Icon::Warning);
            return false;
        }
    }
    m_document = v.document;
    Label1_3->setText((manual ? QStringLiteral("手动导入，导入文件：") : QStringLiteral("自动导入，导入文件：")) +
                      QDir::toNativeSeparators(path));
    // An export resumed at another desk too, on its way from there: its
    // file is neither taken out nor written again here (the statement that
    // puts it on its way below is the guard; this says it before anything
    // is asked).
    if (m_mark != 0 && m_mark != m_onWayMark) {
        if (const QString elsewhere = OnItsWayElsewhere(m_mark); !elsewhere.isEmpty()) {
            tellOnItsWayElsewhere(elsewhere);
            return false;
        }
    }
    if (!withdrawEarlierExport(path))
        return false;
    // A document resumed goes out again as it went the first time: the
    // invoice in hand, whatever the settings or the cashier are now.
    m_importText = !m_resumeImport.isEmpty() && v.document == m_resumeDocument ? m_resumeImport : ImportFileText(v);
    // Kept before the invoicing program can see the file: should the
    // program end from here on, the months stay held by this export.
    const qint64 earlierMark = m_mark;
    if (!keepExport())
        return false;
    // Written under a temporary name and renamed, so the invoicing program
    // never reads half a file; an earlier export to the same path is
    // replaced in one step.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ToGbk(m_importText)) < 0 || !f.commit()) {
        // Nothing was handed over by this export; a mark of an earlier one
        // that may have been taken stays.
        if (m_mark != earlierMark || m_pendingFile.isEmpty())
            withdrawMark();
        msg::show(QStringLiteral("导出文件“") + QDir::toNativeSeparators(path) + QStringLiteral("”无法写入：") + f.errorString());
        return false;
    }
    m_pendingFile = path;
    m_pendingAutomatic = !manual;
    return true;
}

bool frm增值税发票打印::withdrawEarlierExport(const QString &path)
{
    if (m_pendingFile.isEmpty())
        return true;
    if (!QFile::exists(m_pendingFile)) {
        if (!m_pendingAutomatic)
            return true;
        // Taken by the invoicing program, which has not answered: the
        // invoice may exist already.
        // 是 may print a second invoice: Enter does not.
        return msg::askDefaultNo(QStringLiteral("开票软件已取走导入文件“%1”，但没有回写开票结果，这张发票可能已经开出。\r\n"
                                                "请先在开票软件中查看单据号 %2 是否已开票。\r\n\r\n是否仍要重新导出？")
                                     .arg(QDir::toNativeSeparators(m_pendingFile), m_document),
                                 msg::Icon::Question) == msg::Yes;
    }
    // The same path is replaced by the write; a file in the other directory
    // is taken out, so the document lies in one place only.
    if (QDir::cleanPath(m_pendingFile) != QDir::cleanPath(path) && !QFile::remove(m_pendingFile)) {
        msg::show(QStringLiteral("导入文件“%1”无法删除，请先删除它再导出").arg(QDir::toNativeSeparators(m_pendingFile)));
        return false;
    }
    return true;
}

void frm增值税发票打印::setExportButtons(bool enabled)
{
    Command1->setEnabled(enabled);
    Command5->setEnabled(enabled);
    Command3->setEnabled(enabled);
}

void frm增值税发票打印::Command1_Click()
{
    if (!prepareExport(false))
        return;
    setExportButtons(false);
    // An answer to this document came after the wait (to the automatic
    // export, also after a turn to the manual one): it is read, and nothing
    // is exported again; it is never removed unread.
    if (!resultThere()) {
        // Only this export's result file is cleared; other files stay.
        const QString result = QDir(m_dirs.writeBackDir).filePath(m_number.document + QStringLiteral("_开票结果.txt"));
        if (!db::isDatabaseFile(result))
            QFile::remove(result);
        if (!建立接口文件(false)) {
            setExportButtons(true);
            return;
        }
    }
    Label1_7->show();
    startWait();
}

void frm增值税发票打印::startWait()
{
    m_lastSize = -1;
    m_waitStartMs = QDateTime::currentMSecsSinceEpoch();
    m_timer->start();
    showWaitHint();
}

void frm增值税发票打印::showWaitHint()
{
    const qint64 left = qMax<qint64>(0, qint64(waitSeconds) - (QDateTime::currentMSecsSinceEpoch() - m_waitStartMs) / 1000);
    m_waitHint->setText(QStringLiteral("正在等待开票软件回写开票结果（单据号 %1），最多还等 %2 秒；按 Esc 键可取消这次打印")
                            .arg(m_document)
                            .arg(left));
    m_waitHint->show();
}

QString frm增值税发票打印::resultPath() const
{
    return QDir(m_dirs.writeBackDir).filePath(m_document + QStringLiteral("_开票结果.txt"));
}

QString frm增值税发票打印::answerStamp() const
{
    const QFileInfo info(resultPath());
    if (!info.exists())
        return {};
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

bool frm增值税发票打印::resultThere() const
{
    // An empty file is not an answer yet (and never becomes readable if its
    // writer stopped), so it does not keep the dialog from closing; nor is
    // an answer already read (a refusal left in the write-back directory is
    // not the answer to the export made after it).
    const QFileInfo info(resultPath());
    return !m_pendingFile.isEmpty() && info.exists() && info.size() > 0 && answerStamp() != m_readAnswer;
}

bool frm增值税发票打印::resultArrived() const
{
    return m_pendingAutomatic && resultThere();
}

void frm增值税发票打印::poll()
{
    const QFileInfo info(resultPath());
    if (info.exists() && (m_readAnswer.isEmpty() || answerStamp() != m_readAnswer)) {
        const qint64 size = info.size();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Read once the writer has finished: the size has stayed the same
        // for a second.
        if (size != m_lastSize) {
            m_lastSize = size;
            m_stableSinceMs = now;
        } else if (size > 0 && now - m_stableSinceMs >= kStableMs) {
            if (now - m_stableSinceMs < kUnreadableStableMs && readResult().status == VatResult::Malformed) {
                showWaitHint();
                return;
            }
            m_timer->stop();
            m_waitHint->hide();
            解析回写文件();
            return;
        }
    }
    if (QDateTime::currentMSecsSinceEpoch() - m_waitStartMs > qint64(waitSeconds) * 1000) {
        m_timer->stop();
        m_waitHint->hide();
        waitTimedOut();
        return;
    }
    showWaitHint();
}

VatResult frm增值税发票打印::readResult() const
{
    // The database file (a link to it, ...) under that name is never opened.
    QFile f(resultPath());
    if (db::isDatabaseFile(f.fileName()) || !f.open(QIODevice::ReadOnly))
        return {};
    return ParseResultFile(f.readLine());
}

void frm增值税发票打印::waitTimedOut()
{
    if (msg::show(QStringLiteral("税控盘软件无反应，请确定开票软件是否正常\r\n\r\n是否要继续打印？"), msg::Icon::Question,
                  msg::Buttons::YesNo) != msg::Yes) {
        closeWithoutBill();
        return;
    }
    if (msg::show(QStringLiteral("是否要转成手动导出模式？"), msg::Icon::Question, msg::Buttons::YesNo) == msg::Yes) {
        setExportButtons(true);
        Command5_Click();
        return;
    }
    setExportButtons(true);
}

void frm增值税发票打印::解析回写文件()
{
    const QString path = resultPath();
    QFile f(path);
    const QString refusal = db::databaseFileRefusal(path);
    if (!refusal.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        msg::show(!refusal.isEmpty() ? refusal : QStringLiteral("未找到") + QDir::toNativeSeparators(path) + QStringLiteral("文件"));
        Text1->clear();
        Label1_5->setText(QStringLiteral("请手动定位票据编号"));
        showLocatePanel();
        return;
    }
    const VatResult r = ParseResultFile(f.readLine());
    f.close();
    m_readAnswer = answerStamp();
    // Answered: the file is no longer out. A copy of the document still
    // lying in the manual directory (the turn to the manual export before
    // the answer came) is taken out, so that it is not imported by hand
    // later as an invoice nothing records; one that cannot be removed keeps
    // the months held, and stays the file out.
    const bool copyLeft =
        !m_pendingFile.isEmpty() && !m_pendingAutomatic && QFile::exists(m_pendingFile) && !QFile::remove(m_pendingFile);
    if (copyLeft)
        msg::show(QStringLiteral("导入文件“%1”无法删除，请在开票软件导入之前删除它。").arg(QDir::toNativeSeparators(m_pendingFile)));
    else
        m_pendingFile.clear();
    // An answer that is or may be a printed invoice holds the months again,
    // should this dialog have taken its mark back meanwhile ("导出失败"
    // pressed before the late answer was read), but only months still
    // unpaid; a mark another desk settled (or whose invoice it recorded) is
    // that desk's, and nothing more is done here.
    if (r.status == VatResult::Malformed || r.status == VatResult::Issued) {
        switch (ensureMark()) {
        case MarkState::Kept:
        case MarkState::Failed:
            break;
        case MarkState::Gone:
            leaveToOtherDesk();
            return;
        case MarkState::Collected:
            paperOverCollectedMonths(r);
            return;
        }
    }
    // Read once across desks: an answer another desk read first (and is
    // recording, or recorded) is not read again here.
    bool storedLocated = false;
    if (r.status == VatResult::Issued && !storeAnswer(export_result::issued(), r.number, &storedLocated)) {
        leaveToOtherDesk();
        return;
    }
    if (r.status == VatResult::Malformed) {
        // An answer that cannot be read may still be a printed invoice: the
        // cashier checks it in the invoicing program, then either locates the
        // printed number or says the export failed and exports again. Until
        // then closing asks first.
        m_unreadableAnswer = path;
        msg::show(QStringLiteral("开票软件回写的开票结果无法识别（文件“%1”），这张发票可能已经开出。\r\n"
                                 "请先在开票软件中查看单据号 %2 是否已开票：已开票的，请输入票据编号后按回车键定位，再按[打印完成]；"
                                 "没有开票的，请按[导出失败]。")
                      .arg(QDir::toNativeSeparators(path), m_document),
                  msg::Icon::Warning);
        Text1->clear();
        Label1_5->setText(QStringLiteral("请手动定位票据编号"));
        Command7->show();
        showLocatePanel();
        return;
    }
    if (r.status != VatResult::Issued) {
        // Refused by the invoicing program: no invoice was issued. (A mark
        // settled at another desk meanwhile stays that desk's.)
        if (m_markTemplate && m_mark != 0 && !collection::HoldOpen(m_mark)) {
            ensureMark();
            leaveToOtherDesk();
            return;
        }
        if (!copyLeft)
            withdrawMark();
        msg::show(QStringLiteral("批量导出失败"));
        Command1->setEnabled(true);
        Command5->setEnabled(true);
        return;
    }
    m_printed = r.number;
    Text1->setText(r.number);
    showLocatePanel();
    票据定位();
    // The answer's number is this export's bill only once it is located as a
    // free number of the books: one issued, voided or kept already is
    // another bill (perhaps another payer's), never to be voided or recorded
    // as this one. Until the cashier locates the printed number, the mark
    // names the export's document and what the answer said (or the free
    // number of the department's books the answer was stored as).
    if (m_locatedId == 0 && !storedLocated)
        tellMark(QString(), QString(),
                 QStringLiteral("增值税发票已开出（单据号 %1），开票软件回写的号码 %2 没有定位到空白票据，还没有登记到收款中")
                     .arg(m_document, r.number),
                 QStringLiteral("单据号 %1（开票软件回写号码 %2，未能定位）").arg(m_document, r.number));
}

void frm增值税发票打印::showLocatePanel()
{
    Picture1->show();
    Picture1->raise();
}

void frm增值税发票打印::Command5_Click()
{
    if (!prepareExport(true))
        return;
    // Only the file of this export is replaced in the manual directory.
    Command1->setEnabled(false);
    Command5->setEnabled(false);
    Command3->setEnabled(false);
    Command2->setEnabled(false);
    if (resultThere()) {
        // The automatic export was answered after all: no export by hand.
        Label1_7->show();
        startWait();
        return;
    }
    if (!建立接口文件(true)) {
        setExportButtons(true);
        return;
    }
    Label1_7->hide();
    Label1_5->setText(QStringLiteral("请定位票据"));
    Command6->show();
    Command7->show();
    showLocatePanel();
}

void frm增值税发票打印::Command6_Click()
{
    msg::show(QStringLiteral("请输入票据编号，输入完成后请按回车键"));
    Text1->setFocus();
}

void frm增值税发票打印::Command7_Click()
{
    // The cashier says the export failed: no invoice was issued for it. An
    // answer the invoicing program wrote says otherwise, and stays.
    bool answered = !m_printed.isEmpty();
    try {
        answered = answered || (m_mark != 0 && HoldAnswered(m_mark));
    } catch (const db::Error &) {
        answered = true;
    }
    if (answered) {
        msg::show(QStringLiteral("开票软件已回写这次导出的开票结果（已开出%1），不能按导出失败处理。\r\n"
                                 "请定位这张发票后按[打印完成]，或关闭窗口，在收费窗口按这次导出的结果处理。")
                      .arg(m_printed.isEmpty() ? QString() : QStringLiteral("，票据编号 ") + m_printed),
                  msg::Icon::Warning);
        return;
    }
    withdrawMark();
    if (msg::askDefaultNo(QStringLiteral("是否继续尝试打印？")) != msg::Yes) {
        closeWithoutBill();
        return;
    }
    Picture1->hide();
    m_unreadableAnswer.clear();
    setExportButtons(true);
}

void frm增值税发票打印::Command4_Click()
{
    QList<qint64> ids;
    QHash<qint64, QString> numbers;
    for (QListWidgetItem *item : List1->selectedItems()) {
        ids << item->data(Qt::UserRole).toLongLong();
        numbers.insert(ids.last(), item->text());
    }
    if (ids.isEmpty()) {
        msg::show(QStringLiteral("您没有选择任何要标志为作废的票据"));
        return;
    }
    // Only numbers still free are voided: one issued, voided or kept as
    // printed elsewhere since the list was read stays as it is, and is named.
    QList<qint64> voided;
    VoidBillNumbers(ids, gUserId, &voided);
    std::sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) { return numbers.value(a) < numbers.value(b); });
    QStringList done, left;
    for (qint64 id : std::as_const(ids))
        (voided.contains(id) ? done : left) << numbers.value(id);
    LoadSkippedBillNumbers();
    const QString notVoided = QStringLiteral("%1 没有作废（已在其他地方开出、作废或保留为已打印票据）").arg(left.join(QStringLiteral("、")));
    if (done.isEmpty())
        msg::show(QStringLiteral("没有作废任何票据：") + notVoided);
    else if (left.isEmpty())
        msg::show(QStringLiteral("作废处理完成：已作废 %1").arg(done.join(QStringLiteral("、"))));
    else
        msg::show(QStringLiteral("已作废 %1；").arg(done.join(QStringLiteral("、"))) + notVoided);
}

void frm增值税发票打印::Command2_Click()
{
    if (Combo2->currentIndex() < 0 || m_locatedId == 0) {
        msg::show(QStringLiteral("请定位票据"));
        return;
    }
    // What is handed back is the bill located (captured when it was), and
    // only the number the invoicing program answered, when it answered one.
    if (!m_printed.isEmpty() && m_locatedNumber != m_printed) {
        msg::show(QStringLiteral("开票软件开出的发票号码是 %1，票据 %2 不是这张发票，不能登记为这次收款的票据")
                      .arg(m_printed, m_locatedNumber),
                  msg::Icon::Warning);
        return;
    }
    // The printed number is kept by key before it is handed back: its
    // recording may be refused or wait past the bound, and it is then
    // already held, never free in the stock for another bill.
    if (!keepLocatedBill())
        return;
    if (purpose == QStringLiteral("前台收款") && returnButton) {
        const IssuedBillRef ref{m_locatedBatch, m_locatedNumber, m_locatedId};
        returnButton->setProperty("Tag", ref.text());
    }
    // The export number was taken and advanced when the file was exported.
    // A file exported by hand has served once the bill is located: it is
    // removed, so that it cannot be imported a second time.
    if (!m_pendingFile.isEmpty() && !m_pendingAutomatic)
        QFile::remove(m_pendingFile);
    m_printed.clear();
    m_unreadableAnswer.clear();
    m_pendingFile.clear();
    accept();
}

QString frm增值税发票打印::printedBatch() const
{
    return Combo2->currentText();
}

void frm增值税发票打印::Command3_Click()
{
    closeWithoutBill();
}

void frm增值税发票打印::closeWithoutBill()
{
    m_timer->stop();
    // The invoicing program answered after all (perhaps to the automatic
    // export before a switch to the manual one): the answer is read before
    // anything closes, so a printed invoice is not left unrecorded.
    if (resultThere()) {
        msg::show(QStringLiteral("开票软件已回写单据号 %1 的开票结果，请先核对。").arg(m_document));
        setExportButtons(false);
        Label1_7->show();
        startWait();
        return;
    }
    if (!m_pendingFile.isEmpty()) {
        const QString file = QDir::toNativeSeparators(m_pendingFile);
        const QString check = QStringLiteral("请在开票软件中查看单据号 %1 是否已开票。").arg(m_document);
        bool answeredElsewhere = false;
        try {
            answeredElsewhere = m_markTemplate && m_mark != 0 && !collection::HoldOpen(m_mark);
        } catch (const db::Error &) {
        }
        if (answeredElsewhere) {
            // Another desk answered the export (and took its file out) while
            // it was out here: told as it was settled there.
            ensureMark();
        } else if (!QFile::exists(m_pendingFile)) {
            // Taken: the invoice may exist, and its mark stays.
            if (m_pendingAutomatic) {
                m_perhapsIssued = m_document;
                tellMark(QString(), QString(), QStringLiteral("增值税发票打印窗口关闭时开票结果未知"),
                         QStringLiteral("单据号 %1（可能已开出）").arg(m_document));
                msg::show(QStringLiteral("开票软件已取走导入文件“%1”，但没有回写开票结果，这张发票可能已经开出。\r\n").arg(file) + check);
            }
        } else if (QFile::remove(m_pendingFile)) {
            // Removed before the invoicing program took or answered it:
            // taken back as not issued, unless the cashier located a printed
            // number for it (an export by hand).
            if (!m_markNamesBill)
                withdrawMark();
            msg::show(QStringLiteral("已删除导入文件“%1”。").arg(file) +
                      (m_pendingAutomatic ? QStringLiteral("\r\n开票软件没有回写开票结果，如果它已经读取了这个文件，") + check
                                          : QString()));
        } else {
            msg::show(QStringLiteral("导入文件“%1”无法删除，请在开票软件导入之前删除它。").arg(file));
        }
        m_pendingFile.clear();
    }
    QDialog::reject();
}

void frm增值税发票打印::reject()
{
    if (m_timer->isActive()) {
        m_timer->stop();
        // 是 abandons a file the invoicing program may be printing: Enter
        // keeps waiting.
        const bool cancel =
            msg::askDefaultNo(QStringLiteral("正在等待开票软件回写开票结果（单据号 %1）。\r\n\r\n是否取消这次打印？").arg(m_document))
            == msg::Yes;
        // An answer that came meanwhile is read rather than thrown away.
        if (!cancel || resultArrived()) {
            m_timer->start();
            return;
        }
        closeWithoutBill();
        return;
    }
    if (!m_printed.isEmpty()) {
        // Enter keeps the dialog: closing leaves a printed invoice unrecorded.
        if (msg::askDefaultNo(QStringLiteral("开票软件已开出发票 %1（单据号 %2），还没有登记到收款中。\r\n请定位票据后按“打印完成”。\r\n\r\n"
                                             "关闭后这张发票不会记录，是否仍要关闭？")
                                  .arg(m_printed, m_document)) == msg::Yes)
            QDialog::reject();
        return;
    }
    if (!m_unreadableAnswer.isEmpty()) {
        if (msg::askDefaultNo(QStringLiteral("开票软件回写的开票结果无法识别（文件“%1”），单据号 %2 的发票可能已经开出。\r\n"
                                     "已开票的，请选择“否”，输入票据编号并按回车键定位后按“打印完成”。\r\n\r\n"
                                     "关闭后这次收费不会记录，是否仍要关闭？")
                                  .arg(QDir::toNativeSeparators(m_unreadableAnswer), m_document)) == msg::Yes) {
            m_perhapsIssued = m_document;
            QDialog::reject();
        }
        return;
    }
    if (!m_pendingFile.isEmpty()) {
        // The file is out and may have been printed: Enter keeps it.
        if (msg::askDefaultNo(QStringLiteral("导入文件“%1”已经导出，还没有开票结果。\r\n如果已经开出发票，请选择“否”，输入票据编号并按回车键定位后按“打印完成”。\r\n\r\n"
                                             "是否取消这次打印？")
                                  .arg(QDir::toNativeSeparators(m_pendingFile))) == msg::Yes)
            closeWithoutBill();
        return;
    }
    QDialog::reject();
}

void frm增值税发票打印::Command8_Click()
{
    if (Text2->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("请输入商品编码版本号"));
        return;
    }
    writeOneLine(locations::dataFile(kVersionFile), Text2->text());
}
