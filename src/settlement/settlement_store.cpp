#include "settlement/settlement_store.h"

#include "common/db.h"
#include "platform/clock.h"

namespace settlement {

namespace {

QVariant text(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

QString placeholders(qsizetype n)
{
    QStringList q;
    for (qsizetype i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(u',');
}

QVariantList keys(const QList<qint64> &ids)
{
    QVariantList out;
    for (qint64 id : ids)
        out << id;
    return out;
}

Registration registrationOf(const db::Row &r)
{
    Registration g;
    g.id = r.toInt(QStringLiteral("登记ID"));
    g.office = r.text(QStringLiteral("管理处")).trimmed();
    g.garage = r.text(QStringLiteral("车库编号")).trimmed();
    g.space = r.text(QStringLiteral("车位编号")).trimmed();
    g.owner = r.text(QStringLiteral("车主姓名"));
    g.address = r.text(QStringLiteral("地址"));
    g.plate = r.text(QStringLiteral("牌照号"));
    g.vehicleType = r.text(QStringLiteral("车型"));
    g.registeredOn = r.date(QStringLiteral("登记日期"));
    g.settledOn = r.date(QStringLiteral("结账日期"));
    g.cancelled = !r.isNull(QStringLiteral("注销日期"));
    return g;
}

const QString kRegistrationColumns = QStringLiteral(
    "SELECT 登记ID, 管理处, 车库编号, 车位编号, 车主姓名, 地址, 牌照号, 车型, 登记日期, 结账日期, 注销日期 "
    "FROM 车位申请登记表 ");

const QString kLedgerSelect = QStringLiteral(
    "SELECT WYZJ.ZJ_ID, WYZJ.ZJ_CNY, WYZJ.ZJ_JE, WYZJ.ZJ_LX, WYZJ.ZJ_SKRQ, WYZJ.ZJ_Jzrq, "
    "SETUPSFXM.XM, SETUPSFXM.对应科目 FROM WYZJ INNER JOIN SETUPSFXM ON WYZJ.ZJ_LX = SETUPSFXM.DH ");

// Runs an update or delete that must touch every listed row.
void execAll(const QString &sql, const QVariantList &front, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return;
    const int n = db::exec(sql.arg(placeholders(ids.size())), front + keys(ids));
    if (n != ids.size())
        throw StepRefused(QStringLiteral("应收记录已被其他工作站处理，请重新选择车位并结账处理"));
}

} // namespace

StepRefused::StepRefused(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

QStringList LoadGarageItems(const QString &office)
{
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 车库编号, 车库名 FROM 车库名 WHERE 管理处 = ? AND Sc = 0 "
                                                      "ORDER BY LENGTH(车库编号), 车库编号"),
                                       {office}))
        out << QStringLiteral("[%1] %2").arg(r.text(0).trimmed(), r.text(1));
    return out;
}

QStringList LoadSpaces(const QString &office, const QString &garage)
{
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 车位编号 FROM 车位说明表 WHERE 车库编号 = ? AND 管理处 = ? "
                                                      "AND Sc = 0 ORDER BY LENGTH(车位编号), 车位编号"),
                                       {garage, office}))
        out << r.text(0);
    return out;
}

std::optional<Registration> LoadActiveRegistrationOfSpace(const QString &office, const QString &garage,
                                                          const QString &space)
{
    const auto r = db::first(kRegistrationColumns
                                 + QStringLiteral("WHERE 车库编号 = ? AND 车位编号 = ? AND 注销日期 IS NULL AND 管理处 = ? "
                                                  "ORDER BY 登记ID"),
                             {garage, space, office});
    if (!r)
        return std::nullopt;
    return registrationOf(*r);
}

std::optional<Registration> LoadRegistration(qint64 id)
{
    const auto r = db::first(kRegistrationColumns + QStringLiteral("WHERE 登记ID = ?"), {id});
    if (!r)
        return std::nullopt;
    return registrationOf(*r);
}

QList<LedgerRow> LoadLedger(qint64 registrationId, bool ownItemsOnly)
{
    const QString sql = ownItemsOnly
        ? kLedgerSelect + QStringLiteral("WHERE WYZJ.DJ_ID = ? AND WYZJ.ZJ_LX IN (SELECT 项目代号 FROM 车位收费项目表 "
                                         "WHERE 登记ID = ?) ORDER BY WYZJ.ZJ_LX, WYZJ.ZJ_CNY, WYZJ.ZJ_ID")
        : kLedgerSelect + QStringLiteral("WHERE WYZJ.DJ_ID = ? ORDER BY WYZJ.ZJ_LX, WYZJ.ZJ_CNY, WYZJ.ZJ_JE, WYZJ.ZJ_ID");
    QVariantList binds{registrationId};
    if (ownItemsOnly)
        binds << registrationId;
    QList<LedgerRow> out;
    for (const db::Row &r : db::select(sql, binds)) {
        LedgerRow l;
        l.id = r.toInt(QStringLiteral("ZJ_ID"));
        l.month = r.text(QStringLiteral("ZJ_CNY"));
        l.amount = r.money(QStringLiteral("ZJ_JE"));
        l.itemCode = r.text(QStringLiteral("ZJ_LX"));
        l.collectedOn = r.date(QStringLiteral("ZJ_SKRQ"));
        l.settled = !r.isNull(QStringLiteral("ZJ_Jzrq"));
        l.itemName = r.text(QStringLiteral("XM"));
        l.account = r.text(QStringLiteral("对应科目"));
        out << l;
    }
    return out;
}

std::optional<Registration> SearchRegistration(const QString &department, const QString &owner, const QString &plate)
{
    QString sql = kRegistrationColumns
        + QStringLiteral("WHERE 管理处 IN (SELECT GYD_DH FROM 设置管理处 WHERE 对应部门代号 = ?)");
    QVariantList binds{department};
    if (!owner.isNull()) {
        sql += QStringLiteral(" AND 车主姓名 = ?");
        binds << owner;
    }
    if (!plate.isNull()) {
        sql += QStringLiteral(" AND 牌照号 = ?");
        binds << plate;
    }
    sql += QStringLiteral(" ORDER BY 登记ID");
    const auto r = db::first(sql, binds);
    if (!r)
        return std::nullopt;
    return registrationOf(*r);
}

QStringList LoadInvoiceBooks(const QString &department)
{
    const QString sql = QStringLiteral(
        "SELECT 票据领用清单.入库单编号, 票据类型.票据类型 FROM 票据领用记录 "
        "INNER JOIN 票据领用清单 ON 票据领用记录.票据领用记录编号 = 票据领用清单.领用记录编号 "
        "INNER JOIN 票据入库单 ON 票据领用清单.入库单编号 = 票据入库单.入库单编号 "
        "INNER JOIN 票据类型 ON 票据入库单.票据类型编号 = 票据类型.票据类型代号 "
        "WHERE 票据领用清单.核销日期 IS NULL AND 票据领用清单.归还日期 IS NULL AND 票据类型.定额 = 0 "
        "AND 票据领用记录.领用部门代号 = ? AND 票据类型.类别 = '发票' "
        "AND 票据类型.摘要 = 1 AND 票据类型.项目 = 1 AND 票据类型.单价 = 1 AND 票据类型.数量 = 1 "
        "ORDER BY 票据领用清单.入库单编号");
    QStringList departments{department};
    for (const db::Row &r : db::select(QStringLiteral("SELECT 领用部门编号 FROM 票据共用设置 WHERE 共用部门编号 = ? "
                                                      "ORDER BY 领用部门编号"),
                                       {department}))
        departments << r.text(0).trimmed();
    QStringList out;
    for (const QString &d : departments)
        for (const db::Row &r : db::select(sql, {d}))
            out << r.text(0).trimmed() + u' ' + r.text(1);
    return out;
}

QList<QPair<QString, qint64>> LoadPaymentMethods()
{
    QList<QPair<QString, qint64>> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 收款方式 FROM 收款方式列表 ORDER BY ID")))
        out.append({r.text(1), r.toInt(QStringLiteral("ID"))});
    return out;
}

void RecordBill(const BillRecord &bill)
{
    db::Transaction t;
    const QVariant now = db::dateTimeValue(clock_::now());
    if (bill.stampLedger)
        execAll(QStringLiteral("UPDATE WYZJ SET 发票号码 = ?, 票据入库单编号 = ?, updatedate = ? WHERE ZJ_ID IN (%1) "
                               "AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL"),
                {bill.number, bill.batch, now}, bill.collectedIds);
    for (const RecordedLine &l : bill.lines)
        db::exec(QStringLiteral("INSERT INTO 票据开票数据 (票据编号, 入库单编号, 票据ID, 项目, 摘要, 单位, 数量, 单价, 金额, "
                                "科目代号, 收费项目代号, 非日常) VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, 0)"),
                 {bill.number, bill.batch, bill.billId, db::textOrNull(l.item), db::textOrNull(l.summary), l.quantity,
                  l.price.toVariant(), l.amount.toVariant(), db::textOrNull(l.account), db::textOrNull(l.itemCode)});
    // The number is taken only while it is still free: another workstation
    // may have issued it since the list was filled.
    const int n = db::exec(
        QStringLiteral("UPDATE 票据 SET 开票部门编号 = ?, 开票日期 = ?, 付款人 = ?, 开票人 = ?, 金额 = ?, 收款日期 = ?, "
                       "预开 = 0, 收款人 = ?, 收款方式 = ? WHERE 入库单编号 = ? AND 票据编号 = ? "
                       "AND 开票日期 IS NULL AND 作废日期 IS NULL"),
        {text(bill.department), db::dateTimeValue(QDateTime(bill.collectedOn, QTime(0, 0))), text(bill.payer),
         text(bill.issuer), bill.total.toVariant(), db::dateValue(bill.collectedOn), text(bill.payee),
         text(bill.paymentMethod), bill.batch, bill.number});
    if (n != 1)
        throw StepRefused(QStringLiteral("票据编号%1已被使用或作废，请另选票据编号").arg(bill.number));
    t.commit();
}

QString VoucherNumber(int year, const QString &department, int serial)
{
    return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(department).arg(serial, 6, 10, QLatin1Char('0'));
}

namespace {

VoucherOutcome fileVoucher(const VoucherInput &in)
{
    db::Transaction t;
    VoucherOutcome out;
    const QDateTime clock = db::first(QStringLiteral("SELECT %1 AS now_").arg(db::dialect::currentTimestamp()))
                                ->dateTime(QStringLiteral("now_"));
    const QDate day = clock.date();
    const QVariant now = db::dateTimeValue(clock_::now());
    out.serial = int(db::scalar(QStringLiteral("SELECT COALESCE(MAX(流水号), 0) FROM 报销单表")).toLongLong()) + 1;
    out.number = VoucherNumber(day.year(), in.department, out.serial);
    while (db::first(QStringLiteral("SELECT 报销单ID FROM 报销单表 WHERE 报销单编号 = ?"), {out.number})) {
        ++out.serial;
        out.number = VoucherNumber(day.year(), in.department, out.serial);
    }
    const QString kind = QStringLiteral("结账退款");
    out.id = db::insert(
        QStringLiteral("INSERT INTO 报销单表 (报销单编号, 部门类别编号, 部门代号, 流水号, 报销费用类别, 报销类型, 报销日期, 付款方式, "
                       "报销单类型, 制单人, 报销人, 备注, CzyDH, updatedate) VALUES (?, ?, ?, ?, ?, ?, ?, '现金', ?, ?, ?, '', ?, ?)"),
        {out.number, text(in.categoryCode), text(in.department), out.serial, kind,
         in.budget ? QStringLiteral("预算") : QStringLiteral("非预算"), db::dateValue(day), kind, text(in.maker),
         text(in.reimbursee), text(in.userId), now},
        QStringLiteral("报销单ID"));
    for (int k = 0; k < in.lines.size(); ++k) {
        const VoucherLine &l = in.lines.at(k);
        const qint64 lineId = db::insert(
            QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 科目代号, 金额, CzyDH, updatedate) VALUES (?, ?, ?, ?, ?, ?)"),
            {out.id, in.summaries.value(k), text(l.account), l.amount.toVariant(), text(in.userId), now},
            QStringLiteral("ID"));
        db::exec(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID, 附件类型, 项目, 金额, 附件数量, CzyDH, updatedate) "
                                "VALUES (?, ?, ?, ?, 1, ?, ?)"),
                 {lineId, l.itemName + kind, text(l.itemName), l.amount.toVariant(), text(in.userId), now});
    }
    if (!in.refundedIds.isEmpty())
        execAll(QStringLiteral("UPDATE WYZJ SET 退款凭证编号 = ? WHERE ZJ_ID IN (%1) AND ZJ_Jzrq IS NULL"), {out.number},
                in.refundedIds);

    const auto path = db::first(QStringLiteral("SELECT 审批路径代号, 本部门主管审批, ID FROM 报销审批路径设置 "
                                               "WHERE 报销部门类别代号 = ? AND 报销类别 = ? ORDER BY ID"),
                                {text(in.categoryCode), kind});
    if (!path) {
        out.message = QStringLiteral("因未设置%1的结账退款凭证的审批路径。\r\n\r\n默认采用直接审批通过。").arg(in.categoryName);
        db::exec(QStringLiteral("UPDATE 报销单表 SET 报批日期 = ?, 审批日期 = ?, 审批通过 = 1, CzyDH = ?, updatedate = ? "
                                "WHERE 报销单ID = ?"),
                 {db::dateValue(day), db::dateValue(day), text(in.userId), now, out.id});
        t.commit();
        return out;
    }
    QString dept, post, step;
    if (path->toInt(QStringLiteral("本部门主管审批")) == 0) {
        const auto first = db::first(QStringLiteral("SELECT 部门代号, 岗位代号 FROM 报销审批路径 WHERE 报销审批ID = ? "
                                                    "AND 审批环节序号 = '1' ORDER BY ID"),
                                     {path->toInt(QStringLiteral("ID"))});
        dept = first ? first->text(0).trimmed() : QString(QLatin1String(""));
        post = first ? first->text(1).trimmed() : QString(QLatin1String(""));
        step = QStringLiteral("1");
    } else {
        const auto head = db::first(
            QStringLiteral("SELECT 岗位代号 FROM 岗位信息new WHERE 职能部门代号 = ? AND 部门主管 = 1 AND 起始日期 <= ? "
                           "AND (终止日期 IS NULL OR 终止日期 > ?) ORDER BY 岗位代号"),
            {text(in.department), db::dateValue(day), db::dateValue(day)});
        if (!head) {
            out.message = QStringLiteral("未设置%1的审批岗位，请核对。\r\n\r\n本退款凭证不能自动提交审批。").arg(in.departmentName);
            t.commit();
            return out;
        }
        dept = in.department;
        post = head->text(0).trimmed();
        step = QStringLiteral("0");
    }
    db::exec(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 同意, 审批环节序号, CzyDH, updatedate) "
                            "VALUES (?, ?, ?, 0, ?, ?, ?)"),
             {out.id, text(dept), text(post), step, text(in.userId), now});
    db::exec(QStringLiteral("UPDATE 报销单表 SET 审批路径编号 = ?, 报批日期 = ?, 审批环节序号 = ?, 审批通过 = 0, CzyDH = ?, "
                            "updatedate = ? WHERE 报销单ID = ?"),
             {path->text(0), db::dateValue(day), step, text(in.userId), now, out.id});
    t.commit();
    return out;
}

} // namespace

VoucherOutcome SaveRefundVoucher(const VoucherInput &in)
{
    // Two workstations may take the same serial at once: the unique indexes
    // refuse the second, which then takes the next one.
    for (int attempt = 0;; ++attempt) {
        try {
            return fileVoucher(in);
        } catch (const db::Error &e) {
            if (!e.isUniqueViolation() || attempt >= 4 || db::inTransaction())
                throw;
        }
    }
}

void ClearLedger(const ClearInput &in)
{
    db::Transaction t;
    const QVariant now = db::dateTimeValue(clock_::now());
    execAll(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = ?, 发票号码 = ?, 票据入库单编号 = ?, updatedate = ? WHERE ZJ_ID IN (%1) "
                           "AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL"),
            {db::dateValue(in.collectedOn), db::textOrNull(in.billNumber), db::textOrNull(in.billBatch), now}, in.collect);
    execAll(QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ?, ZJ_Tzrq = ?, updatedate = ? WHERE ZJ_ID IN (%1) "
                           "AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL"),
            {db::dateValue(in.settledOn), db::dateValue(in.adjustedOn), now}, in.adjust);
    execAll(QStringLiteral("DELETE FROM WYZJ WHERE ZJ_ID IN (%1) AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL"), {}, in.remove);
    execAll(QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ?, ZJ_Tzrq = ?, ZJ_Tkrq = ?, updatedate = ? WHERE ZJ_ID IN (%1) "
                           "AND ZJ_SKRQ IS NOT NULL AND ZJ_Jzrq IS NULL"),
            {db::dateValue(in.settledOn), db::dateValue(in.adjustedOn), db::dateValue(in.today), now}, in.refund);
    const int n = db::exec(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = ?, updatedate = ?, CZY_ID = ? "
                                          "WHERE 登记ID = ? AND 结账日期 IS NULL"),
                           {db::dateValue(in.settledOn), now, text(in.userId), in.registrationId});
    if (n != 1)
        throw StepRefused(QStringLiteral("该登记已由其他工作站结账或已不存在，请核对"));
    t.commit();
}

} // namespace settlement
