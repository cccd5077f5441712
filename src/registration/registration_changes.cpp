#include "registration/registration_changes.h"

#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/lock_waits.h"
#include "common/login_state.h"
#include "common/open_matters.h"
#include "platform/clock.h"
#include "registration/registration_rules.h"
#include "registration/registration_store.h"

#include <QPair>
#include <QVariant>

namespace registration_changes {

namespace {

const QString kColumns = QStringLiteral(
    "登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, "
    "地址, 备注, 用户类型, ZH_ID, ZL_ID, 客户编号, 登记日期, 注销日期, 结账日期");

RegistrationRow fromRow(const db::Row &r)
{
    RegistrationRow g;
    g.登记ID = r.toInt(QStringLiteral("登记ID"));
    g.管理处 = r.text(QStringLiteral("管理处"));
    g.车库编号 = r.text(QStringLiteral("车库编号"));
    g.车位编号 = r.text(QStringLiteral("车位编号"));
    g.车型 = r.text(QStringLiteral("车型"));
    g.停车证编号 = r.text(QStringLiteral("停车证编号"));
    g.牌照号 = r.text(QStringLiteral("牌照号"));
    g.车主姓名 = r.text(QStringLiteral("车主姓名"));
    g.联系人 = r.text(QStringLiteral("联系人"));
    g.联系电话 = r.text(QStringLiteral("联系电话"));
    g.身份证 = r.text(QStringLiteral("身份证"));
    g.地址 = r.text(QStringLiteral("地址"));
    g.备注 = r.text(QStringLiteral("备注"));
    g.用户类型 = r.text(QStringLiteral("用户类型"));
    g.ZH_ID = r.text(QStringLiteral("ZH_ID"));
    g.ZL_ID = r.text(QStringLiteral("ZL_ID"));
    g.客户编号 = r.text(QStringLiteral("客户编号"));
    g.登记日期 = r.date(QStringLiteral("登记日期"));
    g.注销日期 = r.date(QStringLiteral("注销日期"));
    g.结账日期 = r.date(QStringLiteral("结账日期"));
    return g;
}

// Entry fields are stored as typed; an empty one (or blanks only) becomes
// Null, as when the registration was stored.
QVariant emptyToNull(const QString &text)
{
    return db::textOrNull(text);
}

// A loaded value as the guard compares it with COALESCE(column, ''): never
// Null, whatever the driver makes of an empty text.
QVariant asCompared(const QString &loaded)
{
    return loaded.isNull() ? QStringLiteral("") : loaded;
}

// A month of the registration `registration` (an SQL expression) filed on
// a refund voucher and not cleared yet (a settlement under way) lies before
// the month bound (one "?", "YYYYMM").
QString voucherMonthBefore(const QString &registration)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM WYZJ v WHERE v.DJ_ID = %1 AND TRIM(COALESCE(v.退款凭证编号, '')) <> '' "
                          "AND v.ZJ_Jzrq IS NULL AND v.ZJ_CNY < ?)")
        .arg(registration);
}

// The first such month before the month of `date`, with its voucher.
std::optional<QPair<QString, QString>> firstVoucherMonthBefore(qint64 registration, const QDate &date)
{
    const auto r = db::first(QStringLiteral("SELECT ZJ_CNY, 退款凭证编号 FROM WYZJ WHERE DJ_ID = ? AND TRIM(COALESCE(退款凭证编号, '')) <> '' "
                                            "AND ZJ_Jzrq IS NULL AND ZJ_CNY < ? ORDER BY ZJ_CNY, ZJ_ID"),
                             {registration, date.toString(QStringLiteral("yyyyMM"))});
    if (!r)
        return std::nullopt;
    return QPair<QString, QString>{r->text(0), r->text(1).trimmed()};
}

} // namespace

std::optional<RegistrationRow> LoadRegistration(qint64 id)
{
    const auto r = db::first(QStringLiteral("SELECT ") + kColumns +
                                 QStringLiteral(" FROM 车位申请登记表 WHERE 登记ID = ?"),
                             {id});
    if (!r)
        return std::nullopt;
    return fromRow(*r);
}

QString OwnerKeyColumn(const QString &userType)
{
    return registration::isCustomerType(userType) ? QStringLiteral("客户编号") : QStringLiteral("ZL_ID");
}

ModifyOutcome ModifyRegistration(const ModifyInput &in)
{
    ModifyOutcome out;
    if (ModifiesNothing(in)) {
        out.refusal = kNothingChanged;
        out.stored = in.loaded;
        return out;
    }
    const RegistrationRow &was = in.loaded;
    const QString keyColumn = OwnerKeyColumn(in.用户类型);
    const QString otherColumn = keyColumn == QStringLiteral("ZL_ID") ? QStringLiteral("客户编号")
                                                                    : QStringLiteral("ZL_ID");
    const QString loadedKey = registration::isCustomerType(was.用户类型) ? was.客户编号 : was.ZL_ID;
    const bool keepOther = OwnerKeyColumn(was.用户类型) == keyColumn && in.ownerKey == loadedKey;
    // The column names are fixed texts of this function, never a value from
    // outside. The WHERE clause holds the row to what the panel loaded: a
    // value another workstation stored meanwhile is never put back.
    const QString sql = QStringLiteral(
        "UPDATE 车位申请登记表 SET 车型 = ?, 停车证编号 = ?, 牌照号 = ?, 车主姓名 = ?, 联系人 = ?, "
        "联系电话 = ?, 身份证 = ?, 地址 = ?, 登记日期 = ?, 备注 = ?, ZH_ID = ?, %1 = ?, %2"
        "用户类型 = ?, updatedate = ?, interacted = 0, CZY_ID = ? "
        "WHERE 登记ID = ? AND 注销日期 IS NULL "
        "AND COALESCE(车型, '') = ? AND COALESCE(停车证编号, '') = ? AND COALESCE(牌照号, '') = ? "
        "AND COALESCE(车主姓名, '') = ? AND COALESCE(联系人, '') = ? AND COALESCE(联系电话, '') = ? "
        "AND COALESCE(身份证, '') = ? AND COALESCE(地址, '') = ? AND COALESCE(备注, '') = ? "
        "AND COALESCE(用户类型, '') = ? AND COALESCE(ZH_ID, '') = ? AND COALESCE(ZL_ID, '') = ? "
        "AND COALESCE(客户编号, '') = ? AND %3%4")
                            .arg(keyColumn, keepOther ? QString() : otherColumn + QStringLiteral(" = NULL, "),
                                 was.登记日期.isValid() ? QStringLiteral("登记日期 = ?") : QStringLiteral("登记日期 IS NULL"),
                                 // Never registered after its settlement, nor after
                                 // a month a settlement under way has filed on its
                                 // refund voucher, also one stored at another
                                 // workstation meanwhile.
                                 in.登记日期.isValid() ? QStringLiteral(" AND (结账日期 IS NULL OR 结账日期 >= ?) AND NOT ") +
                                                             voucherMonthBefore(QStringLiteral("车位申请登记表.登记ID"))
                                                       : QString()) +
                            // Nor is the date moved while the settlement's
                            // invoice is kept: its recording re-checks it.
                            (in.登记日期 != was.登记日期 ? QStringLiteral(" AND NOT ") +
                                                               ledger::settlementInvoiceKept(QStringLiteral("车位申请登记表.登记ID"))
                                                         : QString());
    QVariantList binds{in.车型, emptyToNull(in.停车证编号), emptyToNull(in.牌照号),
                       emptyToNull(in.车主姓名), emptyToNull(in.联系人), emptyToNull(in.联系电话),
                       emptyToNull(in.身份证), emptyToNull(in.地址), db::dateValue(in.登记日期),
                       emptyToNull(in.备注), emptyToNull(in.ZH_ID), emptyToNull(in.ownerKey),
                       in.用户类型, db::dateTimeValue(clock_::now()), gUserId, in.登记ID};
    for (const QString *loaded : {&was.车型, &was.停车证编号, &was.牌照号, &was.车主姓名, &was.联系人, &was.联系电话,
                                  &was.身份证, &was.地址, &was.备注, &was.用户类型, &was.ZH_ID, &was.ZL_ID, &was.客户编号})
        binds << asCompared(*loaded);
    if (was.登记日期.isValid())
        binds << db::dateValue(was.登记日期);
    if (in.登记日期.isValid())
        binds << db::dateValue(in.登记日期) << in.登记日期.toString(QStringLiteral("yyyyMM"));
    if (was.结账日期.isValid() && in.登记日期.isValid() && in.登记日期 > was.结账日期) {
        out.refusal = kRegistrationAfterSettlement.arg(was.结账日期.toString(QStringLiteral("yyyy-MM-dd")));
        return out;
    }
    db::Transaction t;
    // A new vehicle type is one that still exists, and stays until stored.
    if (in.车型 != was.车型)
        registration::lockNamedMasterData(QString(), QString(), in.车型);
    // The registration's row is locked in a statement of its own before the
    // guarded write: a settlement step filing its voucher holds that lock
    // while it claims the months, and the write below (a statement begun
    // after the wait) then reads the ledger as that step left it. An UPDATE
    // that waited for the lock itself would judge its conditions on what it
    // read before the wait, and move the date past a voucher filed meanwhile.
    db::selectLocking(lockwait::kRegistration, QStringLiteral("SELECT 登记ID FROM 车位申请登记表 WHERE 登记ID = ?") + db::dialect::forUpdate(), {in.登记ID});
    // A panel that loaded another registration (or none) matches no row.
    const int n = was.登记ID == in.登记ID ? db::exec(sql, binds) : 0;
    const auto stored = LoadRegistration(in.登记ID);
    if (n != 1 || !stored) {
        // Nothing was written: the transaction rolls back.
        if (!stored)
            out.refusal = kRegistrationGone;
        else if (stored->isCancelled())
            out.refusal = kAlreadyCancelled;
        else if (stored->isSettled() && in.登记日期.isValid() && in.登记日期 > stored->结账日期)
            out.refusal = kRegistrationAfterSettlement.arg(stored->结账日期.toString(QStringLiteral("yyyy-MM-dd")));
        else if (const auto v = in.登记日期.isValid() ? firstVoucherMonthBefore(in.登记ID, in.登记日期) : std::nullopt)
            out.refusal = kRegistrationAfterVoucher.arg(v->first, v->second);
        else if (const QString kept = in.登记日期 != was.登记日期
                                          ? ledger::settlementInvoiceKeptRefusal(in.登记ID, QStringLiteral("修改登记日期"))
                                          : QString();
                 !kept.isEmpty())
            out.refusal = kept;
        else {
            out.refusal = kChangedElsewhere;
            out.changedElsewhere = true;
        }
        if (stored)
            out.stored = *stored;
        return out;
    }
    t.commit();
    out.stored = *stored;
    return out;
}

bool ModifiesNothing(const ModifyInput &in)
{
    const RegistrationRow &was = in.loaded;
    if (was.登记ID != in.登记ID)
        return false;
    // An entry as it is stored: blanks only are Null, which loads as "".
    const auto stored = [](const QString &text) { return db::textOrNull(text).toString(); };
    const QString keyColumn = OwnerKeyColumn(in.用户类型);
    const QString loadedKey = keyColumn == QStringLiteral("ZL_ID") ? was.ZL_ID : was.客户编号;
    const QString otherLoaded = keyColumn == QStringLiteral("ZL_ID") ? was.客户编号 : was.ZL_ID;
    const bool keepOther = OwnerKeyColumn(was.用户类型) == keyColumn && in.ownerKey == loadedKey;
    return in.车型 == was.车型 && stored(in.停车证编号) == was.停车证编号 && stored(in.牌照号) == was.牌照号
        && stored(in.车主姓名) == was.车主姓名 && stored(in.联系人) == was.联系人 && stored(in.联系电话) == was.联系电话
        && stored(in.身份证) == was.身份证 && stored(in.地址) == was.地址 && stored(in.备注) == was.备注
        && stored(in.ZH_ID) == was.ZH_ID && in.用户类型 == was.用户类型 && in.登记日期 == was.登记日期
        && stored(in.ownerKey) == loadedKey && (keepOther || otherLoaded.isEmpty());
}

QString OpenMattersMessage(const QString &owner, const QString &listed)
{
    return owner.trimmed() + QStringLiteral("的登记还有待处理的事项，不能注销：\n") + listed +
           QStringLiteral("\n请先在收费窗口选择该登记，处理完这些事项后再办理注销。");
}

QString NotSettledMessage(const QString &owner)
{
    return owner.trimmed() + kNotSettledSuffix;
}

std::optional<QDate> ParseDateText(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *form : {"yyyy-MM-dd", "yyyy/MM/dd", "yyyy-M-d", "yyyy/M/d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(form));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

CancelOutcome CancelRegistration(qint64 id, const QString &dateText, const QString &remark,
                                 const QString &loadedRemark)
{
    CancelOutcome out;
    const auto before = LoadRegistration(id);
    if (!before) {
        out.message = kRegistrationGone;
        return out;
    }
    out.registration = *before;
    if (before->isCancelled()) {
        out.message = kAlreadyCancelled;
        return out;
    }
    if (!before->isSettled()) {
        out.status = CancelStatus::NotSettled;
        out.message = NotSettledMessage(before->车主姓名);
        return out;
    }
    out.badDate = true;
    if (dateText.trimmed().isEmpty()) {
        out.message = kCancelDateEmpty;
        return out;
    }
    const auto date = ParseDateText(dateText);
    if (!date) {
        out.message = kCancelDateInvalid.arg(dateText.trimmed());
        return out;
    }
    if (before->登记日期.isValid() && *date < before->登记日期) {
        out.message = kCancelDateEarly.arg(before->登记日期.toString(QStringLiteral("yyyy-MM-dd")));
        return out;
    }
    if (*date < before->结账日期) {
        out.message = kCancelDateBeforeSettlement.arg(before->结账日期.toString(QStringLiteral("yyyy-MM-dd")));
        return out;
    }
    out.badDate = false;

    db::Transaction t;
    // Still active and settled no later than the cancellation date: another
    // workstation may have cancelled it or settled it again meanwhile. The
    // remark is written only when the clerk changed it, over the one loaded.
    const bool remarkChanged = remark != loadedRemark;
    QVariantList binds{db::dateValue(*date)};
    if (remarkChanged)
        binds << emptyToNull(remark);
    binds << db::dateTimeValue(clock_::now()) << gUserId << id << db::dateValue(*date);
    if (remarkChanged)
        binds << asCompared(loadedRemark);
    // Nor while the registration has an open matter (money owed back, a
    // request of unknown outcome, a bill to void or red-reverse, a refund to
    // record): the cancellation never ends one silently.
    const int n = db::exec(QStringLiteral(
        "UPDATE 车位申请登记表 SET 注销日期 = ?, %1updatedate = ?, interacted = 0, Sc = 0, CZY_ID = ? "
        "WHERE 登记ID = ? AND 注销日期 IS NULL AND 结账日期 IS NOT NULL AND 结账日期 <= ?%2 AND NOT %3")
                               .arg(remarkChanged ? QStringLiteral("备注 = ?, ") : QString(),
                                    remarkChanged ? QStringLiteral(" AND COALESCE(备注, '') = ?") : QString(),
                                    open_matters::OfRegistration(QStringLiteral("车位申请登记表.登记ID"))),
                           binds);
    if (n != 1) {
        const auto now = LoadRegistration(id);
        const QList<open_matters::Matter> open =
            now && !now->isCancelled() ? open_matters::Of(id) : QList<open_matters::Matter>();
        if (!open.isEmpty()) {
            out.registration = *now;
            out.openMatters = true;
            out.message = OpenMattersMessage(now->车主姓名, open_matters::Listed(open));
        } else if (now && !now->isCancelled() && now->isSettled() && *date >= now->结账日期) {
            // Only the remark can stand in the way now.
            out.message = kChangedElsewhere;
            out.registration = *now;
        } else if (now && !now->isCancelled() && now->isSettled()) {
            out.badDate = true;
            out.message = kCancelDateBeforeSettlement.arg(now->结账日期.toString(QStringLiteral("yyyy-MM-dd")));
        } else if (now && !now->isCancelled()) {
            out.status = CancelStatus::NotSettled;
            out.registration = *now;
            out.message = NotSettledMessage(now->车主姓名);
        } else {
            out.message = now ? kAlreadyCancelled : kRegistrationGone;
        }
        return out;
    }
    // The space is freed only while it still points to this registration.
    if (before->isFixed())
        db::exec(QStringLiteral("UPDATE 车位说明表 SET DJ_ID = NULL "
                                "WHERE 管理处 = ? AND 车库编号 = ? AND 车位编号 = ? AND DJ_ID = ?"),
                 {before->管理处, before->车库编号, before->车位编号, id});
    t.commit();
    out.status = CancelStatus::Cancelled;
    return out;
}

} // namespace registration_changes
