// The request's state from its record, and every step from every state.
#include "discounts/request_state.h"

#include <gtest/gtest.h>

using namespace discounts;
using S = RequestState;
using Step = RequestStep;

TEST(RequestState, StateFollowsTheFirstConditionTheRecordMeets)
{
    // Each case lists the five record columns in the order the captions use: a void mark, a
    // submission, a decision, the decision result and an apply mark.
    struct Case
    {
        const char *what;
        StateColumns columns;
        S expected;
    };
    // The captions trace a precedence. A void mark decides first, whatever else is set. Without a
    // submission the request is a draft, even when decided and applied. Without a decision it is
    // under approval. Only a result of exactly 1 counts as approved, so 0, 2 and none all give
    // Rejected. An approved request is Applied once the apply mark is set.
    const Case cases[] = {
        {"nothing set: draft", {false, false, false, std::nullopt, false}, S::Draft},
        {"void draft", {true, false, false, std::nullopt, false}, S::Void},
        {"void wins whatever else is set", {true, true, true, 1, true}, S::Void},
        {"submitted, waiting", {false, true, false, std::nullopt, false}, S::UnderApproval},
        {"submitted, applied without decision stays under approval", {false, true, false, std::nullopt, true}, S::UnderApproval},
        {"approved, not applied", {false, true, true, 1, false}, S::ApprovedPending},
        {"rejected (0)", {false, true, true, 0, false}, S::Rejected},
        {"decided with no result counts as rejected", {false, true, true, std::nullopt, false}, S::Rejected},
        {"decision other than 1 is rejected", {false, true, true, 2, false}, S::Rejected},
        {"rejected stays rejected even with an apply date", {false, true, true, 0, true}, S::Rejected},
        {"applied", {false, true, true, 1, true}, S::Applied},
        {"not submitted but decided: still a draft", {false, false, true, 1, true}, S::Draft},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stateOf(c.columns), c.expected) << c.what;
}

TEST(RequestState, KeysAndCaptionsOfTheGroups)
{
    // Each of the six states is checked both ways, so stateKey and stateOfKey have to stay inverse
    // for every group key.
    const std::pair<S, const char *> keys[] = {{S::Void, "ZF"}, {S::Draft, "CG"}, {S::UnderApproval, "SP"},
                                               {S::ApprovedPending, "WCL"}, {S::Rejected, "TG"}, {S::Applied, "JS"}};
    for (const auto &[s, key] : keys) {
        EXPECT_EQ(stateKey(s), QString::fromLatin1(key));
        EXPECT_EQ(stateOfKey(QString::fromLatin1(key)), s);
    }
    // A request node's key, with its "Y|" and number, is not a group key, so stateOfKey gives none
    // for it. The window's tree holds both kinds of key under Qt::UserRole.
    EXPECT_FALSE(stateOfKey(QStringLiteral("Y|TY2026-00000001")));
    EXPECT_EQ(groupCaption(S::Draft), QStringLiteral("未提交的签报"));
    EXPECT_EQ(groupCaption(S::UnderApproval), QStringLiteral("正在审批的签报"));
    EXPECT_EQ(groupCaption(S::ApprovedPending), QStringLiteral("未处理的签报"));
    EXPECT_EQ(groupCaption(S::Rejected), QStringLiteral("审批未同意的签报"));
    EXPECT_EQ(groupCaption(S::Applied), QStringLiteral("处理结束的签报"));
    EXPECT_EQ(groupCaption(S::Void), QStringLiteral("作废的签报"));
}

TEST(RequestState, EveryStepFromEveryState)
{
    // An empty from stands for a request that does not exist yet. The table allows only Create
    // from it.
    const std::optional<S> none;
    // {from, step, to}; every pair not listed is refused.
    struct Allowed
    {
        std::optional<S> from;
        Step step;
        S to;
    };
    // These ten rows are the whole machine. A Draft takes five steps, UnderApproval three, and
    // ApprovedPending only Apply. Void, Rejected and Applied accept nothing.
    const Allowed allowed[] = {
        {none, Step::Create, S::Draft},
        {S::Draft, Step::SaveDraft, S::Draft},
        {S::Draft, Step::AddAttachment, S::Draft},
        {S::Draft, Step::DeleteAttachment, S::Draft},
        {S::Draft, Step::Void, S::Void},
        {S::Draft, Step::Submit, S::UnderApproval},
        {S::UnderApproval, Step::ApproveStep, S::UnderApproval},
        {S::UnderApproval, Step::ApproveLast, S::ApprovedPending},
        {S::UnderApproval, Step::Reject, S::Rejected},
        {S::ApprovedPending, Step::Apply, S::Applied},
    };
    const std::optional<S> froms[] = {none, S::Void, S::Draft, S::UnderApproval, S::ApprovedPending, S::Rejected, S::Applied};
    const Step steps[] = {Step::Create, Step::SaveDraft, Step::AddAttachment, Step::DeleteAttachment, Step::Void,
                          Step::Submit, Step::ApproveStep, Step::ApproveLast, Step::Reject, Step::Apply};
    int checked = 0;
    // Every state, including the empty one, is crossed with every step, so a step added to
    // RequestStep but left out of steps would go unchecked.
    for (const auto &from : froms)
        for (Step step : steps) {
            std::optional<S> expected;
            // expected stays empty unless a table row matches, so an empty result from transition
            // means refused.
            for (const Allowed &a : allowed)
                if (a.from == from && a.step == step)
                    expected = a.to;
            EXPECT_EQ(transition(from, step), expected)
                << "from " << (from ? int(*from) : -1) << " step " << int(step);
            ++checked;
        }
    // 7 starting points times 10 steps gives 70. Adding a state or step means extending froms or
    // steps and this count together.
    EXPECT_EQ(checked, 70);
}

TEST(RequestState, ButtonsOfEachState)
{
    // save, submit, void, apply, add, delete, view, item list
    struct Case
    {
        S state;
        RequestButtons b;
    };
    // Only a Draft offers save, submit, void, add and the item list. Every later state except Void
    // offers the approval view, and only ApprovedPending offers apply. deleteAttachment is false
    // in every state here, so this table does not tie it to the DeleteAttachment step.
    const Case cases[] = {
        {S::Void, {false, false, false, false, false, false, false, false}},
        {S::Draft, {true, true, true, false, true, false, false, true}},
        {S::UnderApproval, {false, false, false, false, false, false, true, false}},
        {S::ApprovedPending, {false, false, false, true, false, false, true, false}},
        {S::Rejected, {false, false, false, false, false, false, true, false}},
        {S::Applied, {false, false, false, false, false, false, true, false}},
    };
    for (const Case &c : cases) {
        // Each of the eight flags is compared on its own, so a failure names the field, with the
        // state as an int.
        const RequestButtons b = buttonsFor(c.state);
        EXPECT_EQ(b.save, c.b.save) << int(c.state);
        EXPECT_EQ(b.submit, c.b.submit) << int(c.state);
        EXPECT_EQ(b.voidRequest, c.b.voidRequest) << int(c.state);
        EXPECT_EQ(b.apply, c.b.apply) << int(c.state);
        EXPECT_EQ(b.addAttachment, c.b.addAttachment) << int(c.state);
        EXPECT_EQ(b.deleteAttachment, c.b.deleteAttachment) << int(c.state);
        EXPECT_EQ(b.viewApproval, c.b.viewApproval) << int(c.state);
        EXPECT_EQ(b.itemList, c.b.itemList) << int(c.state);
        // The buttons never offer a step the state does not allow.
        EXPECT_EQ(b.save, transition(c.state, Step::SaveDraft).has_value());
        // For Draft, submit must be true because Draft allows Submit. For ApprovedPending, apply
        // must be true because it allows Apply. Every other state must have all four of these
        // flags false.
        EXPECT_EQ(b.submit, transition(c.state, Step::Submit).has_value());
        EXPECT_EQ(b.voidRequest, transition(c.state, Step::Void).has_value());
        EXPECT_EQ(b.apply, transition(c.state, Step::Apply).has_value());
    }
}
