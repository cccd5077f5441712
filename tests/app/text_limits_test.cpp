// Every text box a window stores takes its length from the schema: the walk
// opens each window that writes typed text, checks every listed box's limit
// against its column, finds no editable box left out of the lists, and that
// no listed box cuts its text: typing stops at the limit, text set by code or
// pasted stays whole (and is refused when saving, by the windows' tests).
#include "collection/frm停车场系统接口设置.h"
#include "collection/frm开票项目设置.h"
#include "collection/frm停车费收费.h"
#include "collection/found_einvoice_dialog.h"
#include "collection/paid_scan_dialog.h"
#include "collection/text_limits.h"
#include "common/db_text.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/text_limits.h"
#include "discounts/frm停车费优惠签报.h"
#include "discounts/frm停车费优惠签报审批.h"
#include "discounts/frm停车费优惠签报审批路径设置.h"
#include "discounts/text_limits.h"
#include "platform/clock.h"
#include "receivables/CW表单生成.h"
#include "registration/CW定期车位登记.h"
#include "registration/text_limits.h"
#include "resources/CW车位设置.h"
#include "resources/CW车型设置.h"
#include "resources/CW车库.h"
#include "resources/Frm临停计费标准设置.h"
#include "resources/text_limits.h"
#include "settlement/CW结帐.h"
#include "settlement/text_limits.h"
#include "support/test_db.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QTextCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>

namespace {

struct WindowBoxes
{
    const char *window;
    std::function<QWidget *()> open;
    textlimits::Boxes stored;
    QStringList notStored;   // editable boxes whose text is not written to a column
    // Boxes held to a length of their own (the digits of a number, a note
    // kept inside a longer text): they cut nothing either.
    QList<std::pair<QString, int>> ownLimits = {};
};

QLineEdit *lineOf(QWidget *w)
{
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->lineEdit();
    return qobject_cast<QLineEdit *>(w);
}

QString boxText(QWidget *w)
{
    if (QLineEdit *line = lineOf(w))
        return line->text();
    if (auto *text = qobject_cast<QTextEdit *>(w))
        return text->toPlainText();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return plain->toPlainText();
    return {};
}

void setBoxText(QWidget *w, const QString &text)
{
    if (QLineEdit *line = lineOf(w))
        line->setText(text);
    else if (auto *edit = qobject_cast<QTextEdit *>(w))
        edit->setPlainText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->setPlainText(text);
}

void pasteInto(QWidget *w, const QString &text)
{
    setBoxText(w, QString());
    QApplication::clipboard()->setText(text);
    if (QLineEdit *line = lineOf(w))
        line->paste();
    else if (auto *edit = qobject_cast<QTextEdit *>(w))
        edit->paste();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->paste();
}

// `count` characters: for a text box characters outside the basic plane
// and Chinese ones by turns (each counts once in the column), for a number
// box digits.
QString characters(int count, bool digits)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += digits ? QStringLiteral("1") : (i % 2 ? QStringLiteral("字") : QStringLiteral("\U0001F600"));
    return out;
}

// A box at its limit: one more typed character is held back, text set by
// code or pasted beyond the limit is kept whole, and QLineEdit's own
// maximum length (which cuts) is left alone.
void expectNothingCut(QWidget *w, int limit, bool digits)
{
    if (!lineOf(w) && !qobject_cast<QTextEdit *>(w) && !qobject_cast<QPlainTextEdit *>(w))
        return;   // a list to choose from: nothing is typed
    if (QLineEdit *line = lineOf(w))
        EXPECT_EQ(line->maxLength(), 32767) << "a line's maximum length cuts set and pasted text";
    const QString tooLong = characters(limit + 5, digits);
    setBoxText(w, tooLong);
    EXPECT_EQ(boxText(w), tooLong) << "set by code";
    // Boxes the program fills, and boxes of a panel not yet in use, take
    // neither typing nor pasting now.
    const auto *text = qobject_cast<const QTextEdit *>(w);
    const auto *plain = qobject_cast<const QPlainTextEdit *>(w);
    if (!w->isEnabled() || (lineOf(w) && lineOf(w)->isReadOnly()) || (text && text->isReadOnly())
        || (plain && plain->isReadOnly()))
        return;
    pasteInto(w, tooLong);
    if (!digits || !lineOf(w) || !lineOf(w)->validator())
        EXPECT_EQ(boxText(w), tooLong) << "pasted";
    setBoxText(w, characters(limit - 1, digits));
    if (QLineEdit *line = lineOf(w))
        line->end(false);
    QTest::keyClicks(w, QStringLiteral("11"));
    EXPECT_EQ(dbtext::storedLength(boxText(w)), limit) << "typed: " << boxText(w).toStdString();
}

// Boxes a user can type into: lines (not the inner line of a spin box or a
// combo box), multi-line boxes, editable combo boxes.
QList<QWidget *> editableBoxes(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget()))
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(w); line && !line->isReadOnly())
            out << w;
        else if (auto *text = qobject_cast<QTextEdit *>(w); text && !text->isReadOnly())
            out << w;
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            out << w;
        else if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->isEditable())
            out << w;
    }
    return out;
}

class TextLimitWalk : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gUserId = QStringLiteral("1001");
        gUserName = QStringLiteral("张敏");
        gDeptCode = QStringLiteral("D01");
        gDeptName = QStringLiteral("滨江花园管理处");
        gPostCode = QStringLiteral("P101");
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)));
    }
};

TEST_P(TextLimitWalk, EveryStoredBoxTakesItsColumnsLengthAndNoEditableBoxIsLeftOut)
{
    msg::Recorder recorder;
    const QList<WindowBoxes> windows = {
        {"CW定期车位登记", [] { return new CW定期车位登记; }, registration::RegistrationTextBoxes(),
         // cell width of the map; the search of the customer picker; the
         // copy range; the charge grid's amount editor
         {"Text5", "Text4", "Text9", "Text10", "Text3"}},
        {"frm停车费收费", [] { return new frm停车费收费; }, collection::FeeCollectionTextBoxes(),
         // search, months, e-invoice phone and mail (sent, not stored),
         // amounts, white-list sync (sent to the barrier), scan-to-pay code
         {"Text1(0)", "Text4", "Text6(0)", "Text6(1)", "Text1(1)", "Text1(2)", "Text1(3)", "Text8(0)", "Text8(1)",
          "Text8(2)", "Text8(3)", "Text8(4)", "Text8(5)", "Text3(0)", "Text3(1)", "Text3(2)"}},
        {"frm停车场系统接口设置", [] { return new frm停车场系统接口设置; }, collection::BarrierSettingsTextBoxes(), {}},
        {"PaidScanDialog", [] { return new collection::PaidScanDialog(QStringLiteral("金额 900.00 元"), collection::Wallet::WeChat); },
         collection::PaidScanTextBoxes(),
         // the amount (a number)
         {"paidAmount"}},
        {"FoundEInvoiceDialog",
         [] { return new collection::FoundEInvoiceDialog(QStringLiteral("金额 900.00 元"), {}, {{QStringLiteral("现金"), 1}}); },
         collection::FoundEInvoiceTextBoxes(), {}},
        {"frm停车费优惠签报", [] { return new frm停车费优惠签报; }, discounts::RequestTextBoxes(),
         // the amount after the discount; the registration search; the
         // custom month of the list
         {"Text4(8)", "Text2", "Text14"}},
        {"frm停车费优惠签报审批", [] { return new frm停车费优惠签报审批; }, discounts::ApprovalTextBoxes(),
         // the plate searched for
         {"Text6(2)"}},
        {"frm停车费优惠签报审批路径设置", [] { return new frm停车费优惠签报审批路径设置; },
         discounts::ApprovalPathTextBoxes(),
         // the percentage range (numbers)
         {"Text2(2)", "Text2(3)"}},
        {"CW车型设置", [] { return new CW车型设置; }, resources::VehicleTypeTextBoxes(), {}},
        {"CW车库", [] { return new CW车库; }, resources::GarageTextBoxes(), {},
         // capacity, the item picker's text, the standard (numbers or picked)
         {{"Text4", 5}, {"Text6", 120}, {"Text7", 20}}},
        {"CW车位设置", [] { return new CW车位设置; }, resources::SpaceTextBoxes(),
         // the standard and the amount (numbers), three dates, the copy range
         {"Text1(3)", "Text4", "Text7", "Text8", "Text12", "Text9", "Text10"}},
        {"CW结帐", [] { return new CW结帐; }, settlement::SettlementTextBoxes(),
         // the owner and plate searched for
         {"Text7", "Text8"}},
        {"frm开票项目设置", [] { return new frm开票项目设置; }, {},
         // the cell editor (its limit is its cell's column, below), the
         // account searched for, the interface folders (a file, not a
         // column), the folder chosen and a new folder's name
         {"Text1", "Text6", "Text2(0)", "Text2(1)", "Text2(2)", "Text2(3)", "Text3", "Text4"},
         // the export numbering: a prefix of three digits and an integer serial
         {{"Text5(0)", 3}, {"Text5(1)", 10}}},
        {"Frm临停计费标准设置", [] { return new Frm临停计费标准设置; }, {}, {},
         // three numbers, and the cell editor of the periods (its note)
         {{"Text1", 15}, {"Text2", 15}, {"Text3", 15}, {"Text4", 100}}},
        {"CW表单生成", [] { return new CW表单生成; }, {}, {},
         // the month range
         {{"Text2(0)", 6}, {"Text2(1)", 6}}},
    };
    for (const WindowBoxes &wb : windows) {
        SCOPED_TRACE(wb.window);
        std::unique_ptr<QWidget> window(wb.open());
        QStringList listed;
        for (const textlimits::Box &box : wb.stored) {
            const QString name = QString::fromUtf16(box.control);
            listed << name;
            const int column = dbtext::columnLength(QString::fromUtf16(box.table), QString::fromUtf16(box.column));
            EXPECT_GT(column, 0) << name.toStdString() << ": no such text column";
            auto *w = window->findChild<QWidget *>(name);
            ASSERT_NE(w, nullptr) << "no box " << name.toStdString();
            EXPECT_EQ(textlimits::limitOfWidget(w), column) << name.toStdString();
            SCOPED_TRACE(name.toStdString());
            expectNothingCut(w, column, false);
        }
        for (const auto &[name, limit] : wb.ownLimits) {
            listed << name;
            auto *w = window->findChild<QWidget *>(name);
            ASSERT_NE(w, nullptr) << "no box " << name.toStdString();
            EXPECT_EQ(textlimits::limitOfWidget(w), limit) << name.toStdString();
            SCOPED_TRACE(name.toStdString());
            expectNothingCut(w, limit, true);
        }
        for (QWidget *w : editableBoxes(window.get())) {
            const QString name = w->objectName();
            EXPECT_TRUE(listed.contains(name) || wb.notStored.contains(name))
                << "an editable box in neither list: " << name.toStdString() << " ("
                << w->metaObject()->className() << ")";
        }
    }
}

TEST(TextLimits, TheInvoicingItemsCellEditorTakesTheColumnOfTheCell)
{
    EXPECT_EQ(collection::InvoicingItemsCellLimit(4),
              dbtext::columnLength(QStringLiteral("税控盘收费项目设置"), QStringLiteral("SKDH")));
    EXPECT_EQ(collection::InvoicingItemsCellLimit(5),
              dbtext::columnLength(QStringLiteral("税控盘收费项目设置"), QStringLiteral("SKXM")));
    EXPECT_EQ(collection::InvoicingItemsCellLimit(6), 32767);
    EXPECT_EQ(dbtext::columnLength(QStringLiteral("税控盘收费项目设置"), QStringLiteral("SKXM")), 100);
}

// The typing limit on each kind of box, counted in characters as the column
// counts them.
TEST(TextLimits, TypingStopsAtTheLimitWhileSetAndPastedTextStaysWhole)
{
    const QString emoji = QStringLiteral("\U0001F600");
    QLineEdit line;
    QTextEdit edit;
    QPlainTextEdit plain;
    QComboBox combo;
    combo.setEditable(true);
    const QList<QWidget *> boxes = {&line, &edit, &plain, &combo};
    for (QWidget *box : boxes) {
        SCOPED_TRACE(box->metaObject()->className());
        textlimits::limitTyping(box, 5);
        EXPECT_EQ(textlimits::limitOfWidget(box), 5);
        // Four characters outside the basic plane are eight UTF-16 units but
        // four characters: one more may be typed, then no more.
        setBoxText(box, emoji.repeated(4));
        if (QLineEdit *l = lineOf(box))
            l->end(false);
        QTest::keyClicks(box, QStringLiteral("ab"));
        EXPECT_EQ(dbtext::storedLength(boxText(box)), 5);
        EXPECT_TRUE(boxText(box).contains(u'a'));
        EXPECT_FALSE(boxText(box).contains(u'b'));
        // A typed key replaces a selection: it fits again.
        if (QLineEdit *l = lineOf(box))
            l->selectAll();
        else if (auto *e = qobject_cast<QTextEdit *>(box))
            e->selectAll();
        else if (auto *p = qobject_cast<QPlainTextEdit *>(box))
            p->selectAll();
        QTest::keyClicks(box, QStringLiteral("c"));
        EXPECT_EQ(boxText(box), QStringLiteral("c"));
        // An input method's text is cut to what still fits.
        setBoxText(box, QStringLiteral("一二三"));
        if (QLineEdit *l = lineOf(box))
            l->end(false);
        else if (auto *e = qobject_cast<QTextEdit *>(box))
            e->moveCursor(QTextCursor::End);
        else if (auto *p = qobject_cast<QPlainTextEdit *>(box))
            p->moveCursor(QTextCursor::End);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("四五六"));
        QApplication::sendEvent(lineOf(box) ? static_cast<QWidget *>(lineOf(box)) : box, &commit);
        EXPECT_EQ(boxText(box), QStringLiteral("一二三四五"));
        // Text set by code, pasted (by the keyboard too) and longer than the
        // limit stays whole; deleting still works on it, typing does not.
        setBoxText(box, QStringLiteral("1234567"));
        EXPECT_EQ(boxText(box), QStringLiteral("1234567"));
        pasteInto(box, QStringLiteral("abcdefgh"));
        EXPECT_EQ(boxText(box), QStringLiteral("abcdefgh"));
        setBoxText(box, QStringLiteral("12345"));
        if (QLineEdit *l = lineOf(box))
            l->end(false);
        else if (auto *e = qobject_cast<QTextEdit *>(box))
            e->moveCursor(QTextCursor::End);
        else if (auto *p = qobject_cast<QPlainTextEdit *>(box))
            p->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QStringLiteral("678"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(boxText(box), QStringLiteral("12345678"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("x"));
        EXPECT_EQ(boxText(box), QStringLiteral("1234567"));
    }
    // A line break is a character of a multi-line box.
    setBoxText(&edit, QStringLiteral("1234"));
    edit.moveCursor(QTextCursor::End);
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("1234\n"));
    // No limit: typing is not held.
    textlimits::limitTyping(&line, 0);
    EXPECT_EQ(textlimits::limitOfWidget(&line), 0);
    setBoxText(&line, QStringLiteral("1234567"));
    line.end(false);
    QTest::keyClicks(&line, QStringLiteral("8"));
    EXPECT_EQ(line.text(), QStringLiteral("12345678"));
    // A new limit is the one typing stops at.
    textlimits::limitTyping(&line, 3);
    setBoxText(&line, QStringLiteral("12"));
    line.end(false);
    QTest::keyClicks(&line, QStringLiteral("345"));
    EXPECT_EQ(line.text(), QStringLiteral("123"));
}

VT_DB_TESTS(TextLimitWalk);

} // namespace
