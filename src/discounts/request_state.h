#pragma once
// The life of a discount request. Its state is never stored: it follows from
// which time columns of its record are filled. The request tree, the buttons
// of the request window and every write that must only touch a draft go by
// the one function here.
#include <QString>
#include <optional>

namespace discounts {

enum class RequestState {
    Void,              // 作废日期 set
    Draft,             // 提交时间 empty
    UnderApproval,     // submitted, 审批时间 empty
    ApprovedPending,   // 审批通过 = 1, 数据处理时间 empty
    Rejected,          // decided, 审批通过 not 1
    Applied,           // 数据处理时间 set
};

// The time columns and the decision of a request record.
struct StateColumns
{
    bool voided = false;        // 作废日期 is set
    bool submitted = false;     // 提交时间 is set
    bool decided = false;       // 审批时间 is set
    std::optional<int> approved;   // 审批通过; empty when Null
    bool applied = false;       // 数据处理时间 is set
};

// The first state whose condition the record meets, tried in the order of
// the enum.
RequestState stateOf(const StateColumns &c);

// Keys and captions of the request tree's group nodes.
QString stateKey(RequestState s);      // "ZF", "CG", "SP", "WCL", "TG", "JS"
QString groupCaption(RequestState s);  // "作废的签报", ...
std::optional<RequestState> stateOfKey(const QString &key);
// The groups in the order the tree lists them: CG, SP, WCL, TG, JS, ZF.
inline constexpr RequestState kGroupOrder[] = {RequestState::Draft,    RequestState::UnderApproval,
                                                RequestState::ApprovedPending, RequestState::Rejected,
                                                RequestState::Applied, RequestState::Void};

// What happens to a request.
enum class RequestStep {
    Create,            // the first save of a new request
    SaveDraft,         // a later save
    AddAttachment,     // stored with a save
    DeleteAttachment,
    Void,
    Submit,
    ApproveStep,       // an approval with a further step
    ApproveLast,       // the approval of the last step
    Reject,
    Apply,
};

// The state a step leads to from `from`; empty when the step is not allowed
// there. Create starts from no request at all and is asked with an empty
// `from`.
std::optional<RequestState> transition(std::optional<RequestState> from, RequestStep step);

// The buttons of the request window for a request shown in a state.
struct RequestButtons
{
    bool save = false;          // "保存"
    bool submit = false;        // "提交发送"
    bool voidRequest = false;   // "作废"
    bool apply = false;         // "数据处理"
    bool addAttachment = false; // "添加附件"
    bool deleteAttachment = false;   // "删除附件" (a row click enables it in a draft)
    bool viewApproval = false;  // "查看审批情况"
    bool itemList = false;      // the charge-item list button is shown
};
RequestButtons buttonsFor(RequestState s);

} // namespace discounts
