// Every text box a window stores takes its length from the schema: the walk
// opens each window that writes typed text, checks every listed box's limit
// against its column, and finds no editable box left out of the lists.
#include "collection/frm停车场系统接口设置.h"
#include "collection/frm停车费收费.h"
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
#include "registration/CW定期车位登记.h"
#include "registration/text_limits.h"
#include "resources/CW车位设置.h"
#include "resources/CW车型设置.h"
#include "resources/CW车库.h"
#include "resources/text_limits.h"
#include "support/test_db.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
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
};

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
        {"CW车库", [] { return new CW车库; }, resources::GarageTextBoxes(),
         // capacity, the item picker's text, the standard (numbers or picked)
         {"Text4", "Text6", "Text7"}},
        {"CW车位设置", [] { return new CW车位设置; }, resources::SpaceTextBoxes(),
         // the standard and the amount (numbers), three dates, the copy range
         {"Text1(3)", "Text4", "Text7", "Text8", "Text12", "Text9", "Text10"}},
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

VT_DB_TESTS(TextLimitWalk);

} // namespace
