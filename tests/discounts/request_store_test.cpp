// The request records on both engines: numbers, the draft-only writes, the
// list by range and the approval tickets.
#include "discount_fixture.h"
#include "discounts/request_store.h"
#include "resources/other_workstation.h"

using namespace discounts;

namespace {

// A complete input for registration 1 of office "01" that every store test starts from. It saves
// without refusal, so a test that expects a Refused changes only the one field under test.
RequestInput sampleInput()
{
    RequestInput in;
    in.draftDate = QDate(2026, 3, 5);
    in.registration = 1;
    in.garage = QStringLiteral("1 地下车库");
    in.space = QStringLiteral("005");
    in.plate = QStringLiteral("粤B00001");
    in.owner = QStringLiteral("张三");
    in.reason = QStringLiteral("老客户");
    in.item = QStringLiteral("P01");
    in.standard = Money::fromYuan(150);
    in.current = Money::fromYuan(120);
    in.amount = Money::fromYuan(100);
    // This must match discountHundredths for the two amounts: (150 − 100) / 150 = 33.333…%, which
    // rounds to 3333 hundredths of a percent.
    in.percentHundredths = 3333;
    in.office = QStringLiteral("01");
    in.drafter = QStringLiteral("李强");
    in.startDate = QDate(2026, 4, 1);
    in.operatorId = QStringLiteral("1002");
    in.now = QDateTime(QDate(2026, 3, 5), QTime(9, 30));
    return in;
}

// Keeps the list's own order, so the tests compare ordered lists and also check the order of
// requests within a state.
QStringList numbers(const QList<ListedRequest> &list, RequestState s)
{
    QStringList out;
    for (const ListedRequest &r : list)
        if (r.state == s)
            out << r.number;
    return out;
}

} // namespace

TEST(DiscountArithmetic, PercentageRoundedToTwoDecimals)
{
    struct Case
    {
        int standard, amount;
        std::optional<qint64> hundredths;
        const char *text;
    };
    // The discount is (standard − amount) / standard, in hundredths of a percent, rounded to two
    // decimals. For example, 3 and 1 give 2/3 = 66.666…%, stored as 6667 and shown as "66.67". 8
    // and 7 give 1250, shown as "12.5" because trailing zeros are dropped. An amount above the
    // standard gives a negative value: 150 and 180 give −2000. A zero standard gives no value.
    const Case cases[] = {
        {150, 120, 2000, "20"},  {150, 100, 3333, "33.33"}, {150, 180, -2000, "-20"}, {3, 1, 6667, "66.67"},
        {300, 0, 10000, "100"},  {300, 300, 0, "0"},         {0, 100, std::nullopt, ""}, {8, 7, 1250, "12.5"},
    };
    for (const Case &c : cases) {
        const auto h = discountHundredths(Money::fromYuan(c.standard), Money::fromYuan(c.amount));
        EXPECT_EQ(h, c.hundredths) << c.standard << " " << c.amount;
        // percentText is checked only when a value exists, so the "" of the zero-standard case is
        // never passed to it.
        if (h)
            EXPECT_EQ(percentText(*h), QString::fromLatin1(c.text));
    }
    // plainNumber drops trailing zeros and a point left with no decimals, so "180.5000" becomes
    // "180.5" and 180 becomes "180".
    EXPECT_EQ(plainNumber(Money::parse(QStringLiteral("180.5000")).value()), QStringLiteral("180.5"));
    EXPECT_EQ(plainNumber(Money::fromYuan(180)), QStringLiteral("180"));
}

TEST(DiscountArithmetic, ListRanges)
{
    const QDate today(2026, 3, 5);
    // Ranges are first and last month as "yyyyMM". Entry 0 is this year and 1 is today's month.
    // Entries 2 to 5 are the year's quarters in turn, 6 and 7 the two years before, and 8 a fixed
    // first month up to today's month.
    const std::pair<int, std::pair<const char *, const char *>> cases[] = {
        {0, {"202601", "202612"}}, {1, {"202603", "202603"}}, {2, {"202601", "202603"}}, {3, {"202604", "202606"}},
        {4, {"202607", "202609"}}, {5, {"202610", "202612"}}, {6, {"202501", "202512"}}, {7, {"202401", "202412"}},
        {8, {"200101", "202603"}},
    };
    for (const auto &[entry, months] : cases) {
        const auto r = listRange(entry, today, {});
        ASSERT_TRUE(r) << entry;
        EXPECT_EQ(r->first, QString::fromLatin1(months.first)) << entry;
        EXPECT_EQ(r->last, QString::fromLatin1(months.second)) << entry;
    }
    // Entry 9 takes its single month from the text, which must be six digits with a month from 01
    // to 12.
    EXPECT_EQ(listRange(9, today, QStringLiteral("202511"))->first, QStringLiteral("202511"));
    // A text that is empty, only a year, month 13, month 00, dashed or letters gives no range at
    // all, not a clamped one.
    for (const char *bad : {"", "2025", "202513", "202500", "2025-1", "abcdef"})
        EXPECT_FALSE(listRange(9, today, QString::fromLatin1(bad))) << bad;
}

class RequestStoreTest : public DiscountDbTest
{
};

// The number is the prefix, the draft date's year, a dash and an eight-digit serial. The serial is
// one past the largest serial stored under any prefix and year: serial 41 from another prefix
// makes the next one 42. "TY2026-00000042" is already stored (under serial 7), so that number is
// skipped and the request gets 43.
TEST_P(RequestStoreTest, NumbersFollowTheLargestSerialAndSkipTakenOnes)
{
    // No request yet, the shipped prefix.
    SavedRequest first = createRequest(sampleInput(), {});
    EXPECT_EQ(first.number, QStringLiteral("TY2026-00000001"));
    EXPECT_EQ(first.serial, 1);
    // The serial counts over every year and prefix.
    addRequest(QStringLiteral("XX2025-00000041"), 41);
    // A number stored under another serial is skipped.
    addRequest(QStringLiteral("TY2026-00000042"), 7);
    const SavedRequest next = createRequest(sampleInput(), {});
    EXPECT_EQ(next.number, QStringLiteral("TY2026-00000043"));
    EXPECT_EQ(next.serial, 43);

    // The prefix: the setting's value, "TY" without a row or with Null, empty stays empty.
    sql(QStringLiteral("UPDATE 系统设置表 SET 值 = 'BJYH' WHERE 名称 = '停车费优惠签报字'"));
    EXPECT_EQ(numberPrefix(), QStringLiteral("BJYH"));
    sql(QStringLiteral("UPDATE 系统设置表 SET 值 = '' WHERE 名称 = '停车费优惠签报字'"));
    EXPECT_EQ(numberPrefix(), QString());
    sql(QStringLiteral("UPDATE 系统设置表 SET 值 = NULL WHERE 名称 = '停车费优惠签报字'"));
    EXPECT_EQ(numberPrefix(), QStringLiteral("TY"));
    sql(QStringLiteral("DELETE FROM 系统设置表 WHERE 名称 = '停车费优惠签报字'"));
    EXPECT_EQ(numberPrefix(), QStringLiteral("TY"));

    // The database itself refuses a second row with one number.
    try {
        addRequest(QStringLiteral("TY2026-00000043"), 99);
        FAIL() << "duplicate number stored";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.text().toStdString();
    }
}

TEST_P(RequestStoreTest, RecordAndAttachmentsAreOneTransaction)
{
    const QList<PendingAttachment> files{{QStringLiteral("a.pdf"), QByteArray("%PDF-1")},
                                         {QStringLiteral("b.txt"), QByteArray()}};
    // Fail each statement in turn: nothing of the save stays.
    for (int n = 1;; ++n) {
        // failStatementAfter(n) makes the n-th statement fail. The loop raises n until
        // createRequest gets through, so every statement of the save, the record's and each
        // attachment's, is made to fail once. ASSERT_LT stops the loop if the save never ends.
        db::failStatementAfter(n);
        try {
            createRequest(sampleInput(), files);
            // Injection is switched off before leaving, or the following statements would also be
            // failed.
            db::failStatementAfter(0);
            break;
        } catch (const db::Error &) {
            // Switched off before counting, because count itself runs statements.
            db::failStatementAfter(0);
            EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0) << "failing statement " << n;
            EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件")), 0) << "failing statement " << n;
        }
        ASSERT_LT(n, 50);
    }
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 1);
    // The first number on an empty table, as in the numbering test.
    const QList<StoredAttachment> stored = attachmentsOf(QStringLiteral("TY2026-00000001"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(attachmentContent(stored[0].id)->bytes, QByteArray("%PDF-1"));
    // An empty file is stored as Null.
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件"), QStringLiteral("附件 IS NULL")), 1);

    // A draft's save with its new attachment is one unit too.
    db::failStatementAfter(2);
    // Failing the second statement of saveDraft rolls back the record's update and the new
    // attachment together, so the two stored attachments stay two.
    EXPECT_THROW(saveDraft(QStringLiteral("TY2026-00000001"), sampleInput(), {{QStringLiteral("c.txt"), QByteArray("c")}},
                           *loadRequest(QStringLiteral("TY2026-00000001"))),
                 db::Error);
    db::failStatementAfter(0);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件")), 2);
}

TEST_P(RequestStoreTest, ARequestNeedsAnOpenRegistration)
{
    RequestInput in = sampleInput();
    // Registration 3 is cancelled and 999 does not exist. Both are refused with Refused rather
    // than a database error, and no record is left.
    in.registration = 3;   // cancelled
    EXPECT_THROW(createRequest(in, {}), Refused);
    in.registration = 999;
    EXPECT_THROW(createRequest(in, {}), Refused);
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
    // findOpenRegistration also checks the office: registration 1 is open in office "01" but not
    // found for "02".
    EXPECT_FALSE(findOpenRegistration(3, QStringLiteral("01")));
    EXPECT_FALSE(findOpenRegistration(1, QStringLiteral("02")));
    EXPECT_TRUE(findOpenRegistration(1, QStringLiteral("01")));
}

// A settled registration's discount could never be applied: it is neither
// offered in the picker nor taken when saving.
TEST_P(RequestStoreTest, ASettledRegistrationIsNotOpen)
{
    // A settlement date closes a registration just as a cancellation does. Office "01", garage "1"
    // then offers registrations 2 and 4, in that order.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = '2026-02-28' WHERE 登记ID = 1"));
    QList<qint64> offered;
    for (const RegistrationNode &n : loadOpenRegistrations(QStringLiteral("01"), QStringLiteral("1")))
        offered << n.id;
    EXPECT_EQ(offered, (QList<qint64>{2, 4}));
    EXPECT_FALSE(findOpenRegistration(1, QStringLiteral("01")));
    try {
        createRequest(sampleInput(), {});
        ADD_FAILURE() << "a request for a settled registration was saved";
    } catch (const Refused &r) {
        // The refusal carries the same message the window shows when a picked registration has
        // gone.
        EXPECT_EQ(r.message(), kRegistrationGoneMessage);
    }
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录")), 0);
}

TEST_P(RequestStoreTest, OnlyADraftChanges)
{
    const QDateTime now(QDate(2026, 3, 5), QTime(10, 0));
    struct Case
    {
        const char *number;
        QVariant submitted, voided;
    };
    // One request that is submitted and one that is voided. Neither is a draft, so every write
    // must be refused.
    const Case cases[] = {
        {"TY2026-00000101", QStringLiteral("2026-03-01"), QVariant()},
        {"TY2026-00000102", QVariant(), QStringLiteral("2026-03-02 08:00:00")},
    };
    int serial = 101;
    for (const Case &c : cases) {
        const QString number = QString::fromLatin1(c.number);
        // addRequest's arguments, by how these tests use them, are number, serial, submitted,
        // decided, result, applied, voided and office.
        addRequest(number, serial++, c.submitted, {}, {}, {}, c.voided);
        // The attachment is inserted directly, so deleteAttachment has a stored row to be refused
        // on.
        const qint64 att = db::insert(QStringLiteral("INSERT INTO 停车费优惠签报记录附件 (编号, 附件名称) VALUES (?, 'x.txt')"),
                                      {number}, QStringLiteral("ID"));
        EXPECT_THROW(saveDraft(number, sampleInput(), {{QStringLiteral("y.txt"), QByteArray("y")}}, *loadRequest(number)), Refused)
            << c.number;
        EXPECT_THROW(voidRequest(number, now), Refused) << c.number;
        EXPECT_THROW(deleteAttachment(att, number), Refused) << c.number;
        // After the refusals the attachment is still there and the reason is still the one
        // addRequest stored.
        EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件"), QStringLiteral("编号 = ?"), {number}), 1);
        EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("编号 = ? AND 事由 = '理由'"), {number}), 1);
    }
    // Only the request inserted as void is void. The refused voidRequest left the submitted one as
    // it was.
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录"), QStringLiteral("作废日期 IS NOT NULL")), 1);

    // A draft: saved, its attachment deleted (only by its own number), voided once.
    const SavedRequest s = createRequest(sampleInput(), {{QStringLiteral("z.txt"), QByteArray("z")}});
    // The attachment belongs to the new draft, so deleting it under another request's number is
    // refused even though that number exists.
    EXPECT_THROW(deleteAttachment(s.attachmentIds.first(), QStringLiteral("TY2026-00000101")), Refused);
    RequestInput changed = sampleInput();
    changed.reason = QStringLiteral("新理由");
    changed.draftDate = QDate(2026, 1, 1);
    // The record as loaded just before is passed with the edit. saveDraft keeps the first draft
    // date, and it stores the percentage as "33.33" and the standard in plain form.
    saveDraft(s.number, changed, {}, *loadRequest(s.number));
    const auto loaded = loadRequest(s.number);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->reason, QStringLiteral("新理由"));
    EXPECT_EQ(loaded->draftDate, QDate(2026, 3, 5));   // the draft date stays as first saved
    EXPECT_EQ(loaded->percent, QStringLiteral("33.33"));
    EXPECT_EQ(loaded->standard, QStringLiteral("150"));
    deleteAttachment(s.attachmentIds.first(), s.number);
    // A second delete of the same attachment is refused, because it is gone.
    EXPECT_THROW(deleteAttachment(s.attachmentIds.first(), s.number), Refused);
    voidRequest(s.number, now);
    EXPECT_EQ(loadRequest(s.number)->state, RequestState::Void);
    // Voiding a second time is refused, because the request is no longer a draft.
    EXPECT_THROW(voidRequest(s.number, now), Refused);
}

// An attachment deleted while another workstation submits its request:
// the delete waits for the submission and is then refused, so a submitted
// request never loses an attachment (the delete judged the request a draft
// on its own old snapshot and went through).
TEST_P(RequestStoreTest, AnAttachmentOfARequestBeingSubmittedStays)
{
    const SavedRequest s = createRequest(sampleInput(), {{QStringLiteral("z.txt"), QByteArray("z")}});
    {
        // OtherWorkstation runs the submission on a second connection while the delete runs here.
        // The delete has to see the submission once that commits and refuse, so the attachment
        // stays. Only on PostgreSQL does the test check that the other connection committed while
        // this one waited.
        OtherWorkstation other({{QStringLiteral("UPDATE 停车费优惠签报记录 SET 提交时间 = ? WHERE 编号 = ?"),
                                 {QStringLiteral("2026-03-06 09:00:00"), s.number}}});
        EXPECT_THROW(deleteAttachment(s.attachmentIds.first(), s.number), Refused);
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(count(QStringLiteral("停车费优惠签报记录附件"), QStringLiteral("编号 = ?"), {s.number}), 1);
}

TEST_P(RequestStoreTest, ListByStateAndRange)
{
    // An empty QVariant leaves a column NULL in addRequest, so each request below has only the
    // columns of its state.
    const QVariant none;
    addRequest(QStringLiteral("R-CG"), 1);
    addRequest(QStringLiteral("R-SP"), 2, QStringLiteral("2024-05-01"));
    addRequest(QStringLiteral("R-WCL"), 3, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-02 10:00:00"), 1);
    addRequest(QStringLiteral("R-TG-OLD"), 4, QStringLiteral("2024-05-01"), QStringLiteral("2024-05-02 10:00:00"), 0);
    // applied: approved last month, applied this month; and one both last year
    addRequest(QStringLiteral("R-JS-NOW"), 5, QStringLiteral("2026-02-01"), QStringLiteral("2026-02-27 10:00:00"), 1,
               QStringLiteral("2026-03-02"));
    addRequest(QStringLiteral("R-JS-OLD"), 6, QStringLiteral("2025-02-01"), QStringLiteral("2025-02-27 10:00:00"), 1,
               QStringLiteral("2025-02-28"));
    addRequest(QStringLiteral("R-ZF-NOW"), 7, none, none, none, none, QStringLiteral("2026-03-01 08:00:00"));
    addRequest(QStringLiteral("R-ZF-OLD"), 8, none, none, none, none, QStringLiteral("2025-12-31 23:59:59"));
    // A void after today's month: entry 0 (this year) lists it, but entry 8 runs only up to
    // today's month and does not.
    addRequest(QStringLiteral("R-ZF-LATER"), 9, none, none, none, none, QStringLiteral("2026-07-01 08:00:00"));
    // A request of office "02" is never listed for office "01", whatever the range.
    addRequest(QStringLiteral("R-OTHER"), 10, none, none, none, none, none, QStringLiteral("02"));

    const QDate today(2026, 3, 5);
    auto list = [&](int entry, const QString &custom = {}) {
        return listRequests(QStringLiteral("01"), listRange(entry, today, custom));
    };
    // Unfinished ones whatever the range; a rejection is listed always.
    for (int entry : {0, 1, 6, 8}) {
        const auto l = list(entry);
        EXPECT_EQ(numbers(l, RequestState::Draft), QStringList{QStringLiteral("R-CG")});
        EXPECT_EQ(numbers(l, RequestState::UnderApproval), QStringList{QStringLiteral("R-SP")});
        EXPECT_EQ(numbers(l, RequestState::ApprovedPending), QStringList{QStringLiteral("R-WCL")});
        EXPECT_EQ(numbers(l, RequestState::Rejected), QStringList{QStringLiteral("R-TG-OLD")});
    }
    // 当月: applied this month (approved last month); void this month.
    auto l = list(1);
    EXPECT_EQ(numbers(l, RequestState::Applied), QStringList{QStringLiteral("R-JS-NOW")});
    EXPECT_EQ(numbers(l, RequestState::Void), QStringList{QStringLiteral("R-ZF-NOW")});
    // 去年: the void of the last second of December and last year's application.
    l = list(6);
    EXPECT_EQ(numbers(l, RequestState::Applied), QStringList{QStringLiteral("R-JS-OLD")});
    EXPECT_EQ(numbers(l, RequestState::Void), QStringList{QStringLiteral("R-ZF-OLD")});
    // 全部: up to this month only.
    l = list(8);
    EXPECT_EQ(numbers(l, RequestState::Applied).size(), 2);
    EXPECT_EQ(numbers(l, RequestState::Void), (QStringList{QStringLiteral("R-ZF-NOW"), QStringLiteral("R-ZF-OLD")}));
    // 今年 lists the later void too; 自定义年月 a month, or nothing finished when not a month.
    EXPECT_EQ(numbers(list(0), RequestState::Void), (QStringList{QStringLiteral("R-ZF-NOW"), QStringLiteral("R-ZF-LATER")}));
    EXPECT_EQ(numbers(list(9, QStringLiteral("202502")), RequestState::Applied), QStringList{QStringLiteral("R-JS-OLD")});
    // A custom text that is not a month gives no range. listRequests then lists only the four
    // unfinished requests and nothing finished.
    l = list(9, QStringLiteral("2025xx"));
    EXPECT_TRUE(numbers(l, RequestState::Applied).isEmpty());
    EXPECT_TRUE(numbers(l, RequestState::Void).isEmpty());
    EXPECT_EQ(l.size(), 4);
}

TEST_P(RequestStoreTest, TicketsInStepOrderWithRemovedPostsMarked)
{
    // The tickets are inserted out of order to show that ticketsOf sorts them by 序.
    addRequest(QStringLiteral("T1"), 1, QStringLiteral("2026-03-01"));
    sql(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序, 审批意见, 审批时间, 审批结果, 审批人) VALUES "
                       "('T1', 'D09', 'P901', 2, NULL, NULL, NULL, NULL)"));
    sql(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序, 审批意见, 审批时间, 审批结果, 审批人) VALUES "
                       "('T1', 'D01', 'P102', 1, '同意', '2026-03-02 10:00:00', 1, '李强')"));
    sql(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序, 审批意见, 审批时间, 审批结果, 审批人) VALUES "
                       "('T1', 'D07', 'P777', 0, '不行', '2026-03-01 10:00:00', 0, '老王')"));
    // A post that no longer exists is shown by its department and post codes, with a marker,
    // followed by the approver. A known post shows its office and post names instead.
    const QList<TicketRow> t = ticketsOf(QStringLiteral("T1"));
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[0].approver, QStringLiteral("D07 P777(岗位已撤销) (老王)"));
    EXPECT_EQ(t[0].result, 0);
    EXPECT_EQ(t[1].approver, QStringLiteral("滨江花园管理处 管理处主任 (李强)"));
    EXPECT_EQ(t[1].decidedAt, QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    EXPECT_EQ(t[1].result, 1);
    // Pending: the staff member the post names.
    EXPECT_EQ(t[2].approver, QStringLiteral("财务部 财务经理 (赵会计)"));
    EXPECT_FALSE(t[2].decidedAt.isValid());
    // An unknown number gives an empty list, not an error.
    EXPECT_TRUE(ticketsOf(QStringLiteral("none")).isEmpty());
}

TEST_P(RequestStoreTest, PickerListsAndStandards)
{
    const QList<GarageEntry> garages = loadGarages(QStringLiteral("01"));
    // Office "01" has two garages. itemText joins the garage's code and name, and the second
    // garage is marked for head approval.
    ASSERT_EQ(garages.size(), 2);
    EXPECT_EQ(garages[0].itemText(), QStringLiteral("1 地下车库"));
    EXPECT_EQ(garages[0].nonFixedStandard, Money::fromYuan(120));
    EXPECT_TRUE(garages[1].headApproval);
    const QList<RegistrationNode> regs = loadOpenRegistrations(QStringLiteral("01"), QStringLiteral("1"));
    ASSERT_EQ(regs.size(), 3);   // the cancelled one is not offered
    EXPECT_EQ(regs[0].id, 2);    // no fixed space first
    EXPECT_EQ(regs[1].text(), QStringLiteral("005 贵宾5【粤B00001】  张三"));
    // Only current items.
    const QList<ChargeItem> items = currentChargeItems(1);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].text(), QStringLiteral("P01 月租停车费"));
    // A space's own standard is looked up by office, garage and space. A space that does not exist
    // gives none.
    EXPECT_EQ(spaceStandard(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("005")), Money::fromYuan(150));
    EXPECT_FALSE(spaceStandard(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("099")));
    EXPECT_EQ(chargeItemText(QStringLiteral("P02")), QStringLiteral("P02 车位管理费"));
    // An unknown charge item code gives an empty text.
    EXPECT_EQ(chargeItemText(QStringLiteral("XX")), QString());
}

// A standard stored beyond what an amount holds (by another program) reads as
// none: the office's garages are still listed (choosing the office showed an
// error and left the garage list empty).
TEST_P(RequestStoreTest, AStandardNoAmountHoldsLeavesTheGarageListWhole)
{
    // A value too large for Money is read as an empty Money for that one garage, instead of
    // throwing and losing the whole list.
    sql(QStringLiteral("UPDATE 车库名 SET 无固定车位收费标准 = 922337203685478 WHERE 管理处 = '01' AND 车库编号 = '1'"));
    const QList<GarageEntry> garages = loadGarages(QStringLiteral("01"));
    ASSERT_EQ(garages.size(), 2);
    EXPECT_EQ(garages[0].itemText(), QStringLiteral("1 地下车库"));
    EXPECT_EQ(garages[0].nonFixedStandard, Money());
    EXPECT_EQ(garages[1].itemText(), QStringLiteral("2 地面车场"));
}

// Instantiates the parameterised suite for each database engine the fixture provides.
VT_DB_TESTS(RequestStoreTest);
