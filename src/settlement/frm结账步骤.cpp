#include "settlement/frm结账步骤.h"

#include "common/db.h"
#include "common/message_box.h"
#include "settlement/settlement_bill_printer.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace settlement;

namespace {
const char *const kCaptions[] = {"第一步 打印发票", "第二步 生成退款凭证", "第三步 清帐处理", "第四步 完成"};

void paint(QLabel *label, bool current)
{
    label->setStyleSheet(current ? QStringLiteral("color: rgb(255,0,0);") : QString());
}
} // namespace

frm结账步骤::frm结账步骤(SettlementPlan plan, QWidget *parent) : QDialog(parent), m_plan(std::move(plan))
{
    setObjectName(QStringLiteral("frm结账步骤"));
    setWindowTitle(QStringLiteral("结账步骤"));
    auto *grid = new QGridLayout(this);
    QFont big = font();
    big.setPointSize(big.pointSize() + 3);
    for (int i = 0; i < 4; ++i) {
        Label1[i] = new QLabel(QString::fromUtf8(kCaptions[i]), this);
        Label1[i]->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        Label1[i]->setFont(big);
        Label1[i]->setMinimumHeight(36);
        grid->addWidget(Label1[i], i * 2, 0);
        if (i < 3) {
            auto *arrow = new QLabel(QStringLiteral("↓"), this);
            arrow->setObjectName(QStringLiteral("Image1(%1)").arg(i));
            arrow->setAlignment(Qt::AlignCenter);
            grid->addWidget(arrow, i * 2 + 1, 0);
        }
    }
    Command1 = new QPushButton(QStringLiteral("确定"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("取消"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    grid->addWidget(Command2, 8, 2);
    grid->setColumnMinimumWidth(1, 24);
    grid->setColumnStretch(0, 1);
    connect(Command1, &QPushButton::clicked, this, &frm结账步骤::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm结账步骤::Command2_Click);

    // Steps that do not run are shown done from the start.
    Label1[0]->setEnabled(m_plan.billDue);
    Label1[1]->setEnabled(m_plan.refundDue);
    moveTo(m_plan.billDue ? 0 : m_plan.refundDue ? 1 : 2);
    resize(420, 340);
}

void frm结账步骤::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Command1->setFocus();
}

void frm结账步骤::moveTo(int step)
{
    m_step = step;
    auto *grid = static_cast<QGridLayout *>(layout());
    grid->removeWidget(Command1);
    grid->addWidget(Command1, step * 2, 2);
    for (int i = 0; i < 4; ++i)
        paint(Label1[i], i == step);
    // "确定" keeps the keyboard, also after a message of the step.
    activateWindow();
    Command1->setFocus();
}

bool frm结账步骤::runStep(int step)
{
    try {
        switch (step) {
        case 0:
            if (m_plan.paperBill) {
                RecordBill(m_plan.bill);
            } else {
                const QString ref = PrintSettlementBill(m_plan.bill);
                const QStringList parts = ref.split(u',');
                // A bill without its number is no bill: the step stays.
                if (parts.size() < 3 || parts.at(0).trimmed().isEmpty() || parts.at(1).trimmed().isEmpty())
                    return false;
                BillRecord printed = m_plan.bill;
                printed.batch = parts.at(0).trimmed();
                printed.number = parts.at(1).trimmed();
                printed.billId = parts.at(2).trimmed().toLongLong();
                printed.stampLedger = true;
                RecordBill(printed);
                m_plan.bill = printed;
            }
            m_plan.clear.billBatch = m_plan.bill.batch;
            m_plan.clear.billNumber = m_plan.bill.number;
            return true;
        case 1: {
            const VoucherOutcome out = SaveRefundVoucher(m_plan.voucher);
            Label1[1]->setProperty("tag", QString::number(out.id));
            if (!out.message.isEmpty())
                msg::show(out.message, msg::Icon::None, msg::Buttons::Ok, QString(), this);
            return true;
        }
        case 2:
            ClearLedger(m_plan.clear);
            return true;
        default:
            return true;
        }
    } catch (const StepRefused &e) {
        msg::show(e.message(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle(), this);
    } catch (const db::Error &e) {
        msg::show(QString::number(e.number()) + u' ' + e.text(), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle(), this);
    }
    return false;
}

void frm结账步骤::Command1_Click()
{
    Command2->setEnabled(false);
    const int step = m_step;
    if (step == 3) {
        m_completed = true;
        accept();
        return;
    }
    if (!runStep(step)) {
        // Nothing of the failed step stays; before the first step the
        // dialog may still be cancelled.
        Command2->setEnabled(!m_anyDone);
        return;
    }
    m_anyDone = true;
    Label1[step]->setEnabled(false);
    moveTo(step == 0 ? (Label1[1]->isEnabled() ? 1 : 2) : step + 1);
}

void frm结账步骤::Command2_Click()
{
    if (Command2->isEnabled())
        QDialog::reject();
}

void frm结账步骤::reject()
{
    // Esc and the window frame close only while nothing has been written.
    if (!m_anyDone)
        QDialog::reject();
}
