/*
 * Stores and reads discount requests, together with what a request sheet needs: garages, open
 * parking registrations, current charge items and standards, attachments and approval tickets. A
 * new request takes the next serial after the largest stored 流水号 and gets a number built from the
 * configured prefix and the year. saveDraft, voidRequest and deleteAttachment only touch a request
 * that is still a draft (kIsDraft). saveDraft also requires every written column to still hold
 * what the sheet loaded. Loading or listing a request always recomputes its state with stateOf
 * from the record's time columns.
 */
#include "discounts/request_store.h"

#include "common/row_delete.h"

#include <QRegularExpression>

namespace discounts {
namespace {

// Selected by both loadRequest and listRequests; stateColumnsOf needs the last five columns.
const QString kRecordColumns = QStringLiteral(
    "ID, 编号, 流水号, 日期, DJ_ID, 车库, 车位, 车牌号, 登记人, 地址, 事由, 收费项目, 收费标准, 当前收费标准, "
    "实收金额, 调整幅度, 管理处, 签报人, 调整时间, 提交时间, 审批时间, 审批通过, 数据处理时间, 作废日期");

// The condition "still a draft" on 停车费优惠签报记录.
const QString kIsDraft = QStringLiteral("作废日期 IS NULL AND 提交时间 IS NULL");

// 审批通过 stays empty when NULL, and stateOf then treats it as not approved.
StateColumns stateColumnsOf(const db::Row &r)
{
    StateColumns c;
    c.voided = !r.isNull(QStringLiteral("作废日期"));
    c.submitted = !r.isNull(QStringLiteral("提交时间"));
    c.decided = !r.isNull(QStringLiteral("审批时间"));
    if (!r.isNull(QStringLiteral("审批通过")))
        c.approved = int(r.toInt(QStringLiteral("审批通过")));
    c.applied = !r.isNull(QStringLiteral("数据处理时间"));
    return c;
}

// NULL gives empty text, and saveDraft's numberAsLoaded turns that back into IS NULL.
QString numberText(const db::Row &r, const QString &column)
{
    if (r.isNull(column))
        return {};
    return plainNumber(r.money(column));
}

// The percentage is stored as its text: 1250 hundredths give "12.5".
QVariant percentValue(qint64 hundredths)
{
    return percentText(hundredths);
}

// An empty byte array is bound as a null QByteArray value rather than an empty blob. The keys come
// back in the order the attachments were given.
QList<qint64> insertAttachments(const QString &number, const QList<PendingAttachment> &attachments)
{
    QList<qint64> ids;
    for (const PendingAttachment &a : attachments)
        ids << db::insert(QStringLiteral("INSERT INTO 停车费优惠签报记录附件 (编号, 附件名称, 附件) VALUES (?, ?, ?)"),
                          {number, a.name, a.bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(a.bytes)},
                          QStringLiteral("ID"));
    return ids;
}

} // namespace

QString RegistrationNode::text() const
{
    // E.g. space "A12", name "北区", no plate and no owner: "A12 北区  " is trimmed to "A12 北区".
    // trimmed also drops the leading space when the space code is empty.
    QString t = space;
    t += u' ' + spaceName;
    if (!plate.isEmpty())
        t += u'【' + plate + u'】';
    t += QStringLiteral("  ") + owner;
    return t.trimmed();
}

QList<GarageEntry> loadGarages(const QString &office)
{
    QList<GarageEntry> out;
    // Only the office's garages with Sc = 0, sorted by the dialect's code order.
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 车库编号, 车库名, 收费项目, 无固定车位收费标准, 主管审批 "
                                                      "FROM 车库名 WHERE 管理处 = ? AND Sc = 0 ORDER BY ")
                                           + db::dialect::codeOrder(QStringLiteral("车库编号")),
                                       {office})) {
        GarageEntry g;
        g.ID = r.toInt(QStringLiteral("ID"));
        g.code = r.text(QStringLiteral("车库编号"));
        g.name = r.text(QStringLiteral("车库名"));
        g.defaultItem = r.text(QStringLiteral("收费项目"));
        // A standard stored beyond what an amount holds reads as none (the
        // request then asks for a standard); the other garages stay listed.
        g.nonFixedStandard = r.tryMoney(QStringLiteral("无固定车位收费标准")).value_or(Money());
        // Only the value 1 counts as head approval.
        g.headApproval = r.toInt(QStringLiteral("主管审批")) == 1;
        out << g;
    }
    return out;
}

QList<RegistrationNode> loadOpenRegistrations(const QString &office, const QString &garage)
{
    QList<RegistrationNode> out;
    // Lists only registrations that are neither cancelled (注销日期) nor settled (结账日期). Rows without
    // a space code come first; the rest sort by code length and then text, so "9" comes before
    // "10". The LEFT JOIN keeps registrations that have no live 车位说明表 row.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT r.登记ID, r.车位编号, s.车位名称, r.牌照号, r.车主姓名 FROM 车位申请登记表 r "
                       "LEFT JOIN 车位说明表 s ON s.管理处 = r.管理处 AND s.车库编号 = r.车库编号 "
                       "AND s.车位编号 = r.车位编号 AND s.Sc = 0 "
                       "WHERE r.车库编号 = ? AND r.管理处 = ? AND r.注销日期 IS NULL AND r.结账日期 IS NULL "
                       "ORDER BY CASE WHEN r.车位编号 IS NULL THEN 0 ELSE 1 END, LENGTH(r.车位编号), r.车位编号, r.登记ID"),
        {garage, office});
    for (const db::Row &r : rows) {
        RegistrationNode n;
        n.id = r.toInt(QStringLiteral("登记ID"));
        n.space = r.text(QStringLiteral("车位编号"));
        n.spaceName = r.text(QStringLiteral("车位名称"));
        n.plate = r.text(QStringLiteral("牌照号"));
        n.owner = r.text(QStringLiteral("车主姓名"));
        out << n;
    }
    return out;
}

std::optional<Registration> findOpenRegistration(qint64 id, const QString &office)
{
    // The office is checked too, so another office's registration reads as nullopt, just like a
    // closed one.
    const auto r = db::first(QStringLiteral("SELECT 登记ID, 管理处, 车库编号, 车位编号, 车主姓名, 地址, 牌照号 FROM 车位申请登记表 "
                                            "WHERE 登记ID = ? AND 管理处 = ? AND 注销日期 IS NULL AND 结账日期 IS NULL"),
                             {id, office});
    if (!r)
        return std::nullopt;
    Registration g;
    g.id = id;
    g.office = r->text(QStringLiteral("管理处"));
    g.garage = r->text(QStringLiteral("车库编号"));
    g.space = r->text(QStringLiteral("车位编号"));
    g.owner = r->text(QStringLiteral("车主姓名"));
    g.address = r->text(QStringLiteral("地址"));
    g.plate = r->text(QStringLiteral("牌照号"));
    return g;
}

QList<ChargeItem> currentChargeItems(qint64 registration)
{
    QList<ChargeItem> out;
    // Only current items (终止日期 NULL); the INNER JOIN drops items whose code is missing from
    // SETUPSFXM.
    for (const db::Row &r : db::select(QStringLiteral("SELECT i.项目代号, i.实收金额, s.XM FROM 车位收费项目表 i "
                                                      "INNER JOIN SETUPSFXM s ON i.项目代号 = s.DH "
                                                      "WHERE i.登记ID = ? AND i.终止日期 IS NULL ORDER BY i.项目代号, i.ID"),
                                       {registration}))
        out << ChargeItem{r.text(QStringLiteral("项目代号")), r.text(QStringLiteral("XM")), r.money(QStringLiteral("实收金额"))};
    return out;
}

std::optional<Money> spaceStandard(const QString &office, const QString &garage, const QString &space)
{
    // nullopt when no live row (Sc = 0) exists for that office, garage and space.
    const auto r = db::first(QStringLiteral("SELECT 收费标准 FROM 车位说明表 WHERE 管理处 = ? AND 车位编号 = ? AND 车库编号 = ? AND Sc = 0"),
                             {office, space, garage});
    if (!r)
        return std::nullopt;
    return r->money(QStringLiteral("收费标准"));
}

QString chargeItemText(const QString &code)
{
    const auto r = db::first(QStringLiteral("SELECT DH, XM FROM SETUPSFXM WHERE DH = ?"), {code});
    // Empty when the code is unknown; otherwise "DH XM".
    return r ? r->text(QStringLiteral("DH")) + u' ' + r->text(QStringLiteral("XM")) : QString();
}

std::optional<qint64> discountHundredths(Money standard, Money amount)
{
    // A zero standard has no percentage, and returning nullopt avoids dividing by zero.
    if (standard.isZero())
        return std::nullopt;
    // hundredths of a percent = (s − a) × 10000 ÷ s, rounded half away from zero
    const __int128 num = __int128(standard.units() - amount.units()) * 10000;
    const __int128 den = standard.units();
    __int128 q = num / den;
    const __int128 rem = num % den;
    // E.g. standard 300 and amount 200: 1000000 ÷ 300 = 3333 remainder 100; twice 100 is below
    // 300, so the result is 3333 (33.33%). With standard 3 and amount 1: 20000 ÷ 3 = 6666
    // remainder 2; 4 ≥ 3, so the result is 6667.
    const __int128 twice = (rem < 0 ? -rem : rem) * 2;
    if (twice >= (den < 0 ? -den : den))
        q += ((num < 0) != (den < 0)) ? -1 : 1;
    return qint64(q);
}

QString plainNumber(Money m)
{
    // Four decimals, then trailing zeros and a bare point are removed: 12.5000 gives "12.5" and
    // 3.0000 gives "3"; a leftover "-0" becomes "0".
    QString t = m.toString(4);
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    return t == QStringLiteral("-0") ? QStringLiteral("0") : t;
}

QString percentText(qint64 hundredths)
{
    return plainNumber(Money::fromUnits(hundredths * 100));
}

QString numberPrefix()
{
    // Uses the first row by ID named 停车费优惠签报字; when there is no such row, or its 值 is NULL, the
    // prefix is "TY".
    const auto r = db::first(QStringLiteral("SELECT 值 FROM 系统设置表 WHERE 名称 = ? ORDER BY ID"),
                             {QStringLiteral("停车费优惠签报字")});
    if (!r || r->isNull(QStringLiteral("值")))
        return QStringLiteral("TY");
    return r->text(QStringLiteral("值"));
}

QString requestNumber(const QString &prefix, int year, qint64 serial)
{
    // The year is padded to four digits and the serial to eight, so serial 42 ends the number with
    // "-00000042".
    return prefix + QString::number(year).rightJustified(4, u'0') + u'-' + QString::number(serial).rightJustified(8, u'0');
}

std::optional<MonthRange> listRange(int entry, const QDate &today, const QString &customMonth)
{
    const QString y = QString::number(today.year());
    auto month = [](int year, int m) { return QString::number(year) + QString::number(m).rightJustified(2, u'0'); };
    const QString thisMonth = month(today.year(), today.month());
    // Entries 0–8 are fixed ranges of yyyyMM keys: the whole year, this month, the four quarters,
    // each of the last two years, and everything from 200101 to this month. Any other entry uses
    // customMonth, which must be a yyyyMM key with month 01–12; otherwise the result is nullopt.
    switch (entry) {
    case 0: return MonthRange{y + QStringLiteral("01"), y + QStringLiteral("12")};
    case 1: return MonthRange{thisMonth, thisMonth};
    case 2: return MonthRange{y + QStringLiteral("01"), y + QStringLiteral("03")};
    case 3: return MonthRange{y + QStringLiteral("04"), y + QStringLiteral("06")};
    case 4: return MonthRange{y + QStringLiteral("07"), y + QStringLiteral("09")};
    case 5: return MonthRange{y + QStringLiteral("10"), y + QStringLiteral("12")};
    case 6: return MonthRange{month(today.year() - 1, 1), month(today.year() - 1, 12)};
    case 7: return MonthRange{month(today.year() - 2, 1), month(today.year() - 2, 12)};
    case 8: return MonthRange{QStringLiteral("200101"), thisMonth};
    default: break;
    }
    static const QRegularExpression monthKey(QStringLiteral("^\\d{4}(0[1-9]|1[0-2])$"));
    const QString m = customMonth.trimmed();
    if (!monthKey.match(m).hasMatch())
        return std::nullopt;
    return MonthRange{m, m};
}

QString startBeforeItemMessage(const QDate &itemStart)
{
    return QStringLiteral("调整时间不能早于该收费项目当前标准的开始日期") + itemStart.toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral("，请核对调整时间");
}

std::optional<QDate> currentItemStart(qint64 registration, const QString &item)
{
    // Takes the current row of that item that starts latest, with ties broken by ID; nullopt when
    // there is none.
    const auto r = db::first(QStringLiteral("SELECT 开始日期 FROM 车位收费项目表 WHERE 登记ID = ? AND 项目代号 = ? "
                                            "AND 终止日期 IS NULL ORDER BY 开始日期 DESC, ID DESC LIMIT 1"),
                             {registration, item});
    if (!r)
        return std::nullopt;
    return r->date(QStringLiteral("开始日期"));
}

namespace {

// What a save refuses of the sheet, whoever saves it.
void checkSheet(qint64 registration, const RequestInput &in)
{
    // The amount is checked first, before any database read.
    if (!isWholeCents(in.amount))
        throw Refused(kAmountCentsMessage);
    // A missing row or an invalid start date sets no limit; otherwise the adjustment date may
    // equal the start but not come before it.
    const std::optional<QDate> start = currentItemStart(registration, in.item);
    if (start && start->isValid() && in.startDate < *start)
        throw Refused(startBeforeItemMessage(*start));
}

} // namespace

SavedRequest createRequest(const RequestInput &in, const QList<PendingAttachment> &attachments)
{
    for (int attempt = 0;; ++attempt) {
        try {
            db::Transaction t;
            // The registration must still be open, and this is checked inside the same transaction
            // as the insert.
            if (!db::first(QStringLiteral("SELECT 登记ID FROM 车位申请登记表 WHERE 登记ID = ? AND 注销日期 IS NULL AND 结账日期 IS NULL"),
                           {in.registration}))
                throw Refused(kRegistrationGoneMessage);
            checkSheet(in.registration, in);
            const QString prefix = numberPrefix();
            const int year = in.now.date().year();
            // The serial continues from the largest 流水号 over all requests, whatever the prefix or
            // year. E.g. with 41 stored and the number for 42 already taken under another serial,
            // the loop moves on to 43.
            qint64 serial = db::scalar(QStringLiteral("SELECT MAX(流水号) FROM 停车费优惠签报记录")).toLongLong() + 1;
            // Skip numbers already stored under another serial (or another prefix's rules).
            while (db::first(QStringLiteral("SELECT ID FROM 停车费优惠签报记录 WHERE 编号 = ?"),
                             {requestNumber(prefix, year, serial)}))
                ++serial;
            SavedRequest s;
            s.number = requestNumber(prefix, year, serial);
            s.serial = serial;
            s.id = db::insert(
                QStringLiteral("INSERT INTO 停车费优惠签报记录 (编号, 流水号, 日期, DJ_ID, 车库, 车位, 车牌号, 登记人, 地址, 事由, "
                               "收费项目, 收费标准, 当前收费标准, 实收金额, 调整幅度, 管理处, 签报人, 调整时间, CZYDH, UpdateDate) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {s.number, serial, db::dateValue(in.draftDate), in.registration, in.garage, in.space, in.plate,
                 db::textOrNull(in.owner), db::textOrNull(in.address), in.reason, in.item, in.standard.toVariant(),
                 in.current.toVariant(), in.amount.toVariant(), percentValue(in.percentHundredths), in.office,
                 in.drafter, db::dateValue(in.startDate), in.operatorId, db::dateTimeValue(in.now)},
                QStringLiteral("ID"));
            // Attachments are inserted under the new number before the commit, in the same
            // transaction as the request.
            s.attachmentIds = insertAttachments(s.number, attachments);
            t.commit();
            return s;
        } catch (const db::Error &e) {
            // Another workstation took the number between our probe and the insert.
            if (!e.isUniqueViolation() || attempt >= 4 || db::inTransaction())
                throw;
        }
    }
}

namespace {

// "column = the loaded number", or IS NULL for a number loaded empty.
void numberAsLoaded(QString &sql, QVariantList &binds, const QString &column, const QString &loaded)
{
    // An unparsable loaded number is treated like an empty one: loaded "" adds " AND 收费标准 IS NULL"
    // and binds nothing.
    const std::optional<Money> m = Money::parse(loaded);
    if (loaded.isEmpty() || !m) {
        sql += QStringLiteral(" AND ") + column + QStringLiteral(" IS NULL");
        return;
    }
    sql += QStringLiteral(" AND ") + db::moneyIs(column);
    binds << db::moneyBind(*m);
}

} // namespace

QList<qint64> saveDraft(const QString &number, const RequestInput &in, const QList<PendingAttachment> &attachments,
                        const RequestRecord &loaded)
{
    db::Transaction t;
    // The sheet is checked against the registration stored with the draft, not against the input's
    // registration; a missing draft skips the check and fails at the update below.
    if (const auto r = db::first(QStringLiteral("SELECT DJ_ID FROM 停车费优惠签报记录 WHERE 编号 = ?"), {number}))
        checkSheet(r->toInt(QStringLiteral("DJ_ID")), in);
    // The column names are fixed texts of this function. The WHERE clause
    // holds the draft to what the sheet loaded in every column written.
    QString sql = QStringLiteral("UPDATE 停车费优惠签报记录 SET 事由 = ?, 收费项目 = ?, 收费标准 = ?, 当前收费标准 = ?, "
                                 "实收金额 = ?, 调整幅度 = ?, 管理处 = ?, 签报人 = ?, 调整时间 = ?, CZYDH = ?, UpdateDate = ? "
                                 "WHERE 编号 = ? AND ")
                + kIsDraft
                + QStringLiteral(" AND COALESCE(事由, '') = ? AND COALESCE(收费项目, '') = ? AND COALESCE(管理处, '') = ? "
                                 "AND COALESCE(签报人, '') = ?");
    // The binds follow the placeholders: the eleven SET values, the number, and the four loaded
    // texts. numberAsLoaded and the date condition then add theirs in the same order as their
    // conditions.
    QVariantList binds{in.reason, in.item, in.standard.toVariant(), in.current.toVariant(), in.amount.toVariant(),
                       percentValue(in.percentHundredths), in.office, in.drafter, db::dateValue(in.startDate),
                       in.operatorId, db::dateTimeValue(in.now), number,
                       loaded.reason, loaded.item, loaded.office, loaded.drafter};
    numberAsLoaded(sql, binds, QStringLiteral("收费标准"), loaded.standard);
    numberAsLoaded(sql, binds, QStringLiteral("当前收费标准"), loaded.current);
    numberAsLoaded(sql, binds, QStringLiteral("实收金额"), loaded.amount);
    numberAsLoaded(sql, binds, QStringLiteral("调整幅度"), loaded.percent);
    if (loaded.startDate.isValid()) {
        sql += QStringLiteral(" AND 调整时间 = ?");
        binds << db::dateValue(loaded.startDate);
    } else {
        sql += QStringLiteral(" AND 调整时间 IS NULL");
    }
    // When the loaded record has another number nothing is updated; n is 0 and the refusal
    // follows.
    const int n = loaded.number == number ? db::exec(sql, binds) : 0;
    if (n != 1) {
        // Reloads the request to tell a draft that was changed (still Draft) from one that was
        // submitted, voided or deleted.
        const std::optional<RequestRecord> now = loadRequest(number);
        throw Refused(now && now->state == RequestState::Draft ? kDraftChangedMessage : kNotDraftMessage);
    }
    const QList<qint64> ids = insertAttachments(number, attachments);
    t.commit();
    return ids;
}

void voidRequest(const QString &number, const QDateTime &when)
{
    // The draft condition is part of the UPDATE itself, so a request that is already submitted or
    // voided is left alone and n is 0.
    const int n = db::exec(QStringLiteral("UPDATE 停车费优惠签报记录 SET 作废日期 = ? WHERE 编号 = ? AND ") + kIsDraft,
                           {db::dateTimeValue(when), number});
    if (n != 1)
        throw Refused(QStringLiteral("该签报已提交或已作废，不能作废"));
}

void deleteAttachment(qint64 attachmentId, const QString &number)
{
    db::Transaction t;
    // The request's row first, in a statement of its own: a submission or
    // voiding in flight is waited for and then seen by the check below.
    db::first(QStringLiteral("SELECT 编号 FROM 停车费优惠签报记录 WHERE 编号 = ?") + db::dialect::forUpdate(), {number});
    // The EXISTS limits the deletion to attachments of this request, and only while the request is
    // still a draft.
    if (db::deleteRow(QStringLiteral("停车费优惠签报记录附件"), QStringLiteral("ID"), attachmentId,
                      QStringLiteral("编号 = ? AND EXISTS (SELECT 1 FROM 停车费优惠签报记录 r WHERE "
                                     "r.编号 = 停车费优惠签报记录附件.编号 AND r.作废日期 IS NULL AND r.提交时间 IS NULL)"),
                      {number})
        != db::RowDeleted::Deleted)
        throw Refused(QStringLiteral("该签报已提交或已作废，或附件已被删除，不能删除附件"));
    t.commit();
}

std::optional<RequestRecord> loadRequest(const QString &number)
{
    const auto r = db::first(QStringLiteral("SELECT ") + kRecordColumns + QStringLiteral(" FROM 停车费优惠签报记录 WHERE 编号 = ?"),
                             {number});
    if (!r)
        return std::nullopt;
    RequestRecord q;
    q.id = r->toInt(QStringLiteral("ID"));
    q.number = r->text(QStringLiteral("编号"));
    q.serial = r->toInt(QStringLiteral("流水号"));
    q.draftDate = r->date(QStringLiteral("日期"));
    q.registration = r->toInt(QStringLiteral("DJ_ID"));
    q.garage = r->text(QStringLiteral("车库"));
    q.space = r->text(QStringLiteral("车位"));
    q.plate = r->text(QStringLiteral("车牌号"));
    q.owner = r->text(QStringLiteral("登记人"));
    q.address = r->text(QStringLiteral("地址"));
    q.reason = r->text(QStringLiteral("事由"));
    q.item = r->text(QStringLiteral("收费项目"));
    q.standard = numberText(*r, QStringLiteral("收费标准"));
    q.current = numberText(*r, QStringLiteral("当前收费标准"));
    q.amount = numberText(*r, QStringLiteral("实收金额"));
    q.percent = numberText(*r, QStringLiteral("调整幅度"));
    q.office = r->text(QStringLiteral("管理处"));
    q.drafter = r->text(QStringLiteral("签报人"));
    q.startDate = r->date(QStringLiteral("调整时间"));
    // The state is computed from the row, never read from a stored column.
    q.state = stateOf(stateColumnsOf(*r));
    return q;
}

QString ListedRequest::nodeText() const
{
    if (space == kNonFixedSpace)
        return number + QStringLiteral(" 《有关非固定车位的登记人 ") + owner + QStringLiteral(" 车牌【") + plate
             + QStringLiteral("】的停车费优惠签报》");
    return number + QStringLiteral(" 《有关") + space + QStringLiteral("号车位的登记人 ") + owner + QStringLiteral(" 车牌【")
         + plate + QStringLiteral("】的停车费优惠签报》");
}

QString requestTitle(const QString &space, const QString &owner, const QString &plate)
{
    return QStringLiteral("《有关") + space + QStringLiteral("号车位，") + owner + QStringLiteral(" 车牌【") + plate
         + QStringLiteral("】的停车费优惠签报》");
}

QList<ListedRequest> listRequests(const QString &office, const std::optional<MonthRange> &range)
{
    // Always lists the office's requests that are not voided and lack any of 提交时间, 审批时间 or 数据处理时间.
    // With a range, voided, decided or applied requests whose date falls in it are added.
    QString sql = QStringLiteral("SELECT ") + kRecordColumns
                + QStringLiteral(" FROM 停车费优惠签报记录 WHERE 管理处 = ? AND ((作废日期 IS NULL AND "
                                 "(提交时间 IS NULL OR 审批时间 IS NULL OR 数据处理时间 IS NULL))");
    QVariantList binds{office};
    if (range) {
        // Month keys compared as dates: from the first day of the first month
        // to (not including) the first day after the last month.
        const QDate from = QDate::fromString(range->first + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
        // E.g. first month …01 and last month …03 run from the first day of month 01 up to, but
        // not including, the first day of month 04.
        const QDate to = QDate::fromString(range->last + QStringLiteral("01"), QStringLiteral("yyyyMMdd")).addMonths(1);
        sql += QStringLiteral(" OR (作废日期 >= ? AND 作废日期 < ?) OR (审批时间 >= ? AND 审批时间 < ?)"
                              " OR (数据处理时间 >= ? AND 数据处理时间 < ?)");
        // The same pair is bound three times, once for each date column.
        for (int i = 0; i < 3; ++i)
            binds << db::dateValue(from) << db::dateValue(to);
    }
    // The closing parenthesis ends the OR group opened after 管理处 = ?.
    sql += QStringLiteral(") ORDER BY 流水号, 编号");
    QList<ListedRequest> out;
    for (const db::Row &r : db::select(sql, binds)) {
        ListedRequest l;
        l.number = r.text(QStringLiteral("编号"));
        l.space = r.text(QStringLiteral("车位"));
        l.owner = r.text(QStringLiteral("登记人"));
        l.plate = r.text(QStringLiteral("车牌号"));
        l.state = stateOf(stateColumnsOf(r));
        out << l;
    }
    return out;
}

QList<StoredAttachment> attachmentsOf(const QString &number)
{
    QList<StoredAttachment> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 附件名称 FROM 停车费优惠签报记录附件 WHERE 编号 = ? ORDER BY ID"),
                                       {number}))
        out << StoredAttachment{r.toInt(QStringLiteral("ID")), r.text(QStringLiteral("附件名称"))};
    return out;
}

std::optional<AttachmentContent> attachmentContent(qint64 id)
{
    const auto r = db::first(QStringLiteral("SELECT 附件名称, 附件 FROM 停车费优惠签报记录附件 WHERE ID = ?"), {id});
    if (!r)
        return std::nullopt;
    // The blob comes back as a QByteArray; NULL gives an empty one.
    return AttachmentContent{r->text(QStringLiteral("附件名称")), r->value(QStringLiteral("附件")).toByteArray()};
}

QList<TicketRow> ticketsOf(const QString &number)
{
    QList<TicketRow> out;
    // Tickets of posts or departments removed since are listed too, marked. A
    // pending ticket names who holds its post now.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT t.ID, t.部门, t.岗位, t.审批人, t.序, t.审批意见, t.审批时间, t.审批结果, "
                       "d.职能部门名称, p.岗位名称, p.岗位代号 AS 现有岗位, d.职能部门编号 AS 现有部门, e.姓名 "
                       "FROM 停车费优惠签报审批单 t "
                       "LEFT JOIN 岗位信息new p ON p.岗位代号 = t.岗位 "
                       "LEFT JOIN 职能部门new d ON d.职能部门编号 = t.部门 "
                       "LEFT JOIN (SELECT 岗位代号, MIN(员工代号) AS 工号 FROM 岗位员工new WHERE 离岗日期 IS NULL "
                       "GROUP BY 岗位代号) h ON h.岗位代号 = t.岗位 "
                       "LEFT JOIN 员工档案 e ON e.工号 = h.工号 "
                       "WHERE t.编号 = ? ORDER BY t.序, t.ID"),
        {number});
    for (const db::Row &r : rows) {
        TicketRow t;
        // A ticket is marked removed when either its post or its department no longer exists; the
        // missing one shows its code instead of a name.
        const bool removed = r.isNull(QStringLiteral("现有岗位")) || r.isNull(QStringLiteral("现有部门"));
        const QString dept = r.isNull(QStringLiteral("现有部门")) ? r.text(QStringLiteral("部门")) : r.text(QStringLiteral("职能部门名称"));
        const QString post = r.isNull(QStringLiteral("现有岗位")) ? r.text(QStringLiteral("岗位")) : r.text(QStringLiteral("岗位名称"));
        // A stored approver name comes first; otherwise the post's current holder with the lowest
        // employee code.
        QString who = r.text(QStringLiteral("审批人"));
        if (who.isEmpty())
            who = r.text(QStringLiteral("姓名"));
        t.approver = dept + u' ' + post + (removed ? QStringLiteral("(岗位已撤销)") : QString()) + QStringLiteral(" (") + who
                   + u')';
        t.opinion = r.text(QStringLiteral("审批意见"));
        // 审批结果 is read only when 审批时间 is set, so an undecided ticket has an invalid decidedAt and
        // no result.
        if (!r.isNull(QStringLiteral("审批时间"))) {
            t.decidedAt = r.dateTime(QStringLiteral("审批时间"));
            if (!r.isNull(QStringLiteral("审批结果")))
                t.result = int(r.toInt(QStringLiteral("审批结果")));
        }
        out << t;
    }
    return out;
}

QString pendingApprover(const QString &number)
{
    try {
        const QList<TicketRow> tickets = ticketsOf(number);
        // Scans backwards, so the undecided ticket latest in order is named; the result is empty
        // when every ticket is decided or the read fails.
        for (qsizetype i = tickets.size() - 1; i >= 0; --i)
            if (!tickets.at(i).decidedAt.isValid())
                return tickets.at(i).approver;
    } catch (const db::Error &) {
        // Only a message names it: what was stored stays stored.
    }
    return {};
}

} // namespace discounts
