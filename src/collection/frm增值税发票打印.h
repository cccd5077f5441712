#pragma once
// The VAT invoice dialog: exports the invoice to the outside VAT invoicing
// program (automatically into its export directory, or by hand), waits for
// its result file without blocking the window, lets the cashier locate the
// printed number in the books drawn by the department, void the numbers
// skipped before it, and returns the printed bill as an IssuedBillRef in the
// "Tag" property of the caller's button.
#include "collection/printed_bills.h"
#include "collection/vat_interface.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class FlexGrid;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class frm增值税发票打印 : public QDialog   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm增值税发票打印(QWidget *parent = nullptr);

    // What the caller sets before it shows the dialog.
    QString purpose;                    // the dialog's tag: "前台收款"
    QPushButton *returnButton = nullptr; // its "Tag" receives the IssuedBillRef
    void setOfficeText(const QString &officeItemText);   // MSFlexGrid2's tag
    QString officeText() const { return m_officeText; }
    // An invoice the invoicing program printed and the dialog did not hand
    // back (closed without "打印完成"): its number and book; empty when none.
    QString printedNumber() const { return m_printed; }
    QString printedBatch() const;
    // The document whose invoice may have been issued when the dialog closed
    // (its export taken without an answer, or an answer that could not be
    // read); empty when none.
    QString perhapsIssued() const { return m_perhapsIssued; }

    // The months, payer and amount the invoice is for: before an import
    // file is handed to the invoicing program the export is kept for them
    // as a bill printed and not recorded ("已打印票据", by its document
    // number), so that a program ending while the export is out, or after
    // the invoice printed, leaves the months held. The mark names the
    // printed number once it is known; it is taken back when the dialog
    // knows nothing was issued (a refusal, "导出失败", the unanswered file
    // removed), and otherwise left for the caller, which takes it back
    // with the bill's recording.
    void keepExportAs(const collection::PrintedBill &mark) { m_markTemplate = mark; }
    // Resumes an export kept earlier for the same months (its mark and its
    // document): "批量导出文件" first reads the invoicing program's answer to
    // that document, and without one exports that same document again,
    // which the invoicing program issues at most once: the import file as
    // it was written then (`importFile`; rebuilt from the grids when none
    // was kept).
    void resumeExport(qint64 mark, const QString &document, const QString &importFile = {})
    {
        m_resumeMark = mark;
        m_resumeDocument = document;
        m_resumeImport = importFile;
    }
    // The mark of this dialog's export still open (0 when none).
    qint64 exportMark() const;
    // The mark names, by key, the bill handed back ("打印完成" hands none
    // back before it does).
    bool markNamesHandedBill() const;
    // Asked each time an import file is about to be handed over, once the
    // export's mark (`mark`) holds the months: empty while the bill can
    // still be recorded for them as they were shown (unpaid, the amounts
    // listed, no other bill out, no scan), else why not; the file is then
    // not written and the mark taken back.
    std::function<QString(qint64 mark)> recheckMonths;

    // How long the automatic export waits for the result file (seconds).
    static int waitSeconds;

    void 票据类型列表();
    void LoadBillBooks();
    // `located`: called by a location that found the number (the skipped
    // numbers are then listed without a message).
    void LoadSkippedBillNumbers(bool located = false);
    void 票据定位();
    bool 建立接口文件(bool manual);
    void 解析回写文件();

    void Combo1_Click();
    void Command1_Click();   // 批量导出文件
    void Command2_Click();   // 打印完成
    void Command3_Click();   // 取消打印
    void Command4_Click();   // 标志为废票
    void Command5_Click();   // 手动导出文件
    void Command6_Click();   // 导出成功
    void Command7_Click();   // 导出失败
    void Command8_Click();   // 保存 (goods-code version)
    void Text1_Changed();

    QString documentNumber() const { return m_document; }
    bool waiting() const;

    // Esc and the window's close button. While an export is out (its file
    // written and not answered) or a printed invoice is not handed back,
    // they ask first; cancelling an export removes its unanswered file.
    void reject() override;
    // However the dialog ends, its export is no longer on its way.
    void done(int r) override;

    QLabel *Label1_0, *Label1_2, *Label1_3, *Label1_5, *Label1_7;
    QComboBox *Combo1, *Combo2;
    QLineEdit *Text1, *Text2;
    FlexGrid *MSFlexGrid1, *MSFlexGrid2;
    QListWidget *List1;
    QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6, *Command7, *Command8, *Command9;
    QFrame *Picture1;

private:
    // Steps 1 to 5 of an export: type, directory file, numbering, goods
    // codes; false after its message.
    bool prepareExport(bool manual);
    void poll();
    void waitTimedOut();
    void setExportButtons(bool enabled);
    void showLocatePanel();
    // After a location (or a book chosen): the bill button and the mark.
    void afterLocating();
    void startWait();
    void showWaitHint();
    QString resultPath() const;
    // A result file of the document that is out lies in the write-back
    // directory (perhaps after the wait gave up on it).
    bool resultThere() const;
    collection::VatResult readResult() const;   // the result file's first line, as it stands
    // The result file as it lies now (its size and time of writing), empty
    // when there is none: an answer once read is never read again, while a
    // new answer written over it is.
    QString answerStamp() const;
    // ... and the export that is out is the automatic one.
    bool resultArrived() const;
    // Before the export to `path`: takes the earlier export of this
    // document out of the other directory. False when the earlier file was
    // taken by the invoicing program and the cashier chose not to export
    // again.
    bool withdrawEarlierExport(const QString &path);
    // Closes without a bill, removing the file of an export that is out
    // and saying so.
    void closeWithoutBill();
    // The export's mark: stored before a file is handed over (false, after
    // a message, when it cannot be), told what more is known, taken back
    // when nothing was issued.
    bool keepExport();
    // Another desk (or program) has the export on its way: said, naming it.
    void tellOnItsWayElsewhere(const QString &elsewhere);
    // The mark stored (again, when this dialog took it back and an answer
    // then contradicted that), only over months still unpaid. A mark settled
    // or taken back at another desk meanwhile is never kept again here: what
    // became of it is told. Every state but Kept comes after a message
    // (Collected: the caller says it).
    enum class MarkState { Kept, Gone, Collected, Failed };
    MarkState ensureMark();
    // The answer of the invoicing program to the export, stored on its mark
    // once across desks; false after telling the cashier when another desk
    // read it first or the mark was settled meanwhile (the dialog then
    // closes without a bill).
    bool storeAnswer(const QString &result, const QString &number, bool *located = nullptr);
    // Closes without a bill and without touching the export's files or mark:
    // they are another desk's matter now.
    void leaveToOtherDesk();
    // An answer that is or may be a printed invoice, for months collected
    // elsewhere after this dialog took its mark back: the invoice can never
    // be this collection's bill. Its number is voided (while free in the
    // department's books) and the cashier told to void it in the invoicing
    // program; the dialog closes without a bill.
    void paperOverCollectedMonths(const collection::VatResult &r);
    // False when it could not be written (the mark keeps what it said).
    bool tellMark(const QString &batch, const QString &number, const QString &what, const QString &shown = {});
    // The mark names the bill located, written before "打印完成" hands it
    // back; false (told) while that cannot be written.
    bool keepLocatedBill();
    void withdrawMark();
    // The department whose drawn books the printed number is located in:
    // the office's (the department's own while the office has none).
    QString booksDepartment() const;

    QString m_officeText;
    collection::VatInterfaceDirs m_dirs;
    collection::ExportNumber m_number;
    QString m_document;
    QString m_perhapsIssued;
    QString m_pendingFile;    // import file written and not answered
    bool m_pendingAutomatic = false;
    QString m_printed;        // invoice number answered, not yet handed back
    QString m_unreadableAnswer;   // result file read and not understood: the invoice may be printed
    QString m_readAnswer;     // answerStamp() of the result file last read
    QString m_remembered;     // Label1(0)'s tag: the remembered bill type
    qint64 m_locatedId = 0;   // Text1's tag
    QString m_locatedBatch;   // the book and number of m_locatedId, as located
    QString m_locatedNumber;
    QTimer *m_timer = nullptr;
    QTimer *m_onWayTimer = nullptr;   // renews the export's time on its way while the dialog is open
    qint64 m_onWayMark = 0;           // the mark last told as on its way from here
    QLabel *m_waitHint = nullptr;
    qint64 m_waitStartMs = 0;
    qint64 m_lastSize = -1;
    qint64 m_stableSinceMs = 0;
    bool m_locating = false;
    std::optional<collection::PrintedBill> m_markTemplate;
    qint64 m_mark = 0;
    qint64 m_resumeMark = 0;
    QString m_resumeDocument;
    QString m_resumeImport;   // the resumed document's import file as it was written
    QString m_importText;     // the import file being handed over, kept with the mark
    bool m_markNamesBill = false;   // the mark names a printed number located
    QString m_namedBatch, m_namedNumber;   // ... this one, written
    bool m_markLost = false;        // the mark was settled or taken back at another desk
    QString m_booksDept;
};
