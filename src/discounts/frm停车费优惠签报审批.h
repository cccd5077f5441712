#pragma once
// The approval window: the tickets waiting for the log-in's post, grouped
// by office; the request of a ticket on a sheet that cannot be typed in,
// with its attachments and approval status; approve and reject; and the
// tickets the post has decided, filtered by start date, plate and decision
// date. The decisions and the lists are in approval_store.
#include "discounts/approval_store.h"

#include <QWidget>

class FlexGrid;
class QCalendarWidget;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class frm停车费优惠签报审批 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm停车费优惠签报审批(QWidget *parent = nullptr);

    // Node data: the key ("G" + office, "Y|" + number) and, on ticket nodes,
    // the ticket's key and, in the decided tree, its opinion.
    static constexpr int kKeyRole = Qt::UserRole;
    static constexpr int kTicketRole = Qt::UserRole + 1;
    static constexpr int kOpinionRole = Qt::UserRole + 2;

    void Form_Load();
    void 签报列表();
    void 已审批的签报列表();
    void 显示签报单(const QString &key);
    QString 显示收费项目(const QString &code);

    void TreeView2_NodeClick(QTreeWidgetItem *node);
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click(int index);
    void Command6_Click();
    void Command7_Click();
    void Command10_Click();
    void Command11_Click();
    void Image1_Click();
    void MonthView1_DateClick(const QDate &date);
    void MSFlexGrid3_Click(int row, int col);
    void MSFlexGrid3_DblClick();

    // Left column
    QLabel *Label1_13;
    QPushButton *Command1, *Command7;
    QTreeWidget *TreeView2;
    // The sheet
    QGroupBox *Frame2;
    QFrame *Picture1;
    QLabel *Label2;
    QLineEdit *Text3, *Text7, *Text5[2], *Text4[10];
    QPlainTextEdit *Text1;
    FlexGrid *MSFlexGrid3;
    QPushButton *Command10;
    // Deciding
    QGroupBox *Frame1;
    QPlainTextEdit *Text2;
    QPushButton *Command3, *Command4, *Command2;
    // Decided panel
    QFrame *Picture2;
    QToolButton *Image1;
    QTreeWidget *TreeView1;
    QGroupBox *Frame4;
    QCheckBox *Check1[3];
    QLineEdit *Text6[5];
    QToolButton *Command5[4];
    QPushButton *Command6;
    QCalendarWidget *MonthView1;
    // Status panel
    QFrame *Picture3;
    FlexGrid *MSFlexGrid2;
    QPushButton *Command11;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void ClearApprovalSheet();
    void OpenAttachment();
    void decide(bool approve);
    void fillTree(QTreeWidget *tree, const QList<discounts::ListedTicket> &tickets, bool decided);
    void placePanels();

    int m_calendarBox = -1;   // the date box the calendar writes into
    bool m_sized = false;
};
