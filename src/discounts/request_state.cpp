/*
 * Derives a request's state from the columns of its record, and maps each state to its tree key,
 * its group caption, the states it may move to and the window buttons it enables. Callers get the
 * state from stateOf and then use it to pick the tree group with stateKey and the buttons with
 * buttonsFor; transition tells whether a step may run from that state.
 */
#include "discounts/request_state.h"

namespace discounts {

RequestState stateOf(const StateColumns &c)
{
    // The order of the tests matters: a voided record is Void even when it was submitted, and a
    // submitted but undecided record is UnderApproval even when 数据处理时间 is set.
    if (c.voided)
        return RequestState::Void;
    if (!c.submitted)
        return RequestState::Draft;
    if (!c.decided)
        return RequestState::UnderApproval;
    if (c.approved == 1 && !c.applied)
        return RequestState::ApprovedPending;
    // Only decided records reach this point. A NULL 审批通过 is nullopt, which is not 1, so the
    // request is Rejected; 1 with 数据处理时间 set falls through to Applied.
    if (c.approved != 1)
        return RequestState::Rejected;
    return RequestState::Applied;
}

QString stateKey(RequestState s)
{
    switch (s) {
    case RequestState::Void: return QStringLiteral("ZF");
    case RequestState::Draft: return QStringLiteral("CG");
    case RequestState::UnderApproval: return QStringLiteral("SP");
    case RequestState::ApprovedPending: return QStringLiteral("WCL");
    case RequestState::Rejected: return QStringLiteral("TG");
    case RequestState::Applied: return QStringLiteral("JS");
    }
    return {};
}

QString groupCaption(RequestState s)
{
    switch (s) {
    case RequestState::Void: return QStringLiteral("作废的签报");
    case RequestState::Draft: return QStringLiteral("未提交的签报");
    case RequestState::UnderApproval: return QStringLiteral("正在审批的签报");
    case RequestState::ApprovedPending: return QStringLiteral("未处理的签报");
    case RequestState::Rejected: return QStringLiteral("审批未同意的签报");
    case RequestState::Applied: return QStringLiteral("处理结束的签报");
    }
    return {};
}

std::optional<RequestState> stateOfKey(const QString &key)
{
    // Searches kGroupOrder in order; a key that no state produces gives nullopt.
    for (RequestState s : kGroupOrder)
        if (stateKey(s) == key)
            return s;
    return std::nullopt;
}

std::optional<RequestState> transition(std::optional<RequestState> from, RequestStep step)
{
    using S = RequestState;
    // A request that does not exist yet accepts only Create.
    if (!from)
        return step == RequestStep::Create ? std::optional<S>(S::Draft) : std::nullopt;
    switch (*from) {
    case S::Draft:
        switch (step) {
        case RequestStep::SaveDraft:
        case RequestStep::AddAttachment:
        case RequestStep::DeleteAttachment: return S::Draft;
        case RequestStep::Void: return S::Void;
        case RequestStep::Submit: return S::UnderApproval;
        default: return std::nullopt;
        }
    case S::UnderApproval:
        switch (step) {
        // ApproveStep keeps the request under approval; the caller chooses between ApproveStep and
        // ApproveLast.
        case RequestStep::ApproveStep: return S::UnderApproval;
        case RequestStep::ApproveLast: return S::ApprovedPending;
        case RequestStep::Reject: return S::Rejected;
        default: return std::nullopt;
        }
    case S::ApprovedPending:
        return step == RequestStep::Apply ? std::optional<S>(S::Applied) : std::nullopt;
    case S::Void:
    case S::Rejected:
    case S::Applied:
        return std::nullopt;   // final
    }
    return std::nullopt;
}

RequestButtons buttonsFor(RequestState s)
{
    RequestButtons b;
    switch (s) {
    case RequestState::Void:
        break;
    case RequestState::Draft:
        b.save = b.submit = b.voidRequest = b.addAttachment = b.itemList = true;
        break;
    case RequestState::UnderApproval:
    case RequestState::Rejected:
    case RequestState::Applied:
        // States after submission only offer viewing the approval; Void enables no button.
        b.viewApproval = true;
        break;
    case RequestState::ApprovedPending:
        b.apply = b.viewApproval = true;
        break;
    }
    return b;
}

} // namespace discounts
