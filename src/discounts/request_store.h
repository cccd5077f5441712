#pragma once
// The discount request window's reads and writes: garages, open
// registrations and their charge items for a new request; the request
// records, their attachments and approval tickets. Every write that may
// only touch a draft tests the state in the same statement that writes, so
// a request submitted or voided meanwhile on another workstation is refused.
#include "common/db.h"
#include "common/money.h"
#include "discounts/request_state.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace discounts {

// A step that the database state no longer allows; `message` is shown as it stands.
class Refused : public std::runtime_error
{
public:
    explicit Refused(QString message) : std::runtime_error("refused"), m_message(std::move(message)) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

inline const QString kNotDraftMessage = QStringLiteral("该签报已提交或已作废，不能再修改");
inline const QString kRegistrationGoneMessage = QStringLiteral("该登记已不存在、已注销或已结账，请重新选择车主");
inline const QString kNonFixedSpace = QStringLiteral("非固定车位");
inline const QString kAmountCentsMessage = QStringLiteral("优惠后金额最多只能有两位小数（分），请核对");

// Whether an amount is money of at most two decimals, as bills are.
inline bool isWholeCents(Money m) { return m.units() % 100 == 0; }
// The refusal of a start date before the 开始日期 of the item's current row.
QString startBeforeItemMessage(const QDate &itemStart);
// The 开始日期 of the registration's current row of the item (终止日期 empty);
// nullopt when it has none, an invalid date when the row has no start.
std::optional<QDate> currentItemStart(qint64 registration, const QString &item);

// One garage of the owner picker.
struct GarageEntry
{
    qint64 ID = 0;
    QString code;
    QString name;
    QString defaultItem;        // 车库名.收费项目, empty when Null
    Money nonFixedStandard;     // 无固定车位收费标准, 0 when Null
    bool headApproval = false;  // 主管审批
    QString itemText() const { return code + u' ' + name; }
};
// The office's garages, ordered by the garage code as text.
QList<GarageEntry> loadGarages(const QString &office);

// One open registration of a garage, as the picker's tree shows it.
struct RegistrationNode
{
    qint64 id = 0;
    QString space, spaceName, plate, owner;
    QString text() const;   // "车位编号 车位名称【牌照号】  车主姓名"
};
// The garage's open registrations (not cancelled, not settled: a settled
// registration's discount could never be applied). Without a fixed space
// first, then by the length of the space number and the number.
QList<RegistrationNode> loadOpenRegistrations(const QString &office, const QString &garage);

struct Registration
{
    qint64 id = 0;
    QString office, garage, space;   // space empty: no fixed space
    QString owner, address, plate;
};
// The registration when it still exists, belongs to the office and is open
// (neither cancelled nor settled).
std::optional<Registration> findOpenRegistration(qint64 id, const QString &office);

// A current charge item of a registration and its monthly amount.
struct ChargeItem
{
    QString code, name;
    Money amount;
    QString text() const { return code + u' ' + name; }
};
QList<ChargeItem> currentChargeItems(qint64 registration);
// The space's own monthly standard; empty when the space has no row.
std::optional<Money> spaceStandard(const QString &office, const QString &garage, const QString &space);
// "code name" of a charge item, empty when the code is unknown.
QString chargeItemText(const QString &code);

// Discount percentage (standard − amount) ÷ standard × 100 in hundredths of
// a percent, rounded half away from zero; empty when the standard is 0.
std::optional<qint64> discountHundredths(Money standard, Money amount);
// A number without trailing zeros: "20", "33.33", "-12.5".
QString plainNumber(Money m);
QString percentText(qint64 hundredths);

// Request numbers: prefix, four-digit year, "-", the serial to eight digits.
QString numberPrefix();
QString requestNumber(const QString &prefix, int year, qint64 serial);

// The list range of the request tree, as month keys "YYYYMM".
struct MonthRange
{
    QString first, last;
};
inline const QStringList kListRanges = {
    QStringLiteral("今年"),     QStringLiteral("当月"),     QStringLiteral("当年一季"), QStringLiteral("当年二季"),
    QStringLiteral("当年三季"), QStringLiteral("当年四季"), QStringLiteral("去年"),     QStringLiteral("前年"),
    QStringLiteral("全部"),     QStringLiteral("自定义年月")};
// Empty for a custom month that is not "YYYYMM" with a month 01 to 12.
std::optional<MonthRange> listRange(int entry, const QDate &today, const QString &customMonth);

// What the sheet holds when it is saved.
struct RequestInput
{
    QDate draftDate;          // 日期
    qint64 registration = 0;  // DJ_ID
    QString garage, space, plate, owner, address;
    QString reason;           // 事由
    QString item;             // 收费项目 (code)
    Money standard, current, amount;
    qint64 percentHundredths = 0;
    QString office;
    QString drafter;          // 签报人
    QDate startDate;          // 调整时间
    QString operatorId;       // CZYDH
    QDateTime now;
};
struct PendingAttachment
{
    QString name;     // file name without folder
    QByteArray bytes; // empty: stored as Null
};
struct SavedRequest
{
    qint64 id = 0;
    QString number;
    qint64 serial = 0;
    QList<qint64> attachmentIds;
};
// Stores a new draft with its attachments in one transaction, taking the
// next free number; a number taken meanwhile by another workstation is
// retried. Refused when the registration is gone, cancelled or settled, when the
// amount has more than two decimals, and when the start date lies before
// the 开始日期 of the item's current row.
SavedRequest createRequest(const RequestInput &in, const QList<PendingAttachment> &attachments);
struct RequestRecord;
inline const QString kDraftChangedMessage =
    QStringLiteral("该签报已被其他工作站修改，本次没有保存；签报单已按现在保存的内容重新显示，请核对后再修改");
// Updates a stored draft's sheet columns and adds its new attachments in one
// transaction; refused unless the request is still a draft, for the amount
// and start date as createRequest, and when the stored draft no longer holds
// what the sheet loaded (`loaded`) in the columns written
// (kDraftChangedMessage): a value saved meanwhile at another workstation is
// never put back.
QList<qint64> saveDraft(const QString &number, const RequestInput &in, const QList<PendingAttachment> &attachments,
                        const RequestRecord &loaded);
// Stamps a draft void; refused unless it is still a draft.
void voidRequest(const QString &number, const QDateTime &when);
// Deletes a stored attachment of a draft; refused unless the request is still a draft.
void deleteAttachment(qint64 attachmentId, const QString &number);

struct RequestRecord
{
    qint64 id = 0;
    QString number;
    qint64 serial = 0;
    QDate draftDate;
    qint64 registration = 0;
    QString garage, space, plate, owner, address, reason, item;
    QString standard, current, amount, percent;   // plain number texts
    QString office, drafter;
    QDate startDate;
    RequestState state = RequestState::Draft;
};
std::optional<RequestRecord> loadRequest(const QString &number);

struct ListedRequest
{
    QString number, space, owner, plate;
    RequestState state = RequestState::Draft;
    QString nodeText() const;
};
// The office's requests: every one not finished, and the finished (applied,
// rejected by the test of the list, void) ones whose month lies in the range.
QList<ListedRequest> listRequests(const QString &office, const std::optional<MonthRange> &range);
// The sheet's title for a request.
QString requestTitle(const QString &space, const QString &owner, const QString &plate);

struct StoredAttachment
{
    qint64 id = 0;
    QString name;
};
QList<StoredAttachment> attachmentsOf(const QString &number);
struct AttachmentContent
{
    QString name;
    QByteArray bytes;
};
std::optional<AttachmentContent> attachmentContent(qint64 id);

// One approval ticket as the status view lists it.
struct TicketRow
{
    QString approver;        // department, post and who decides or decided
    QString opinion;
    QDateTime decidedAt;     // invalid while pending
    std::optional<int> result;
};
QList<TicketRow> ticketsOf(const QString &number);
// Who the request waits for now (department, post and holder of its pending
// ticket); empty when none is pending or it cannot be read.
QString pendingApprover(const QString &number);

} // namespace discounts
