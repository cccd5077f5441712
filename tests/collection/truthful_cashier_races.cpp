// The truthful cashier: the other desk acts between a desk's checks and its
// statement. The front desk reads the months, asks its questions, and only
// then writes (a scan attempt stored, a collection written back); what the
// other desk did while a question was open must be seen by the write
// itself. Two moments, each forced at the question where it happens:
//
// - A scan's box is open; meanwhile the other desk issues a bill in advance
//   over the same months, so that the scan, as its code is read, asks
//   whether to go on over that bill. While that question is open the other
//   desk scans the same months and the customer pays. The first desk's scan
//   must then be refused as it is stored: the customer is never charged
//   twice for the same months.
// - A collection by hand (no bill, or a bill recorded without printing)
//   asks its question; while it is open the other desk sends a scan or an
//   e-invoice request over the same months whose service never answers (it
//   may have charged or issued). The collection must then be refused: the
//   months are held by a request of unknown outcome.
//
// - An e-invoice request has passed every check of the window (the last
//   one reads the ledger after the questions about bills out); before its
//   statement stores it, the other desk scans the same months and the
//   customer pays, the payment left to be confirmed. The request must be
//   refused as it is stored: nothing is issued for months the customer has
//   just paid. No question of the window lies between that last check and
//   the statement, so the other desk acts at the program's hook before an
//   attempt is stored (at a question, the last check would refuse it
//   first, and the statement's own check would go untried).
//
// Each is drawn now and then from a stream of its own, so that a run that
// never meets one takes the steps it took before.
#include "truthful_cashier.h"

#include "collection/collection_holds.h"
#include "collection/frm停车费收费.h"
#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/message_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>

namespace model {

namespace {

QString monthList(const QList<qint64> &months)
{
    QStringList out;
    for (qint64 m : months)
        out << QString::number(m);
    return out.join(u',');
}

// How many of `months` are collected.
int collectedOf(const QList<qint64> &months)
{
    if (months.isEmpty())
        return 0;
    QStringList marks;
    QVariantList values;
    for (qint64 m : months) {
        marks << QStringLiteral("?");
        values << m;
    }
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL AND ZJ_ID IN (") + marks.join(u',') + u')',
                      values)
        .toInt();
}

// Open requests (scan or e-invoice) of a payer.
int openRequestsOf(qint64 registration)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = ? AND 核实时间 IS NULL AND 类型 IN (?, ?)"),
                      {registration, ledger::scanPayHold(), ledger::eInvoiceHold()})
        .toInt();
}

// One step in this many is an e-invoice raced between its checks and its
// statement.
constexpr unsigned kEInvoiceRaceEvery = 30;

const QStringList &raceWallets()
{
    static const QStringList wallets{QStringLiteral("微信支付"), QStringLiteral("支付宝")};
    return wallets;
}

} // namespace

void CashierModel::racesSetUp()
{
    // Its seed keeps the fixed seeds' runs as they were: none of them meets
    // the step within its length (30 steps; 15 for those whose close of the
    // period meets a write at the same instant).
    m_racesRng.seed(m_o.seed * 104729 + 165);
    // Likewise: none of the fixed seeds run in every test run (and none of
    // the liar's, 1 to 12 for 15 steps) meets the e-invoice race within its
    // length; seeds 45 and 74 meet it at their first step.
    m_eInvoiceRaceRng.seed(m_o.seed * (7919ULL * 7927ULL) + 37285);
}

bool CashierModel::eInvoiceRacePreempts(Desk &d)
{
    // One draw on every step of a desk at work, before any other stream's:
    // whether a step is this one depends on the seed and the step's number
    // alone.
    if (m_eInvoiceRaceRng() % kEInvoiceRaceEvery != 0)
        return false;
    std::swap(m_rng, m_eInvoiceRaceRng);
    eInvoiceBetweenChecksAndStatement(d);
    std::swap(m_rng, m_eInvoiceRaceRng);
    return true;
}

bool CashierModel::racesPreempt(Desk &d)
{
    // About one step in 20.
    if (m_racesRng() % 20 != 0)
        return false;
    std::swap(m_rng, m_racesRng);
    if (rnd(2) == 0)
        scanBetweenChecksAndStatement(d);
    else
        unknownOutcomeBetweenChecksAndStatement(d);
    m_race.reset();
    std::swap(m_rng, m_racesRng);
    return true;
}

// Desk `d` has payer `payer` open with months ticked and its collection panel
// open: the months ticked, else empty.
QList<qint64> CashierModel::raceOpens(Desk &d, qint64 payer)
{
    frm停车费收费 *w = d.window;
    if (shownPayer(d) != payer)
        openPayer(d, payer);
    if (shownPayer(d) != payer)
        return {};
    if (w->state().selectedIds().isEmpty())
        prepaidHere(d, 1 + rnd(3));
    if (w->state().selectedIds().isEmpty() || !startCollecting(d))
        return {};
    return w->state().selectedIds();
}

// The other desk turns to `payer` and ticks `months` (and any month before
// them): true when its collection panel is open.
bool CashierModel::raceOtherTicks(Desk &b, qint64 payer, const QList<qint64> &months)
{
    if (shownPayer(b) != payer)
        openPayer(b, payer);
    if (shownPayer(b) != payer)
        return false;
    tickPayerMonths(b, QSet<qint64>(months.begin(), months.end()), 0);
    if (b.window->state().selectedIds().isEmpty()) {
        note(QStringLiteral("    (desk %1 could not tick the months)").arg(b.name));
        return false;
    }
    if (startCollecting(b))
        return true;
    note(QStringLiteral("    (desk %1's collection panel did not open)").arg(b.name));
    return false;
}

void CashierModel::scanBetweenChecksAndStatement(Desk &d)
{
    DeskScope s(*this, d);
    frm停车费收费 *w = d.window;
    const qint64 payer = pickPayer(true);
    if (payer == 0)
        return;
    note(QStringLiteral("#%1 desk %2: scans payer %3 while the other desk bills the months in advance and scans them too")
             .arg(m_step)
             .arg(d.name)
             .arg(payer));
    const QList<qint64> months = raceOpens(d, payer);
    if (months.isEmpty())
        return;
    // A bill in advance takes no way of payment: the panel is set for a
    // collection before the wallet is chosen.
    press(w, QStringLiteral("Option2(1)"));
    choose(w, QStringLiteral("Combo4"), QStringLiteral("FP01 "));
    press(w, QStringLiteral("Option2(1)"));
    setChecked(w, QStringLiteral("Check2"), false);
    setChecked(w, QStringLiteral("Check6"), false);
    choose(w, QStringLiteral("Combo3"), raceWallets().at(rnd(2)));
    if (!press(w, QStringLiteral("Command16")) || !w->findChild<QFrame *>(QStringLiteral("Picture2"))->isVisible()) {
        press(w, QStringLiteral("Command8"));
        return;
    }
    ++m_lifeCounts[QStringLiteral("scans raced between checks and statement")];
    // The customer opens the payment code; meanwhile the other desk issues a
    // bill in advance over the months.
    const auto savedMeant = m_meant;
    asOtherDesk([&](Desk &b) {
        DeskScope sb(*this, b);
        note(QStringLiteral("#%1 desk %2: bills months %3 of payer %4 in advance").arg(m_step).arg(b.name, monthList(months)).arg(payer));
        if (!raceOtherTicks(b, payer, months))
            return;
        choose(b.window, QStringLiteral("Combo3"), QStringLiteral("现金"));
        confirmAs(b, Kind::Advance, true);
    });
    m_meant = savedMeant;
    // The scan, as its code is read, asks about the bill; the other desk
    // scans the same months while that question is open.
    Race race;
    race.desk = d.name;
    race.payer = payer;
    race.months = months;
    race.scan = true;
    m_race = race;
    const QString code = QStringLiteral("28%1%2").arg(m_o.seed % 1000, 3, 10, QChar(u'0')).arg(++m_serial, 10, 10, QChar(u'0'));
    note(QStringLiteral("    scans code %1: the service takes the money, answers at once").arg(code));
    auto *box = w->findChild<QLineEdit *>(QStringLiteral("Text3(0)"));
    box->setText(code);
    m_scanSentOn.insert(code, m_now.date());
    m_meant = meantHere(d);
    sendWith(code, outside::Plan{}, [&] { Q_EMIT box->returnPressed(); });
    press(w, QStringLiteral("Command8"));
    if (!m_race->met) {
        note(QStringLiteral("    (the scan asked no question: the other desk did not scan meanwhile)"));
        return;
    }
    ++m_lifeCounts[QStringLiteral("scans met by another desk's scan at their question")];
    // Paid at the other desk meanwhile, the months may not be charged again.
    const outside::ScanAttempt *other = m_scan->attemptOfCode(m_race->otherCode);
    const outside::ScanAttempt *mine = m_scan->attemptOfCode(code);
    if (other && other->paid && mine && mine->paid)
        fail(QStringLiteral("desk %1's scan %2 charged payer %3 for months %4 that desk %5's scan %6 had been paid for while its "
                            "question was open: the customer paid twice")
                 .arg(d.name, code)
                 .arg(payer)
                 .arg(monthList(months), m_race->otherDesk, m_race->otherCode));
}

void CashierModel::unknownOutcomeBetweenChecksAndStatement(Desk &d)
{
    DeskScope s(*this, d);
    frm停车费收费 *w = d.window;
    const qint64 payer = pickPayer(true);
    if (payer == 0)
        return;
    const Kind kind = rnd(2) == 0 ? Kind::NoBill : Kind::NoPrinting;
    note(QStringLiteral("#%1 desk %2: collects payer %3, %4, while the other desk sends a request over the months that is never answered")
             .arg(m_step)
             .arg(d.name)
             .arg(payer)
             .arg(QString::fromLatin1(kindName(kind))));
    const QList<qint64> months = raceOpens(d, payer);
    if (months.isEmpty())
        return;
    setChecked(w, QStringLiteral("Check2"), false);
    choose(w, QStringLiteral("Combo3"), QStringLiteral("现金"));
    ++m_lifeCounts[QStringLiteral("collections raced between checks and statement")];
    Race race;
    race.desk = d.name;
    race.payer = payer;
    race.months = months;
    m_race = race;
    const int before = collectedOf(months);
    confirmAs(d, kind, false);
    press(w, QStringLiteral("Command8"));
    if (!m_race->met || !m_race->otherStored) {
        note(QStringLiteral("    (no request of the other desk was stored over the months at the question)"));
        return;
    }
    ++m_lifeCounts[QStringLiteral("collections met by a request of unknown outcome at their question")];
    if (collectedOf(months) != before)
        fail(QStringLiteral("desk %1 collected months %2 of payer %3 that desk %4's %5 request, of unknown outcome, held since "
                            "its question was open")
                 .arg(d.name, monthList(months))
                 .arg(payer)
                 .arg(m_race->otherDesk, m_race->scan ? QStringLiteral("scan") : QStringLiteral("e-invoice")));
}

void CashierModel::eInvoiceBetweenChecksAndStatement(Desk &d)
{
    DeskScope s(*this, d);
    frm停车费收费 *w = d.window;
    const qint64 payer = pickPayer(true);
    if (payer == 0)
        return;
    note(QStringLiteral("#%1 desk %2: asks for an e-invoice over payer %3's months; after its checks, before its statement, the "
                        "other desk scans them and the customer pays")
             .arg(m_step)
             .arg(d.name)
             .arg(payer));
    const QList<qint64> months = raceOpens(d, payer);
    if (months.isEmpty())
        return;
    setChecked(w, QStringLiteral("Check2"), false);
    choose(w, QStringLiteral("Combo3"), QStringLiteral("现金"));
    ++m_lifeCounts[QStringLiteral("e-invoices raced between checks and statement")];
    Race race;
    race.desk = d.name;
    race.payer = payer;
    race.months = months;
    race.scan = true;
    m_eInvoiceRace = race;
    const auto disarm = qScopeGuard([this] {
        collection::SetBeforeAttempt({});
        m_eInvoiceRace.reset();
    });
    collection::SetBeforeAttempt([this] { eInvoiceRaceActs(); });
    // The service issues it at once if it is sent at all.
    const QString remark = QStringLiteral("模型%1-%2").arg(m_o.seed).arg(m_serial + 1);
    m_forcedPlan = outside::Plan{};
    confirmAs(d, Kind::EInvoice, false);
    m_forcedPlan.reset();
    press(w, QStringLiteral("Command8"));
    if (!m_eInvoiceRace->met || m_eInvoiceRace->otherCode.isEmpty()) {
        note(QStringLiteral("    (the other desk did not scan before the request's statement)"));
        return;
    }
    ++m_lifeCounts[QStringLiteral("e-invoices met by another desk's scan before their statement")];
    // Paid at the other desk meanwhile, the months get no invoice here.
    const outside::ScanAttempt *other = m_scan->attemptOfCode(m_eInvoiceRace->otherCode);
    const auto &requests = m_einvoice->requests();
    const bool issued = std::any_of(requests.cbegin(), requests.cend(),
                                    [&](const outside::EInvoiceRequestRecord &r) { return r.remark == remark && r.issued; });
    if (other && other->paid && issued)
        fail(QStringLiteral("desk %1's e-invoice %2 was issued for months %3 of payer %4 that desk %5's scan %6 had been paid for "
                            "after the request's checks: a second bill for months the customer paid")
                 .arg(d.name, remark, monthList(months))
                 .arg(payer)
                 .arg(m_eInvoiceRace->otherDesk, m_eInvoiceRace->otherCode));
}

void CashierModel::eInvoiceRaceActs()
{
    Desk *d = current();
    // Once, for the request of the desk whose step it is (not for the other
    // desk's own scan, stored meanwhile).
    if (!m_eInvoiceRace || m_eInvoiceRace->met || !d || d->name != m_eInvoiceRace->desk)
        return;
    m_eInvoiceRace->met = true;
    note(QStringLiteral("    [%1] the e-invoice request's checks passed; before its statement the other desk acts").arg(d->name));
    const auto savedMeant = m_meant;
    asOtherDesk([&](Desk &b) {
        DeskScope sb(*this, b);
        m_eInvoiceRace->otherDesk = b.name;
        const qint64 payer = m_eInvoiceRace->payer;
        const QList<qint64> months = m_eInvoiceRace->months;
        note(QStringLiteral("#%1 desk %2: scans months %3 of payer %4; the customer pays").arg(m_step).arg(b.name, monthList(months)).arg(payer));
        if (!raceOtherTicks(b, payer, months))
            return;
        setChecked(b.window, QStringLiteral("Check2"), false);
        setChecked(b.window, QStringLiteral("Check6"), false);
        choose(b.window, QStringLiteral("Combo3"), raceWallets().at(rnd(2)));
        const int serial = m_serial + 1;
        m_forcedPlan = outside::Plan{};
        confirmAs(b, Kind::Scan, true);
        m_forcedPlan.reset();
        if (m_serial == serial)
            m_eInvoiceRace->otherCode = QStringLiteral("28%1%2").arg(m_o.seed % 1000, 3, 10, QChar(u'0')).arg(serial, 10, 10, QChar(u'0'));
        else
            note(QStringLiteral("    (desk %1's scan box did not open)").arg(b.name));
        press(b.window, QStringLiteral("Command8"));
    });
    m_meant = savedMeant;
}

std::optional<msg::Answer> CashierModel::racesAnswer(const msg::Shown &box)
{
    Desk *d = current();
    if (!m_race || !d)
        return std::nullopt;
    const QString t = box.text;
    const bool scanQuestion = t.startsWith(QStringLiteral("所选月份已有")) && t.contains(QStringLiteral("是否继续扫码收款？"));
    // The other desk's own question about the bill, as it scans: it goes on.
    if (m_race->met || d->name != m_race->desk) {
        if (m_race->scan && scanQuestion) {
            note(QStringLiteral("    [%1] ? %2 -> 是 (goes on)").arg(d->name, t.section(u'\n', 0, 0)));
            return msg::Yes;
        }
        return std::nullopt;
    }
    if (m_race->scan ? !scanQuestion : !(t.startsWith(QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？")) ||
                                          t.startsWith(QStringLiteral("确定无需打印发票？"))))
        return std::nullopt;
    m_race->met = true;
    note(QStringLiteral("    [%1] ? %2 (open while the other desk acts)").arg(d->name, t.section(u'\n', 0, 0)));
    const auto savedMeant = m_meant;
    const QString deskAtWork = d->name;
    asOtherDesk([&](Desk &b) {
        DeskScope sb(*this, b);
        m_race->otherDesk = b.name;
        const qint64 payer = m_race->payer;
        const QList<qint64> months = m_race->months;
        if (m_race->scan) {
            note(QStringLiteral("#%1 desk %2: scans months %3 of payer %4; the customer pays").arg(m_step).arg(b.name, monthList(months)).arg(payer));
            if (!raceOtherTicks(b, payer, months))
                return;
            setChecked(b.window, QStringLiteral("Check2"), false);
            setChecked(b.window, QStringLiteral("Check6"), false);
            choose(b.window, QStringLiteral("Combo3"), raceWallets().at(rnd(2)));
            const int serial = m_serial + 1;
            m_forcedPlan = outside::Plan{};
            confirmAs(b, Kind::Scan, true);
            m_forcedPlan.reset();
            if (m_serial == serial)
                m_race->otherCode = QStringLiteral("28%1%2").arg(m_o.seed % 1000, 3, 10, QChar(u'0')).arg(serial, 10, 10, QChar(u'0'));
            else
                note(QStringLiteral("    (desk %1's scan box did not open)").arg(b.name));
            press(b.window, QStringLiteral("Command8"));
            return;
        }
        // A scan or an e-invoice whose service never answers (having acted
        // or not).
        const bool scan = rnd(2) == 0;
        m_race->scan = scan;
        outside::Plan plan;
        plan.acts = rnd(2) == 0;
        plan.delivery = outside::Delivery::Never;
        note(QStringLiteral("#%1 desk %2: sends a %3 request over months %4 of payer %5, never answered")
                 .arg(m_step)
                 .arg(b.name, scan ? QStringLiteral("scan") : QStringLiteral("e-invoice"), monthList(months))
                 .arg(payer));
        if (!raceOtherTicks(b, payer, months))
            return;
        setChecked(b.window, QStringLiteral("Check2"), false);
        setChecked(b.window, QStringLiteral("Check6"), false);
        choose(b.window, QStringLiteral("Combo3"), scan ? raceWallets().at(rnd(2)) : QStringLiteral("现金"));
        const int before = openRequestsOf(payer);
        m_forcedPlan = plan;
        confirmAs(b, scan ? Kind::Scan : Kind::EInvoice, true);
        m_forcedPlan.reset();
        m_race->otherStored = openRequestsOf(payer) > before;
        press(b.window, QStringLiteral("Command8"));
    });
    m_meant = savedMeant;
    note(QStringLiteral("    [%1] ? %2 -> 是 (the cashier means it)").arg(deskAtWork, t.section(u'\n', 0, 0)));
    return msg::Yes;
}

bool CashierModel::racesKnowsNotice(const QString &text) const
{
    // A scan refused as it is stored: its months were stamped, collected or
    // held at another desk since its checks.
    static const QRegularExpression refused(QStringLiteral("^扫码支付没有发出：.*，请重新选择$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // An e-invoice request refused as it is stored, alike.
    static const QRegularExpression eInvoiceRefused(QStringLiteral("^电子发票没有开具：.*，请重新选择$"),
                                                    QRegularExpression::DotMatchesEverythingOption);
    return refused.match(text).hasMatch() || eInvoiceRefused.match(text).hasMatch();
}

} // namespace model
