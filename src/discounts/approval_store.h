#pragma once
// The approval of discount requests: submitting a draft along the path its
// percentage selects, deciding tickets post by post, applying an approved
// discount to the ledger and the charge items. Each step runs in one
// transaction and writes only while the request (and the ticket) is still
// in the state the step starts from; a step refused because of what another
// workstation did meanwhile throws Refused with the message to show.
#include "common/money.h"
#include "discounts/request_store.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace discounts {

// One step of a request's path.
struct ApprovalStep
{
    int seq = 0;      // 0 for the department head's step
    QString dept;     // 部门
    QString post;     // 岗位
};

inline const QString kNoStepsMessage = QStringLiteral("没有具体路径设置，请核对。暂时不能提交审批");
inline const QString kGarageGoneMessage = QStringLiteral("车库不存在了，不能再提交审批");
inline const QString kNoHeadMessage = QStringLiteral("需要部门主管审批，但部门主管没有设置，暂时不能提交审批");
inline const QString kSeveralHeadsMessage =
    QStringLiteral("部门主管设置了多个岗位，无法确定由谁审批，请核对。暂时不能提交审批");
inline const QString kStaleTicketMessage =
    QStringLiteral("该审批单已被处理，或签报已不在审批中，不能再审批。待审批列表已刷新");
inline const QString kNotApprovedMessage = QStringLiteral("该签报不是审批通过且未处理的签报，不能再做数据处理");
inline const QString kRegistrationClosedMessage =
    QStringLiteral("该登记已结账或已注销，不能再调整收费标准，不能做数据处理");
// Why a discount is not applied to the registration `registration`: it is
// settled or cancelled, named with its owner, plate and the date it left;
// kRegistrationClosedMessage when its row cannot be read.
QString registrationLeftMessage(qint64 registration);
inline const QString kItemNotCurrentMessage =
    QStringLiteral("该登记的这个收费项目已不是当前收费项目，不能做数据处理");
QString noPathMessage(const QString &percent);
QString severalPathsMessage(const QString &percent);

// Whether the discount of `amount` from `standard` (> 0), as an exact
// percentage x, lies in a path's range: above < x <= upTo.
bool percentInRange(Money standard, Money amount, Money above, Money upTo);

// The path of a stored draft: the head of the office's department first when
// the garage asks for it (the office department's post with 部门主管 = 1),
// then the steps of the one path whose range holds the exact percentage. Throws Refused with the message of the first check
// that fails (path, garage, head, steps).
QList<ApprovalStep> approvalPathOf(const QString &number);
// Copies the path, addresses the first ticket and marks the draft submitted
// on `today`, in one transaction; refused unless the request is still a draft.
// The request's row is locked before the path is chosen, so the path is the
// one of the discount stored when it is submitted (a save of the draft at
// another workstation meanwhile is waited for).
QList<ApprovalStep> submitRequest(const QString &number, const QDate &today);

// A ticket as the approval window lists it.
struct ListedTicket
{
    qint64 id = 0;
    int seq = 0;
    QString number, office, officeName, space, plate, owner;
    QString opinion;      // decided tickets
    QString nodeText() const;
};
// Pending tickets addressed to the post, by office and request number.
QList<ListedTicket> pendingTickets(const QString &post);
// Filters of the decided list; an unset range or plate does not filter.
struct DecidedFilter
{
    bool byStart = false;
    QDate startFrom, startTo;     // 调整时间
    bool byPlate = false;
    QString plate;
    bool byDecision = false;
    QDate decidedFrom, decidedTo; // 审批时间
};
QList<ListedTicket> decidedTickets(const QString &post, const DecidedFilter &f);

struct Decider
{
    QString post;       // the log-in's post: the ticket must be addressed to it
    QString userId;     // 工号
    QString userName;   // 姓名
    QDateTime now;
};
// What a decision led to.
struct DecisionResult
{
    RequestState state = RequestState::UnderApproval;
    std::optional<ApprovalStep> next;   // the step the next ticket was addressed to
};
// Approves or rejects a pending ticket, in one transaction: the ticket, and
// the next ticket or the request's final state. Refused (kStaleTicketMessage)
// when the ticket was decided meanwhile, is not addressed to the post, or
// its request is no longer under approval.
DecisionResult decideTicket(qint64 ticketId, bool approve, const QString &opinion, const Decider &who);

struct ApplyResult
{
    QDate start;            // the first day the new amount applies
    int adjustedRows = 0;   // unpaid receivables given the new amount
    int differenceRows = 0; // rows added to months already collected
    QStringList leftMonths; // months a settlement has taken, left as they were
    // Found while applying, and refusing it: months whose money may already
    // have moved (paid by a scan not yet confirmed, or held by a scan or
    // e-invoice of unknown outcome); months a bill that is out covers (a bill
    // printed and not recorded kept over them, or a bill issued in advance
    // that they carry), with those bills as told ("SK-A 00000003",
    // "预开票据 FP-1 …"). Empty once applied.
    QStringList paidMonths;
    // Of those, the months held by a scan or e-invoice still on its way (its
    // desk waits for the service's answer), told apart from paidMonths:
    // nothing can be settled there before that desk has its answer.
    QStringList waitingMonths;
    QStringList billedMonths;
    QStringList billsOut;
};
// Applies an approved request once: from its start month on each month of
// the registration's item is brought to the approved amount (the unpaid
// receivable of the month takes it, or a difference row is added; a month
// that carries a refund voucher or a settlement date, as a settlement under
// way leaves it, is left alone), the current charge item ends the day
// before the start date and a new one begins on it, and the request is
// marked applied, all in one transaction. Uses the stored amount and start
// date. Refused unless approved and not yet applied, and refused (with the
// registration row locked, so that two applications to one registration run
// one after the other) when the registration is settled or cancelled, the
// amount has more than two decimals, the item has no current charge row, or
// the start date lies before that row's 开始日期. Refused too, with nothing
// written and a message naming the months and what to do first, while a
// month from the start on is paid by a scan not yet confirmed, held by a scan
// or e-invoice of unknown outcome, or covered by a bill that is out (printed
// and not recorded, or issued in advance): such a month cannot take the new
// amount now, and once its payment or bill is settled the request, still
// approved, is applied to every month (checked in the writing statements
// themselves, so a payment or bill reaching a month meanwhile refuses too).
ApplyResult applyRequest(const QString &number, const QString &userId, const QDate &today);

} // namespace discounts
