#pragma once
// The cashier's window: offices, the garage and payer tree, the payer's
// receivables with their ticks, the invoice panel with its lines, tax and
// totals, the bill stock, the payer search, and the collection steps. One
// window over one FeeCollectionState; its member functions live in files by
// concern (payers, receivables, invoice lines, bills, and the later steps),
// the logic in plain functions beside it.
#include "collection/barrier_relay_client.h"
#include "collection/collection_kind.h"
#include "collection/collection_recording.h"
#include "collection/fee_collection_state.h"
#include "collection/ledger_writeback.h"

#include <QList>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

class FlexGrid;
namespace collection {
struct UnconfirmedScanPayment;
struct AdvanceBill;
struct Hold;
struct StockBill;
struct BillOutAnswer;
struct FoundEInvoice;
} // namespace collection
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class frm停车费收费 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm停车费收费(QWidget *parent = nullptr);

    collection::FeeCollectionState &state() { return m_state; }
    const collection::FeeCollectionState &state() const { return m_state; }

    // ---- window and payers (frm停车费收费_payers.cpp)
    void Form_Load();
    void LoadOfficeList();
    void Combo9_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    // The payer of the registration node `node` (its entry in the list)
    // read and shown; TreeView1_NodeClick clears everything when it fails.
    void showPayer(QTreeWidgetItem *node, int entry);
    void LoadDepartmentStaff();
    void LoadPaymentMethods();
    void Command3_Click();
    void Command6_Click();
    void Command7_Click();
    void Image4_Click();
    void Combo1_Click();
    void Command1_Click();
    void Combo3_Click();
    void Command11_Click();
    // The tree node of a registration entry (null when none).
    QTreeWidgetItem *nodeOfEntry(int entry) const;
    // Highlights the node of the payer on screen (none when the tree, of
    // another office, does not hold it).
    void showPayerInTree();
    // The chosen office's garages and payers in the tree, read anew.
    void fillPayerTree();
    // A cancelled registration chosen: it is listed only while it has an open
    // matter, and shown for closing them only (nothing is collected): says
    // so, asks about each (OfferPayerMatters, OfferUnrecordedRefundsOf), and
    // takes it from the tree once none is left.
    void OfferMattersOfCancelled(QTreeWidgetItem *node);
    // After an open matter of the payer on screen was born here (an answer
    // that came late): the tree lists the payer again when it no longer did,
    // so that choosing it asks about the matter. For a cancelled
    // registration, what the cashier is told of where it is found, else empty.
    QString keepPayerListed();

    // ---- receivables (frm停车费收费_receivables.cpp)
    void 应收列表(qint64 登记ID, const QString &officeText, const QString &garageText, const QString &space);
    void MSFlexGrid1_Click();
    void Command2_Click();
    // Tick state of a grid row (1-based).
    collection::Tick tickOf(int row) const;

    // ---- invoice lines and tax (frm停车费收费_invoice.cpp)
    void LoadTaxItems();
    Money 查找当前税率(const QString &code);
    bool ToggleInvoiceLine(int row, bool add, int &lineRow);
    void 摘要处理(int lineRow);
    void 增值税计算(int lineRow);
    void Command22_Click();
    void Option2_Click(int index);
    // Rebuilds the lines from the selected receivables (bill type changes).
    void RebuildInvoiceLines();
    // Shows state().lines in MSFlexGrid3 and the totals in Text1(1) to Text1(3).
    void ShowInvoiceLines();
    // The ledger write-back statements of the selected receivables, from the
    // panel as it stands; shows the message when nothing may be recorded.
    collection::WriteBackResult 处理WYZJ数据();

    // ---- bill stock (frm停车费收费_bills.cpp)
    void 票据类型列表();
    void Combo4_Click();
    void Check6_Click();
    void Combo5_Click();
    void LoadBillBooks();
    void LoadBillNumbers();
    // The department whose bill stock the bill is taken from: the payer's
    // on screen (the office's while no payer is chosen).
    QString payerDepartment() const;
    // Another payer of another department: the books listed become its own.
    void ReloadBillBooksForPayer();
    // The bill types (a department's own custom formats) and the 开票人 and
    // 收款人 lists are those of the payer's department (the office's while
    // no payer is chosen): listed anew when it changes.
    void FollowPayerDepartment();
    QString 获取自定义编号();
    // The chosen bill type (null when none).
    const collection::BillTypeItem *chosenBillType() const;
    bool noBillRecordChosen() const;

    // ---- the kind of collection (frm停车费收费_kind.cpp)
    // The invoice panel's switches as they stand.
    collection::CollectionSwitches switches() const;
    // The kind they choose: its bill, whether money is received, its
    // method, or why no kind is defined.
    collection::KindChoice currentKind() const;
    // Each switch takes the enabled and checked state of the kind chosen:
    // run after every change of a switch, a payment or the payer. A switch
    // the kind ignores is unticked; one it refuses too, unless
    // `clearRefused` is false (the confirmation then refuses it).
    void followKind(bool clearRefused = true);
    // " 预开票据" ticked or unticked.
    void Check2_Click();
    // Ticks exactly the months the pending scan payment stamped, whatever
    // is ticked now.
    void tickScanMonths();

    // ---- the confirmation and paper bills (frm停车费收费_confirm.cpp)
    void Command12_Click();
    // Fills the VAT invoice dialog, shows it modally and records the bill it
    // returns; true when a printed bill was recorded.
    bool PrintPaperInvoice();
    // Records the bill of state().issuedBill with the panel's lines and the
    // ledger write-back; true when stored.
    bool 票据最终处理();

    // ---- e-invoice and white list (frm停车费收费_einvoice.cpp)
    // Issues and records an e-invoice; true when recorded.
    bool 电子发票处理();
    // The closing step's white list: offered when the garage has a barrier
    // interface.
    void 白名单处理();

    // ---- collection steps built on this window (frm停车费收费_later.cpp)
    void Command16_Click();
    void Command4_Click();
    void Option1_Click(int index);
    void Text4_Change();
    void Command9_Click();
    void Command10_Click();
    void Image5_Click();
    void Command8_Click();
    void Text3_Enter();
    void 停车场接口信息(const QString &garageId);
    QString 有效截止日期() const;
    // ... of the listed receivables `rows` (the same rule).
    QString 有效截止日期(const QList<collection::ReceivableRow> &rows) const;
    void 获取扫码支付接口设置();
    void 获取电子发票接口设置();

    // ---- prepaid periods, scan-to-pay, e-invoice, white list (frm停车费收费_online.cpp)
    void 预付选择(int months);
    void RequestScanPayment();
    // The e-invoice way of the confirmation: checks the collection, asks the
    // service, records bill, lines and ledger; true when recorded.
    bool RunEInvoice();
    // After a recorded collection: opens the white-list dialog filled in
    // when the payer's garage has a barrier interface; true when opened.
    bool OfferWhiteList();
    // Before leaving the payer or the window: true when there is no
    // scan-to-pay payment left unconfirmed, or the cashier leaves anyway.
    bool ConfirmLeavingPendingScan();
    // The office code of the payer on screen.
    QString payerOffice() const;
    // A scan-to-pay payment for the payer's months is taken and not yet
    // confirmed by a collection (the months and the amount are fixed).
    bool scanPaymentPending();
    // "已扫码收款 … 元（交易单号 …，商户订单号 …）"
    QString scanPaymentText() const;
    // Why a collection is refused for a closed period: for a scan payment
    // taken and not yet confirmed, the date it was sent with (the only date
    // it is confirmed on) and what to do; whether this desk's check found the
    // period closed, or the write found it closed at another workstation
    // meanwhile.
    QString periodClosedText();
    // The confirmation of a scan payment records what was paid: true when
    // the ticked months, the total and the method are those of the payment
    // (or no payment is pending); shows why not otherwise.
    bool confirmMatchesScanPayment();
    // The date a collection records (收款日期): for a scan payment taken and
    // not yet confirmed, the date it was sent with when known; otherwise
    // what "收款日期" shows.
    QDate collectionDate() const;
    // Before another request, another way of paying or invoicing: a request
    // whose outcome is not known is settled by the cashier first. True when
    // none is open or the cashier says it did not go through.
    bool SettleUnknownOutcome();
    // Another scan may start: no payment taken is waiting for its
    // confirmation (says so otherwise) and no outcome is left unknown.
    bool MayScanAgain();
    // Bills issued in advance or kept as printed over `months`: asked about
    // (否 by default) before a scan charges the customer, unless each was
    // asked about already for this scan. True when the scan may go on.
    bool askAboutBillsBeforeScan(const QList<qint64> &months);
    // Ticked months carry a scan payment taken earlier and never confirmed
    // (the cashier left the payer): offers to confirm that payment, with
    // exactly its months ticked. True when it is now the pending payment.
    bool ResumeScanPayment(const QString &交易单号, const QString &商户订单号);
    // Takes up a scan payment recorded and not confirmed: ticks exactly its
    // months, chooses its channel, and lets "收款确定及发票处理" confirm it.
    bool takeUpScanPayment(const collection::UnconfirmedScanPayment &p);
    // A scan of unknown outcome the cashier found paid (on the payment
    // platform or the merchant's statement): after a question (否 by
    // default), its order numbers and amount are taken in a dialog and
    // recorded as a confirmed scan of the stored attempt's months, and the
    // payment is taken up for confirmation. True when recorded.
    bool RecordFoundScanPayment(const collection::Hold &h);
    // An e-invoice of unknown outcome that the cashier found issued on the
    // e-invoice platform: asked first (否 by default), its code and number
    // and the payment method are taken in a dialog and recorded as the
    // e-invoice of the stored request's months, which are collected under
    // it; the payer is listed anew. True when recorded.
    bool RecordFoundEInvoice(const collection::Hold &h);
    // A request whose outside party's answer is stored on it (issued, paid)
    // and whose recording failed: asked first (否 by default), it is
    // recorded with exactly that answer, as one found so; refused for good,
    // an e-invoice is offered to be closed as red-reversed. True when
    // recorded.
    bool RecordAnsweredEInvoice(const collection::Hold &h);
    // An e-invoice answered issued whose code and number another record
    // holds (`bill`): the request stays open with its answer, and the
    // cashier is asked which record is true (否, keeping the answer, by
    // default): 是 clears the answer, which is then an outcome not known.
    void askWhichRecordIsTrue(qint64 attempt, const QString &named, const QString &told);
    // Before a found e-invoice is recorded (frm停车费收费_found.cpp): each
    // bill out over the request's months that is not among the answers
    // stored with it (a request stored before they were kept) is asked
    // about as a new bill over it asks (取消 the default): said voided it is
    // settled now, said not it goes into `answers`, settled with the
    // recording. False when the cashier stopped.
    bool askAboutBillsOutOfFound(const collection::Hold &h, QList<collection::BillOutAnswer> &answers);
    // A found e-invoice that can never be the bill of its months as they
    // stand: asked whether it was red-reversed on the e-invoice platform
    // (否 by default), and closed so on 是. True when closed.
    bool offerFoundEInvoiceRedReversal(const collection::FoundEInvoice &found);
    // The e-invoice of request `hold` as found (typed, or answered by the
    // service), to be recorded now by this cashier as this window's
    // e-invoice bill type.
    collection::FoundEInvoice foundEInvoiceOf(qint64 hold, const QString &code, const QString &number, const QString &method,
                                              const QList<collection::BillOutAnswer> &answeredNow) const;
    // Ticked months carry a scan payment other than the one this window is
    // confirming: refuses (true) with the payment named, offering to confirm
    // it or, refunded outside the program, to release its months.
    bool OtherScanPaymentRefused();
    // A scan payment refunded outside the program: after two questions and
    // a reason, its months are released (who, when and why recorded).
    // The open matters of this registration that no way of collecting
    // meets (OpenMattersOfPayer, one statement), asked about as the payer
    // is chosen, each 否 by default: each overcharge of a scan payment not
    // yet paid back (是 records it paid back outside); each e-invoice
    // kept as issued whose months were all collected elsewhere,
    // "…是否已在电子发票平台冲红？" (是 records it); each scan or e-invoice of
    // unknown outcome apart from its months: a scan "已核实顾客没有付款吗？"
    // (否 goes on to record a payment found, all of it owed back), an
    // e-invoice "…没有开出这张发票，或已将它冲红吗？".
    void OfferPayerMatters(qint64 登记ID, bool overDueMonthsToo = false);
    void OfferScanOverchargeRefunds(const QList<collection::Hold> &open);
    void OfferEInvoicesToRedReverse(const QList<collection::Hold> &open);
    void OfferRequestsApart(const QList<collection::Hold> &open);
    // Any other bill kept as printed whose months are no longer due: asked
    // whether it was voided (否 by default); a VAT export's answer is read
    // first.
    void OfferKeptBillsApart(const QList<collection::Hold> &open);
    void OfferScanStampRelease(const collection::UnconfirmedScanPayment &p);
    // The scan payment this window was to confirm is gone (released at
    // another workstation): says why, forgets it and lists the months anew.
    void scanPaymentGone(const QString &why);
    // The scan payment this window confirms (交易订单号), empty when none.
    QString confirmedScanOrder();

    // ---- controls (named as their object names)
    QComboBox *Combo9;             // offices
    QPushButton *Command6;         // "检索"
    QTreeWidget *TreeView1;
    QGroupBox *Frame1_0;           // "Frame1(0)" "登记信息"
    FlexGrid *MSFlexGrid2;         // the payer's registration
    FlexGrid *MSFlexGrid1;         // receivables
    QGroupBox *Frame1_3;           // "Frame1(3)" "预缴期选择"
    QRadioButton *Option1[4];
    QLineEdit *Text4;
    QPushButton *Command4;         // "预收停车费账单生成"
    QLabel *Label1_5;              // "Label1(5)"
    QLabel *Label1_11;             // "Label1(11)" paid-up-to caption
    QGroupBox *Frame1_2;           // "Frame1(2)" "收费信息"
    QLabel *Label1_3;
    QLineEdit *Text2;              // "合计收款"
    QPushButton *Command2;         // "开始收款"
    QPushButton *Command11;        // "上传白名单"
    QPushButton *Command5;         // "缴费情况"
    QPushButton *Command3;         // "退出"
    QFrame *Frame1_1;              // "Frame1(1)" "检索"
    QComboBox *Combo1;
    QLabel *Label1_2;              // the chosen search field
    QLineEdit *Text1_0;            // "Text1(0)" search text
    QPushButton *Command1;         // "检索" / "下一个"
    QPushButton *Command7;         // "关闭"
    // Invoice panel
    QFrame *Picture4;
    QToolButton *Image4;
    QComboBox *Combo4;             // 票据类型
    QComboBox *Combo5;             // 票据簿
    QComboBox *Combo8;             // 票据
    QCheckBox *Check6;             // "无需打印票据"
    QLabel *Label1_18, *Label1_19, *Label1_25;
    QComboBox *Combo3;             // 收款方式
    QCheckBox *Check2;             // " 预开票据"
    QRadioButton *Option2[2];      // "电子发票", "纸质发票"
    QDateEdit *DTPicker1;          // 收款日期
    QDateEdit *DTPicker2;          // 开票日期
    QComboBox *Combo6;             // 开票人
    QComboBox *Combo7;             // 收款人
    QLineEdit *Text5[5];           // 付款人, 税号, 地址, 账号, 备注
    QLineEdit *Text6[2];           // 移动电话, 邮箱地址
    QLineEdit *Text1_1, *Text1_2, *Text1_3;   // 合计, 合计收入, 合计税额
    FlexGrid *MSFlexGrid3;         // invoice lines
    QPushButton *Command12;        // "收款确定及发票处理"
    QPushButton *Command16;        // "线上收款" (its tag carries an issued bill)
    QPushButton *Command13;        // "已开票据查询"
    QPushButton *Command22;        // "开票项目设置"
    // White-list dialog
    QFrame *Picture3;
    QLineEdit *Text8[6];
    QPushButton *Command9;         // "上传"
    QPushButton *Command10;        // "取消"
    QToolButton *Image5;
    // Scan-to-pay overlay
    QFrame *Picture2;
    QFrame *Picture5;
    QLineEdit *Text3[3];
    QPushButton *Command8;         // "取消"
    // Tick pictures: empty, selected, collected
    QLabel *Image1, *Image2, *Image3;
    QStatusBar *StatusBar1;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;   // frm停车费收费_online.cpp
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Runs a handler; a database failure is shown and ends the handler only.
    static void RunTrapped(const std::function<void()> &handler);

private:
    template <class M>
    auto guard(M method)
    {
        return [this, method](auto &&...) { RunTrapped([this, method] { (this->*method)(); }); };
    }
    void buildControls();
    void buildInvoicePanel();
    void buildFloatingPanels();
    void layoutFloating();
    void showReceivables();
    void setTick(int row, collection::Tick tick);
    // After the ticks changed at once: the invoice lines made anew from the
    // ticked months, and the totals.
    void linesFollowTicks();
    void showTotalOfSelected();
    void clearGrid(FlexGrid *grid);
    // The white-list dialog filled from the registration row and, for its
    // end, the receivables `rows` as listed.
    void fillWhiteList(const QList<collection::ReceivableRow> &rows);
    // Confirmation steps (frm停车费收费_confirm.cpp).
    bool recordWithoutPrinting();
    bool recordLedgerOnly();
    // The write-back and the bill of the collection on the panel; of a VAT
    // export as it was sent while one is resumed or recorded
    // (state().sentExport).
    collection::WriteBackResult ledgerFor(const QString &batch, const QString &number, bool quiet = false);
    collection::CollectionRecording recordingFromPanel(const collection::IssuedBillRef &bill, bool printed) const;
    // What a VAT export of the panel's collection is handed over with.
    collection::ExportSent exportSentFromPanel() const;
    // The collection date of state().sentExport (collectionDate() when none).
    QDate sentCollectionDate() const;
    // Stores the recording; `printed`: the bill is on paper already, and a
    // failure names it to be voided.
    bool storeRecording(const collection::CollectionRecording &r, bool printed = false);
    void printedButNotRecorded(const collection::IssuedBillRef &bill, const QString &reason);
    // Stores a bill printed for the ticked months whose collection was not
    // recorded: the next print for any of them asks first.
    // `overUnpaidOnly`: PrintedBill::overUnpaidOnly (an e-invoice issued).
    // False when nothing was kept because the e-invoice is recorded as a
    // bill of the payer already (found issued at another desk), and when
    // the keeping failed (told here).
    bool holdPrintedBill(const QString &batch, const QString &number, const QString &what, bool overUnpaidOnly = false);
    // The bills out the cashier chose to issue another bill (or none) over,
    // settled with this recording.
    void settleWith(collection::CollectionRecording &r) const;
    // Bills that exist already for some ticked months, asked about before a
    // way of collecting or invoicing prints, sends or records anything
    // (frm停车费收费_earlier.cpp): a bill issued in advance (预开) over
    // months still unpaid, and a bill kept as printed and not recorded.
    // Each is named; when it is the only one and covers exactly the ticked
    // months at their amounts, the collection can be recorded under it
    // instead ("是否按这张票据记录收款？"); otherwise another bill is issued
    // only after 是 to `question` (the way's own: "是否要再打印一张票据？"),
    // and each earlier bill is then asked "是否已经作废？" / "是否已经收回作废？"
    // with buttons that say what they do: 是 settles it now as voided, 否
    // voids it with the new bill's recording (answer `answer`), 取消 (the
    // default, Esc, the frame) stops with nothing recorded or sent. A bill
    // issued in advance never stays valid beside the new bill. Every other
    // question opens with 否.
    enum class EarlierBills { None, Go, Stop, Recorded };
    // With several bills out, each is first asked whether it came back
    // voided; `notVoided` are those said not to have ("k<hold>" for a kept
    // bill, "a<batch>/<number>" for a bill issued in advance), not asked
    // again.
    EarlierBills AskAboutEarlierBills(const QString &question, const QString &answer, const QStringList &notVoided = {});
    // The way's question and the answer stored for the marks it settles.
    QPair<QString, QString> anotherBillQuestion(bool eInvoice) const;
    // AskAboutEarlierBills with the way's own question: empty to go on,
    // else what the way returns (false: stopped; true: recorded under the
    // earlier bill).
    std::optional<bool> earlierBillsEnd(bool eInvoice);
    // Offers to record the refunds over these months left unrecorded.
    void offerUnrecordedRefunds(const QList<qint64> &ticked);
    void OfferUnrecordedRefundsOf(qint64 登记ID);
    // Records the collection under a bill that exists already; true when
    // stored (the panel is then reloaded).
    bool recordUnderEarlierBill(const collection::AdvanceBill *advance, const collection::Hold *kept,
                                const collection::StockBill *stock);
    // The write-back tried before anything is printed or sent, after what
    // `settles` settles (as the recording will); false after saying why (the
    // payer is then listed anew).
    bool writeBackStillApplies(const QList<collection::Statement> &statements,
                               const collection::BillsOutSettled &settles = {});
    // Stores a request to an outside party before it is sent, as on its way
    // for the post's wait and then of unknown outcome until a known answer
    // withdraws it, with what it is sent for (`sentFor`: the kind, the method
    // and wallet, the scan it bills, the answers about bills out); returns
    // its ID, or 0 with `refusal` saying what changed over the months since
    // the window's checks (nothing stored, nothing to send). Throws
    // PeriodClosed for a collection date in a closed period (read under the
    // period's lock). `wait` is the post's wait (HttpWaitSeconds() read once
    // for both).
    qint64 storeAttempt(const QString &kind, const QList<qint64> &months, Money amount, const QString &detail,
                        const QString &request, const collection::Hold &sentFor, double wait, QString *refusal);
    // A stored request whose desk had no answer it can read: an outcome not
    // known from now on, which any desk may settle, and leaving asks about
    // it. Returns what the message must add when another desk had settled it
    // meanwhile (its wait was over): held again, or its months taken.
    QString keepUnknown(const QString &kind, qint64 id, const QString &detail);
    // Tells in the status bar that the window waits for `service`'s answer,
    // `wait` seconds at most (cleared once the post is back).
    void sayWaiting(const QString &service, double wait);
    void afterRecording();
    // A collection stored from the panel: the marks it settled are
    // forgotten, "收款记录处理完成！" is said and the payer listed anew.
    void recordedFromPanel();
    void eInvoiceNotRecorded();
    // After a recording: the panel closes, and the white list is offered
    // when months were collected (not for a bill issued in advance).
    void closingStep(bool collected = true);
    void relayFinished(collection::BarrierRelayClient::Outcome o);

    // Within one press of a collecting button: nothing stands over `months`
    // (no open hold, scan payment or bill on them, the collection date not
    // in a closed period), read in one statement and trusted until the
    // cashier is next asked or told anything. The checks before the
    // questions, each of which would find nothing then, skip their own
    // reads; false (the checks read) outside a press or when anything stands.
    // While a recording that confirms it in its months' lock is being
    // prepared (TrustedOutlook), a clear read made before the cashier was
    // last asked is trusted too, and nothingOverToConfirm() names it for
    // that recording.
    bool nothingStandsOver(const QList<qint64> &months);
    struct Outlook
    {
        QList<qint64> months;
        QString department;
        QDate date;
        quint64 waits = 0;
        bool clear = false;
        bool trustedAfterAsking = false;   // trusted after the cashier was asked since the read
    };
    // The read a recording must confirm under its months' lock: set when
    // the checks trusted a clear read made before the cashier was last asked.
    std::optional<collection::CollectionDay> nothingOverToConfirm() const;
    // Within its scope the checks may trust a clear read made before the
    // cashier was last asked (the recording then confirms it).
    bool m_trustOutlook = false;
    class TrustedOutlook
    {
    public:
        explicit TrustedOutlook(frm停车费收费 *w) : m_w(w), m_outer(w->m_trustOutlook) { w->m_trustOutlook = true; }
        ~TrustedOutlook() { m_w->m_trustOutlook = m_outer; }
        TrustedOutlook(const TrustedOutlook &) = delete;
        TrustedOutlook &operator=(const TrustedOutlook &) = delete;

    private:
        frm停车费收费 *m_w;
        bool m_outer;
    };
    // What nothingStandsOver read, kept while a press lasts (OutlookScope).
    std::optional<Outlook> m_outlook;
    bool m_pressing = false;
    // A press: what was read before it is forgotten, and what it reads is
    // forgotten when it ends.
    class OutlookScope
    {
    public:
        explicit OutlookScope(frm停车费收费 *w) : m_w(w), m_outer(w->m_pressing)
        {
            if (!m_outer)
                w->m_outlook.reset();
            w->m_pressing = true;
        }
        ~OutlookScope()
        {
            m_w->m_pressing = m_outer;
            if (!m_outer)
                m_w->m_outlook.reset();
        }
        OutlookScope(const OutlookScope &) = delete;
        OutlookScope &operator=(const OutlookScope &) = delete;

    private:
        frm停车费收费 *m_w;
        bool m_outer;
    };

    collection::FeeCollectionState m_state;
    collection::BarrierRelayClient *m_relay = nullptr;
    // The white list's upload: "数据库联接成功" is open, and the outcome
    // that came meanwhile waits for it.
    bool m_relayBoxOpen = false;
    std::optional<collection::BarrierRelayClient::Outcome> m_relayOutcomeWaiting;
    QPixmap m_pictures[3];
    QPoint m_dragStart;
    bool m_panelDragging = false;
    bool m_firstShow = true;
};

#include <functional>

namespace collection {
// Shows the invoicing-item settings modally ("开票项目设置"); set by the area
// that builds that window, empty until then.
extern std::function<void(QWidget *)> gShowInvoicingItemSettings;
} // namespace collection
