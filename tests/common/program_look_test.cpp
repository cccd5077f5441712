// The program speaks Chinese throughout and shows its own icon; the test
// programs' main() applies both as the program's main() does.
#include "common/message_box.h"
#include "common/program_look.h"
#include "shell/MDIForm1.h"
#include "support/test_db.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

TEST(ProgramLook, ChineseLocaleDatesCalendarsAndStandardButtons)
{
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().territory(), QLocale::China);
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 14), QLocale::LongFormat), QStringLiteral("2026年12月14日星期一"));

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text(), QStringLiteral("关闭"));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));

    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 12, 14));
    calendar.show();
    auto *month = calendar.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("十二月"));
    auto *view = calendar.findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    QStringList header;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        header << view->model()->data(view->model()->index(0, c)).toString();
    EXPECT_TRUE(header.contains(QStringLiteral("周一"))) << header.join(u' ').toStdString();

    QDateEdit date(QDate(2026, 12, 14));
    EXPECT_EQ(date.locale().language(), QLocale::Chinese);
    EXPECT_EQ(date.text(), QStringLiteral("2026/12/14"));
}

TEST(ProgramLook, ChildWindowsAndDialogsShowTheProgramsIcon)
{
    resetProcessState();
    const QImage mine = program_look::icon().pixmap(32).toImage();
    ASSERT_FALSE(mine.isNull());
    EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(), mine);

    auto *main = new MDIForm1;
    main->show();
    QMdiSubWindow *sub = main->mdiArea()->addSubWindow(new QWidget);
    sub->show();
    EXPECT_EQ(sub->windowIcon().pixmap(32).toImage(), mine);
    EXPECT_EQ(main->windowIcon().pixmap(32).toImage(), mine);
    auto *dialog = new QDialog(main);
    EXPECT_EQ(dialog->windowIcon().pixmap(32).toImage(), mine);
    resetProcessState();
}

// A message quoting stored text shows it as typed, never as markup.
TEST(ProgramLook, MessagesShowTextAsText)
{
    const std::unique_ptr<QMessageBox> box =
        msg::buildBox(QStringLiteral("地址 <b>x</b> 不存在"), msg::Icon::Information, msg::Buttons::Ok, {}, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "地址 <b>x</b> 不存在");
}

// A question naming a long payment number (a 交易单号 may be 100
// characters) is read whole: the box stays on the screen and every line of
// its text fits inside it.
TEST(ProgramLook, ALongNumberInAMessageWrapsInsideTheBox)
{
    const QString order = QString(100, u'7');
    const QString merchant = QStringLiteral("M") + QString(99, u'8');
    const QString text = QStringLiteral("登记这笔扫码收款（交易单号 %1，商户订单号 %2，金额 900.00 元，微信）？\n"
                                        "登记后这些月份按扫码收款收费确认，不能再用其他方式收款。")
                             .arg(order, merchant);
    const std::unique_ptr<QMessageBox> box = msg::buildBox(text, msg::Icon::Question, msg::Buttons::YesNo, {}, nullptr);
    box->show();
    QCoreApplication::processEvents();
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().width(), screen.width());
    EXPECT_LE(label->mapTo(box.get(), QPoint(label->width(), 0)).x(), box->width());
    // The longest piece that cannot be broken fits the label's width.
    EXPECT_LE(label->minimumSizeHint().width(), label->width())
        << "label " << label->width() << ", screen " << screen.width() << ", box " << box->width();
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // What the box says is the text as given (a break point shows nothing).
    EXPECT_EQ(box->text().remove(QChar(0x200B)), text);
}

// A question with a way out: its buttons carry what each answer does, the
// box opens on 取消, and Enter, Esc and the frame all answer Cancel.
TEST(ProgramLook, AQuestionWithAWayOutLeavesOnEnterEscAndTheFrame)
{
    const auto ask = [](const std::function<void(QMessageBox *)> &act) {
        QTimer::singleShot(0, [act] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                act(box);
        });
        return msg::askOrCancel(QStringLiteral("预开票据 A 1 是否已经收回作废？"), QStringLiteral("已收回作废"),
                                QStringLiteral("没有收回，再开具一张电子发票"), QStringLiteral("取消"));
    };
    EXPECT_EQ(ask([](QMessageBox *box) {
                  EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "已收回作废");
                  EXPECT_EQ(box->button(QMessageBox::No)->text(), "没有收回，再开具一张电子发票");
                  EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), "取消");
                  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
                  QTest::keyClick(box, Qt::Key_Escape);
              }),
              msg::Cancel);
    EXPECT_EQ(ask([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); }), msg::Cancel);
    EXPECT_EQ(ask([](QMessageBox *box) { box->close(); }), msg::Cancel);
    EXPECT_EQ(ask([](QMessageBox *box) { box->button(QMessageBox::No)->click(); }), msg::No);
    EXPECT_EQ(ask([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }), msg::Yes);
}
