/*
 * Reads back, and records, the outcome of a VAT invoice export that is kept on a printed-bill hold
 * (待核实事项). ReadExportFiles looks for the invoicing program's result file in the office's
 * write-back directory, and otherwise for the import XML still waiting in the export directory.
 * StoreExportAnswer locks the hold and writes the answer into it. Not issued settles the hold;
 * issued ties the printed bill to a free bill number when one is found. ReadKeptExportAnswers
 * walks the holds over the chosen months, stores answers read from files or asks the cashier for
 * them, and returns false whenever the collection must stop. ExportSentOf and ExportPeriodRefusal
 * give what was sent with an export and refuse it when its collection date falls in a closed
 * period.
 */
#include "collection/vat_export_answer.h"

#include "collection/bill_stock.h"
#include "collection/payer_store.h"
#include "collection/vat_interface.h"
#include "common/database_file.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace collection {

namespace {

// The office of the registration a kept export was made for: its code and
// name ("GYD_DH GYD_Name", the window's office text), whose interface
// directories and department the export went through.
struct ExportOffice
{
    // code is GYD_DH, name is the office name cut at its first blank, and department is what
    // OfficeDepartment gives for the code; all stay empty when the registration has no matching
    // office.
    QString code, name, department;
};

// An empty result is read as "no settings" by ReadExportFiles, and as "no department" (so nothing
// is found) by the number lookups.
ExportOffice officeOf(qint64 DJ_ID)
{
    ExportOffice o;
    const auto r = db::first(QStringLiteral("SELECT s.GYD_DH, s.GYD_Name FROM 车位申请登记表 r JOIN 设置管理处 s ON s.GYD_DH = r.管理处 "
                                            "WHERE r.登记ID = ?"),
                             {DJ_ID});
    if (!r)
        return o;
    o.code = r->text(QStringLiteral("GYD_DH")).trimmed();
    // The directory file is named after the office name up to its first blank.
    o.name = r->text(QStringLiteral("GYD_Name")).trimmed().section(u' ', 0, 0);
    o.department = OfficeDepartment(o.code);
    return o;
}

// The free bill of the department's open books (own first, then those of the
// departments that share theirs with it, by batch) of a type without a fixed
// amount whose number is `number`, kept as printed by no hold but `own`.
std::optional<db::Row> freeNumberOf(const QString &department, const QString &number, qint64 own)
{
    // An empty number or department finds nothing, instead of matching bills at random.
    if (number.trimmed().isEmpty() || department.isEmpty())
        return std::nullopt;
    // The binds follow the placeholders in order: the number, then the department twice (own books
    // and shared books). The not-kept clause is built next so that any binds it adds fall in its
    // place, and the department used by the ORDER BY comes last.
    QVariantList binds{number.trimmed(), department, department};
    // The hold `own` is left out of the not-kept test, so a number already kept for that same hold
    // still counts as free; an own of 0 leaves out none.
    const QString notKept = BillNotKept(QStringLiteral("p"), own > 0 ? QList<qint64>{own} : QList<qint64>{}, binds);
    binds << department;
    // A bill qualifies only when it is neither issued, voided nor written off, its issue line is
    // neither written off nor returned, and its type has no fixed amount (定额 = 0). The first row
    // wins: own department first, then the department code, then the batch.
    return db::first(QStringLiteral("SELECT p.ID, p.入库单编号 FROM 票据 p "
                                    "JOIN 票据领用清单 q ON q.入库单编号 = p.入库单编号 "
                                    "JOIN 票据领用记录 r ON r.票据领用记录编号 = q.领用记录编号 "
                                    "JOIN 票据入库单 b ON b.入库单编号 = p.入库单编号 "
                                    "JOIN 票据类型 t ON t.票据类型代号 = b.票据类型编号 "
                                    "WHERE p.票据编号 = ? AND p.开票日期 IS NULL AND p.作废日期 IS NULL AND p.核销日期 IS NULL "
                                    "AND q.核销日期 IS NULL AND q.归还日期 IS NULL AND t.定额 = 0 "
                                    "AND (r.领用部门代号 = ? OR r.领用部门代号 IN "
                                    "(SELECT TRIM(领用部门编号) FROM 票据共用设置 WHERE 共用部门编号 = ?)) AND ") +
                         notKept +
                         QStringLiteral(" ORDER BY CASE WHEN r.领用部门代号 = ? THEN 0 ELSE 1 END, r.领用部门代号, p.入库单编号"),
                     binds);
}

QString whenText(const QDateTime &t)
{
    // Minute precision, as used in the messages shown to the cashier.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

// Only a hold with an export document number is read. If no collection date is stored, both dates
// fall back to the day the hold occurred. The other fields, and stored = true, are filled only
// when an export row exists and its sent lines and months are both non-empty; otherwise only the
// two dates come back.
std::optional<ExportSent> ExportSentOf(qint64 mark)
{
    const auto h = db::first(QStringLiteral("SELECT h.发生时间, h.收款日期, x.事项ID, x.开票日期, x.付款人, x.税号, x.地址, x.账号, x.备注, "
                                            "x.开票人, x.收款人, x.导入文件 FROM 待核实事项 h LEFT JOIN 待核实事项导出 x ON x.事项ID = h.ID "
                                            "WHERE h.ID = ? AND COALESCE(h.导出单据号, '') <> ''"),
                             {mark});
    if (!h)
        return std::nullopt;
    ExportSent out;
    const QDate went = h->dateTime(QStringLiteral("发生时间")).date();
    out.收款日期 = h->isNull(QStringLiteral("收款日期")) ? went : h->date(QStringLiteral("收款日期"));
    out.开票日期 = went;
    if (h->isNull(QStringLiteral("事项ID")))
        return out;
    const SentLines sent = SentLinesOf(mark);
    if (sent.lines.isEmpty() || sent.months.isEmpty())
        return out;
    out.stored = true;
    if (!h->isNull(QStringLiteral("开票日期")))
        out.开票日期 = h->date(QStringLiteral("开票日期"));
    out.付款人 = h->text(QStringLiteral("付款人"));
    out.税号 = h->text(QStringLiteral("税号"));
    out.地址 = h->text(QStringLiteral("地址"));
    out.账号 = h->text(QStringLiteral("账号"));
    out.备注 = h->text(QStringLiteral("备注"));
    out.开票人 = h->text(QStringLiteral("开票人"));
    out.收款人 = h->text(QStringLiteral("收款人"));
    out.importFile = h->text(QStringLiteral("导入文件"));
    out.lines = sent.lines;
    out.months = sent.months;
    return out;
}

// Returns empty when the collection date is invalid or its period is still open. Otherwise it
// returns a refusal naming the document, the date and, when known, the date the period is closed
// through.
QString ExportPeriodRefusal(const QString &document, const ExportSent &sent, const QString &department)
{
    if (!sent.收款日期.isValid() || !IsPeriodClosed(department, sent.收款日期))
        return {};
    const QDate through = PeriodClosedThrough(department, sent.收款日期);
    return QStringLiteral("所选月份已导出增值税发票（单据号 %1），它的收款日期是 %2（导出时的收款日期），该期间已封帐%3，"
                          "不能按这次导出记录收款。\n请财务人员解除这个期间的封帐后，再按这次导出记录收款。")
        .arg(document, sent.收款日期.toString(QStringLiteral("yyyy-MM-dd")),
             through.isValid() ? QStringLiteral("（封帐至 %1）").arg(through.toString(QStringLiteral("yyyy-MM-dd"))) : QString());
}

bool ExportAnswerUnread(const Hold &h)
{
    // Matches an export hold whose answer was never written back, either as a bill number or as a
    // stored result; only such holds are read from files.
    return h.类型 == hold::printedBill() && !h.导出单据号.isEmpty() && h.票据编号.isEmpty() && h.回写结果.isEmpty();
}

// Checks in this order: settings, then the result file, then the waiting import file; the first
// that applies decides the state, and NoAnswer is the fallback.
ExportFiles ReadExportFiles(const Hold &mark)
{
    ExportFiles out;
    const ExportOffice office = officeOf(mark.DJ_ID);
    // A missing office name, unreadable settings or an empty write-back directory all give
    // NoSettings, with the cfg path attached when the name is known.
    const std::optional<VatInterfaceDirs> dirs = office.name.isEmpty() ? std::nullopt : ReadVatInterfaceDirs(office.name);
    if (!dirs || dirs->writeBackDir.trimmed().isEmpty()) {
        out.state = ExportFiles::State::NoSettings;
        out.path = office.name.isEmpty() ? QString() : VatCfgPath(office.name);
        return out;
    }
    // For example, document X123 is looked for as X123_开票结果.txt in the write-back directory.
    const QString result = QDir(dirs->writeBackDir).filePath(mark.导出单据号 + QStringLiteral("_开票结果.txt"));
    // Neither file is ever the database (a folder's file of that name).
    if (db::isDatabaseFile(result)) {
        out.state = ExportFiles::State::NoSettings;
        out.path = result;
        return out;
    }
    // Only a non-empty result file counts: its first line decides Issued, Refused or Unreadable,
    // and the number is trimmed. An empty or absent file falls through to the import-file check.
    if (QFileInfo(result).size() > 0) {
        QFile f(result);
        out.path = result;
        if (!f.open(QIODevice::ReadOnly)) {
            out.state = ExportFiles::State::Unreadable;
            return out;
        }
        const VatResult r = ParseResultFile(f.readLine());
        out.state = r.status == VatResult::Issued      ? ExportFiles::State::Issued
                    : r.status == VatResult::NotIssued ? ExportFiles::State::Refused
                                                       : ExportFiles::State::Unreadable;
        out.number = r.number.trimmed();
        return out;
    }
    const QString waiting = dirs->exportDir.trimmed().isEmpty()
                                ? QString()
                                : QDir(dirs->exportDir).filePath(mark.导出单据号 + QStringLiteral(".XML"));
    if (!waiting.isEmpty() && !db::isDatabaseFile(waiting) && QFile::exists(waiting)) {
        out.state = ExportFiles::State::Waiting;
        out.path = waiting;
        return out;
    }
    out.state = ExportFiles::State::NoAnswer;
    return out;
}

QString ExportAnswerStored::message(const QString &document) const
{
    // Stored gives empty text, as does Settled when no settled record came with it.
    if (outcome == Outcome::Settled && settled)
        return QStringLiteral("单据号 %1：").arg(document) + settled->message();
    if (outcome == Outcome::OnItsWay)
        return QStringLiteral("单据号 %1 的%2，%3")
            .arg(document, waiting,
                 advice.isEmpty() ? QStringLiteral("在导出它的工作站收到开票结果之前，这里不能处理它，请稍后再试") : advice);
    if (outcome == Outcome::ReadElsewhere)
        return QStringLiteral("单据号 %1 的开票结果已由 %2 于 %3 读取（%4），正在其他工作站处理，这里不再记录")
            .arg(document, by, whenText(at),
                 result == export_result::issued() ? QStringLiteral("已开出发票 %1").arg(answered) : result);
    return {};
}

// billId receives 0 when no free bill is found; the returned batch number is then empty.
QString LocateFreeNumber(const QString &department, const QString &number, qint64 own, qint64 *billId)
{
    const auto bill = freeNumberOf(department, number, own);
    if (billId)
        *billId = bill ? bill->toInt(QStringLiteral("ID")) : 0;
    return bill ? bill->text(QStringLiteral("入库单编号")) : QString();
}

QString LocateExportNumber(qint64 mark, const QString &number)
{
    // An unknown hold gives empty. Otherwise the hold's registration supplies the department, and
    // the hold itself is not counted as keeping the number.
    const auto h = db::first(QStringLiteral("SELECT DJ_ID FROM 待核实事项 WHERE ID = ?"), {mark});
    if (!h)
        return {};
    const auto bill = freeNumberOf(officeOf(h->toInt(QStringLiteral("DJ_ID"))).department, number, mark);
    return bill ? bill->text(QStringLiteral("入库单编号")) : QString();
}

// All of this runs in one transaction. Outcomes are checked in order: already settled, read
// elsewhere, on its way (cashier only), and otherwise stored. Every early return commits just to
// release the lock, without writing anything.
ExportAnswerStored StoreExportAnswer(qint64 mark, const QString &result, const QString &number, const QString &by,
                                     const QDateTime &when, bool byCashier)
{
    ExportAnswerStored out;
    const QString n = number.trimmed();
    db::Transaction t;
    // The hold first, locked: of two desks reading the same answer, one
    // stores it, the other is told.
    const auto h = db::firstLocking(lockwait::kHold, QStringLiteral("SELECT ID, DJ_ID, 明细, 导出单据号, 核实时间, 回写结果, 回写号码, 回写人, 回写时间, "
                                                                     "类型, 发生时间, 经办人, ") +
                                                          WaitColumns(QString()) + QStringLiteral(" FROM 待核实事项 WHERE ID = ? AND 类型 = ?") +
                                                          db::dialect::forUpdate(),
                                                      {mark, hold::printedBill()});
    // Missing, not a printed-bill hold, or already settled: the recorded outcome is reported, or,
    // when none is found, a settled record built from the hold's ID.
    if (!h || !h->isNull(QStringLiteral("核实时间"))) {
        t.commit();
        out.outcome = ExportAnswerStored::Outcome::Settled;
        out.settled = PrintedBillOutcome(mark);
        if (!out.settled)
            out.settled = PrintedBillSettled(mark, QStringLiteral("（编号 %1）").arg(mark), {}, {}, {});
        return out;
    }
    // A result already written back means another desk read it first; its reader, time, result and
    // number are returned, and nothing is overwritten.
    if (!h->isNull(QStringLiteral("回写结果"))) {
        t.commit();
        out.outcome = ExportAnswerStored::Outcome::ReadElsewhere;
        out.by = h->text(QStringLiteral("回写人"));
        out.at = h->dateTime(QStringLiteral("回写时间"));
        out.result = h->text(QStringLiteral("回写结果"));
        out.answered = h->text(QStringLiteral("回写号码"));
        return out;
    }
    // What a cashier reads in the invoicing program while the desk that
    // exported the document still waits for it is no answer: that program
    // may print it the next moment.
    if (byCashier && h->toInt(QStringLiteral("在途")) != 0) {
        t.commit();
        Hold w;
        w.ID = mark;
        w.类型 = h->text(QStringLiteral("类型"));
        w.导出单据号 = h->text(QStringLiteral("导出单据号"));
        w.明细 = h->text(QStringLiteral("明细"));
        w.发生时间 = h->dateTime(QStringLiteral("发生时间"));
        w.经办人 = h->text(QStringLiteral("经办人"));
        ReadWait(w, *h);
        out.outcome = ExportAnswerStored::Outcome::OnItsWay;
        out.waiting = OnItsWayText(w);
        out.advice = OnItsWayAdvice(w, {});
        return out;
    }
    const QString document = h->text(QStringLiteral("导出单据号"));
    // The write-back columns are set before anything else in the transaction, so a desk that
    // arrives later finds 回写结果 filled and is told ReadElsewhere.
    db::exec(QStringLiteral("UPDATE 待核实事项 SET 回写结果 = ?, 回写号码 = ?, 回写人 = ?, 回写时间 = ? WHERE ID = ?"),
             {result, db::textOrNull(n), by, db::dateTimeValue(when), mark});
    // out is left as Stored with an empty number, which ReadKeptExportAnswers reports as not
    // issued.
    if (result == export_result::notIssued()) {
        // Nothing was printed: settled, its months free again.
        SettlePrintedBills({mark}, by, ExportNotIssuedAnswer(), when);
        t.commit();
        return out;
    }
    out.number = n;
    // The number is looked up among the free bills of the office's department, with this hold
    // excluded; a filled batch tells the caller it was found.
    const auto bill = freeNumberOf(officeOf(h->toInt(QStringLiteral("DJ_ID"))).department, n, mark);
    if (bill) {
        out.batch = bill->text(QStringLiteral("入库单编号"));
        UpdatePrintedBill(mark, out.batch, n, QStringLiteral("增值税发票已开出（单据号 %1），还没有登记到收款中").arg(document));
    } else {
        UpdatePrintedBill(mark, QString(), QString(),
                          QStringLiteral("增值税发票已开出（单据号 %1），开票软件回写的号码 %2 没有定位到空白票据，还没有登记到收款中")
                              .arg(document, n),
                          QStringLiteral("单据号 %1（开票软件回写号码 %2，未能定位）").arg(document, n));
    }
    t.commit();
    return out;
}

// Returns true when every unread export over the months has been stored or told. It returns false,
// which stops the collection, when the cashier cancels, gives no number or declines, when the
// answer was taken up elsewhere, or when the export is still on its way.
bool ReadKeptExportAnswers(const QList<qint64> &months, qint64 except, QWidget *parent)
{
    for (const Hold &h : PrintedBillsOver(months)) {
        // Skips the hold `except` and any hold that is not an unread export.
        if (h.ID == except || !ExportAnswerUnread(h))
            continue;
        const QString document = h.导出单据号;
        const ExportFiles files = ReadExportFiles(h);
        // False when the answer was not stored here: read at another desk
        // meanwhile (which goes on with it) or settled there. The cashier is
        // told what stands now, read again, and nothing more is asked here:
        // what that desk records is never offered here at the same time.
        const auto told = [&](const ExportAnswerStored &s) {
            if (s.outcome == ExportAnswerStored::Outcome::ReadElsewhere ||
                s.outcome == ExportAnswerStored::Outcome::Settled) {
                const std::optional<PrintedBillSettled> now = PrintedBillOutcome(h.ID);
                const QString stands = now ? QStringLiteral("单据号 %1：").arg(document) + now->message() : s.message(document);
                msg::show(stands + QStringLiteral("。\n这次不收款，也不打印、开具票据，请稍后重新选择"), msg::Icon::Information,
                          msg::Buttons::Ok, {}, parent);
                return false;
            }
            if (s.outcome != ExportAnswerStored::Outcome::Stored) {
                msg::show(s.message(document), msg::Icon::Information, msg::Buttons::Ok, {}, parent);
                return true;
            }
            if (s.number.isEmpty())
                msg::show(QStringLiteral("单据号 %1 的增值税发票没有开出，这次导出已结束，所选月份不再由它保留。").arg(document),
                          msg::Icon::Information, msg::Buttons::Ok, {}, parent);
            else if (!s.batch.isEmpty())
                msg::show(QStringLiteral("开票软件已为单据号 %1 开出增值税发票 %2（入库单 %3），收款没有记录。下面按这张发票询问。")
                              .arg(document, s.number, s.batch),
                          msg::Icon::Information, msg::Buttons::Ok, {}, parent);
            else
                msg::show(QStringLiteral("开票软件已为单据号 %1 开出增值税发票 %2，但这个号码不是所领用票据中的空白号码"
                                         "（已开出、已作废、已保留为其他已打印票据，或不在票据中），没有登记为这张发票的号码。"
                                         "请告知票据管理员核对。")
                              .arg(document, s.number),
                          msg::Icon::Warning, msg::Buttons::Ok, {}, parent);
            return true;
        };
        if (files.state == ExportFiles::State::Issued) {
            // An answer read from the file is stored without passing byCashier as true, unlike the
            // cashier's answers further down.
            if (!told(StoreExportAnswer(h.ID, export_result::issued(), files.number, gUserName, clock_::now())))
                return false;
            continue;
        }
        if (files.state == ExportFiles::State::Refused) {
            if (!told(StoreExportAnswer(h.ID, export_result::notIssued(), QString(), gUserName, clock_::now())))
                return false;
            continue;
        }
        // No answer yet, and the desk that exported it still waits for one:
        // what the invoicing program shows now may change the next moment
        // (it may be printing it), so nothing is asked, deleted or settled
        // here until that desk has its answer or its wait is over.
        if (h.onItsWay) {
            ExportAnswerStored s;
            s.outcome = ExportAnswerStored::Outcome::OnItsWay;
            s.waiting = OnItsWayText(h);
            s.advice = OnItsWayAdvice(h, {});
            msg::show(QStringLiteral("所选月份已导出增值税发票，收款没有记录。\n") + s.message(document), msg::Icon::Information,
                      msg::Buttons::Ok, {}, parent);
            return false;
        }
        // No answer can be read: the invoicing program itself shows whether
        // the document was issued, and the cashier tells it.
        const QString file = QDir::toNativeSeparators(files.path);
        QString why;
        // Only the Unreadable and Waiting texts name the file; for NoSettings and NoAnswer the
        // path may be empty, or may be the cfg path.
        switch (files.state) {
        case ExportFiles::State::Unreadable:
            why = QStringLiteral("开票结果文件“%1”无法识别").arg(file);
            break;
        case ExportFiles::State::Waiting:
            why = QStringLiteral("导入文件“%1”还在导出目录中，开票软件还没有回写开票结果").arg(file);
            break;
        case ExportFiles::State::NoSettings:
            why = QStringLiteral("没有找到开票软件的接口文件目录，无法读取开票结果");
            break;
        default:
            why = QStringLiteral("开票软件没有回写开票结果");
            break;
        }
        const msg::Answer a = msg::askOrCancel(
            QStringLiteral("所选月份已导出增值税发票（单据号 %1，%2 于 %3 导出），收款没有记录，还不知道开票软件是否开出了这张发票：%4。\n"
                           "请在开票软件中查看单据号 %1：\n"
                           "已开出：输入开出的发票号码，然后按那张发票询问\n"
                           "没有开出：记为没有开出，所选月份不再由它保留（请确认开票软件不会再开出它）\n"
                           "取消：这次不收款，也不打印、开具票据")
                .arg(document, h.经办人, whenText(h.发生时间), why),
            QStringLiteral("已开出，输入号码"), QStringLiteral("没有开出"), QStringLiteral("取消"), msg::Icon::Question, {}, parent);
        // Cancel stops the whole collection without storing anything.
        if (a == msg::Cancel)
            return false;
        if (a == msg::No) {
            // An import file still waiting is taken out first: the invoicing
            // program never prints it then.
            if (files.state == ExportFiles::State::Waiting && QFile::exists(files.path) && !QFile::remove(files.path)) {
                msg::show(QStringLiteral("导入文件“%1”无法删除，开票软件仍可能开出这张发票，没有记为没有开出。请先删除它。").arg(file),
                          msg::Icon::Warning, msg::Buttons::Ok, {}, parent);
                return false;
            }
            const ExportAnswerStored s =
                StoreExportAnswer(h.ID, export_result::notIssued(), QString(), gUserName, clock_::now(), true);
            // OnItsWay is reported, and told returns true for it, but here it still stops: the
            // exporting desk may yet receive an answer.
            if (!told(s) || s.outcome == ExportAnswerStored::Outcome::OnItsWay)
                return false;
            continue;
        }
        const std::optional<QString> typed =
            msg::input(QStringLiteral("请输入开票软件为单据号 %1 开出的发票号码：").arg(document), {}, {}, parent);
        const QString number = typed ? typed->trimmed() : QString();
        // An empty or cancelled entry stops without storing anything.
        if (number.isEmpty())
            return false;
        // A number that is not a free bill is stored only after the cashier confirms it;
        // StoreExportAnswer then records it without a batch and the cashier is warned.
        if (LocateExportNumber(h.ID, number).isEmpty() &&
            msg::askDefaultNo(QStringLiteral("发票号码 %1 不是所领用票据中的空白号码（已开出、已作废、已保留为其他已打印票据，或不在票据中）。"
                                             "请核对开票软件中的号码。\n是否仍要记为开票软件为单据号 %2 开出的号码？")
                                  .arg(number, document),
                              msg::Icon::Question, {}, parent) != msg::Yes)
            return false;
        const ExportAnswerStored s = StoreExportAnswer(h.ID, export_result::issued(), number, gUserName, clock_::now(), true);
        if (!told(s) || s.outcome == ExportAnswerStored::Outcome::OnItsWay)
            return false;
    }
    // Every kept export over the months has been answered or skipped, so the collection may go on.
    return true;
}

} // namespace collection
