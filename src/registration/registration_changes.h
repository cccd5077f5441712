#pragma once
// Changing a stored registration: modifying its entries in place and
// cancelling it once its account is settled. Queries in, plain structs out;
// the registration window asks the questions and shows the messages.
#include <QDate>
#include <QString>
#include <optional>

namespace registration_changes {

// One row of 车位申请登记表 as the window shows it; Null columns are empty texts.
struct RegistrationRow
{
    qint64 登记ID = 0;
    QString 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证,
        地址, 备注, 用户类型, ZH_ID, ZL_ID, 客户编号;
    QDate 登记日期, 注销日期, 结账日期;

    bool isFixed() const { return !车位编号.isEmpty(); }
    bool isCancelled() const { return 注销日期.isValid(); }
    bool isSettled() const { return 结账日期.isValid(); }
};
std::optional<RegistrationRow> LoadRegistration(qint64 id);

// The column that keeps the owner key of a user type: 客户编号 for
// "本管理处客户", ZL_ID for every other type.
QString OwnerKeyColumn(const QString &userType);

// The entry panel's fields as "修改" writes them.
struct ModifyInput
{
    qint64 登记ID = 0;
    QString 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 用户类型;
    QDate 登记日期;
    QString ownerKey;   // the tag of the owner box
    QString ZH_ID;      // the tag of the address box
    // The registration as the panel loaded it (Null columns empty, a Null
    // date invalid). The write goes through only while the stored row still
    // holds these values in every column it writes; with the same kind of
    // user and the same key as loaded, the other owner column is left as it
    // is, otherwise it is emptied.
    RegistrationRow loaded;
};
struct ModifyOutcome
{
    QString refusal;                 // not empty: nothing was written
    // The row as it stands: after the write, or as another workstation left
    // it when the write was refused for a change made meanwhile.
    RegistrationRow stored;
    bool changedElsewhere = false;   // refused because the stored row is no longer the loaded one
};
inline const QString kRegistrationGone = QStringLiteral("该登记记录已不存在，请重新选择车位！");
inline const QString kAlreadyCancelled = QStringLiteral("该登记已经注销，请重新选择车位！");
inline const QString kChangedElsewhere = QStringLiteral("该登记信息已被其他工作站修改，请重新读取！");
// Rewrites the entries of an active registration; an empty text is stored as
// Null. The owner key goes into the column of the user type; the other owner
// column keeps its value unless the kind of user or the key changed, when it
// is emptied (a key never stays behind for a former owner). The stamps take
// clock_::now() and gUserId. One conditional statement: when another
// workstation changed any of the written columns since the panel loaded
// them, nothing is written and the refusal is kChangedElsewhere, so no value
// set there is put back. The same statement refuses a registration date
// after the settlement date, or in a month after a month that a settlement
// under way has filed on a refund voucher and not cleared yet
// (kRegistrationAfterVoucher, naming the voucher).
ModifyOutcome ModifyRegistration(const ModifyInput &in);

// True when "修改" would write every column as the panel loaded it (an empty
// entry stands for Null): the registration is then not written at all, not
// even its stamps, and ModifyRegistration refuses with kNothingChanged.
bool ModifiesNothing(const ModifyInput &in);
inline const QString kNothingChanged = QStringLiteral("登记信息没有修改，无需保存！");

enum class CancelStatus {
    Cancelled,    // stored, and the space freed
    NotSettled,   // 结账日期 is empty: nothing written, the account goes to settlement first
    Refused,      // a bad date or a registration changed meanwhile: nothing written
};
struct CancelOutcome
{
    CancelStatus status = CancelStatus::Refused;
    QString message;                      // the refusal
    bool badDate = false;                 // refused for the date box's date
    bool openMatters = false;             // refused over the registration's open matters (listed in `message`)
    RegistrationRow registration;         // as read before the change
};
inline const QString kNotSettledSuffix = QStringLiteral("还未结账，请先结账再办理注销");
inline const QString kCancelDateEmpty = QStringLiteral("请在日期框中输入注销日期");
inline const QString kCancelDateInvalid = QStringLiteral("注销日期“%1”不是合法的日期");
inline const QString kCancelDateEarly = QStringLiteral("注销日期不能早于登记日期（%1）");
inline const QString kCancelDateBeforeSettlement = QStringLiteral("注销日期不能早于结账日期（%1）");
inline const QString kRegistrationAfterSettlement = QStringLiteral("登记日期不能晚于结账日期（%1）");
// A settlement under way filed a refund voucher for months it has not
// cleared yet: the registration date may not move past the first of them,
// or the settlement could be finished on no date.
inline const QString kRegistrationAfterVoucher =
    QStringLiteral("该登记正在结账：年月 %1 已列入退款凭证 %2，登记日期不能晚于该月，请核对");
// The owner and the settlement message: "张三还未结账，请先结账再办理注销".
QString NotSettledMessage(const QString &owner);
// "张三的登记还有待处理的事项，不能注销：\n1. …\n请先在收费窗口选择该登记，处理完这些事项后再办理注销。"
QString OpenMattersMessage(const QString &owner, const QString &listed);

// Cancels a settled registration on the date typed in the date box (not
// before the registration date nor the settlement date), and frees its space
// when the space still points to it, all in one transaction. Refused, with
// nothing written, while the registration has an open matter
// (open_matters.h; checked in the cancelling statement itself): the message
// lists them and says to close them at the front desk first. The remark is
// written only when the clerk changed it from the one loaded (`loadedRemark`),
// and then only while the stored remark is still the loaded one; otherwise
// the cancellation is refused with kChangedElsewhere.
CancelOutcome CancelRegistration(qint64 id, const QString &dateText, const QString &remark,
                                 const QString &loadedRemark);

// The date of the date box: "2024-07-01", "2024/7/1"; nullopt when it is none.
std::optional<QDate> ParseDateText(const QString &text);

} // namespace registration_changes
