// The request window's part of the approval: submitting a draft along its
// path and applying an approved discount.
#include "discounts/frm停车费优惠签报.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "discounts/approval_store.h"
#include "platform/clock.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

using namespace discounts;

// Counts as changed when no stored request is shown. Otherwise it compares the typed amount with
// the stored amount, both parsed as Money, and also compares the reason, the start date and the
// item code taken from Text4[5]. Any attachment row not yet stored also counts as a change.
bool frm停车费优惠签报::sheetChanged() const
{
    if (!m_state.shown)
        return true;
    const RequestRecord &r = *m_state.shown;
    const std::optional<Money> typed = Money::parse(Text4[8]->text());
    const std::optional<Money> stored = Money::parse(r.amount);
    return typed != stored || Text1->toPlainText() != r.reason || DTPicker2->date() != r.startDate
        || OfficeCodeOf(Text4[5]->text()) != r.item || hasUnsavedAttachments();
}

// The node is deleted and rebuilt under the target group with the same text and the key
// "Y|"+number. Signals are blocked so that deleting a selected node fires no node click. If either
// node is missing, nothing moves, but the sheet is still reloaded.
void frm停车费优惠签报::moveAndShow(const QString &number, RequestState group)
{
    QTreeWidgetItem *node = requestNode(number);
    QTreeWidgetItem *target = groupNode(stateKey(group));
    if (node && target) {
        const QSignalBlocker block(TreeView2);
        const QString text = node->text(0);
        delete node;
        node = new QTreeWidgetItem(target, {text});
        node->setToolTip(0, text);
        node->setData(0, Qt::UserRole, QStringLiteral("Y|") + number);
        node->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_FileIcon));
        target->setExpanded(true);
    }
    selectQuietly(node);
    显示签报单(QStringLiteral("Y|") + number);
}

// Submitting needs a saved draft whose sheet still matches what is stored, because submitRequest
// works from the database row, not from the controls.
void frm停车费优惠签报::Command4_Click()
{
    if (!m_state.shown || m_state.isNew || m_state.shown->state != RequestState::Draft) {
        msg::show(QStringLiteral("请先保存签报，再提交发送"));
        return;
    }
    // The path is chosen by what is stored: edits must be saved first.
    if (sheetChanged()) {
        msg::show(QStringLiteral("签报已修改，请先保存再提交发送"));
        return;
    }
    const QString number = m_state.shown->number;
    try {
        submitRequest(number, clock_::today());
    } catch (const Refused &r) {
        msg::show(r.message());
        // Reloading shows the state the request really has now, so its buttons match it.
        if (r.message() == kNotDraftMessage)
            显示签报单(QStringLiteral("Y|") + number);   // submitted or voided elsewhere
        return;
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text()), msg::Icon::Information);
        return;
    }
    // On success the node moves to the under-approval group and the sheet is reloaded from the
    // database. The message names the pending approver only when there is one.
    moveAndShow(number, RequestState::UnderApproval);
    const QString next = pendingApprover(number);
    msg::show(QStringLiteral("签报 %1 已提交发送").arg(number)
              + (next.isEmpty() ? QString() : QStringLiteral("，等待 %1 审批").arg(next)));
}

// This acts only on a request in the ApprovedPending state. A refusal reloads the sheet so that it
// shows the current state.
void frm停车费优惠签报::Command12_Click()
{
    if (!m_state.shown || m_state.shown->state != RequestState::ApprovedPending)
        return;
    const QString number = m_state.shown->number;
    ApplyResult done;
    try {
        done = applyRequest(number, gUserId, clock_::today());
    } catch (const Refused &r) {
        msg::show(r.message());
        显示签报单(QStringLiteral("Y|") + number);
        return;
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text()), msg::Icon::Information);
        return;
    }
    moveAndShow(number, RequestState::Applied);
    QString text = QStringLiteral("处理完成!\r\n将从") + done.start.toString(QStringLiteral("yyyy年MM月"))
                   + QStringLiteral("起调整收费标准");
    // Months that applyRequest could not adjust are joined with "、", for example two months A and
    // B give "A、B".
    if (!done.leftMonths.isEmpty())
        text += QStringLiteral("\r\n%1 已在结账中退款或结账，未调整").arg(done.leftMonths.join(QStringLiteral("、")));
    msg::show(text);
    // The button is disabled after the request has been applied, so it cannot be applied twice
    // from this sheet.
    Command12->setEnabled(false);
}
