#pragma once
// The space window: a garage drawn as a plan of its spaces coloured by
// ownership category, the information popup of a space, the edit panel with
// the ownership history, and the category editor. Every panel works on the
// one SpaceWindowState of the window.
#include "resources/owner_settlement_store.h"
#include "resources/space_store.h"
#include "resources/space_window_state.h"

#include "resources/ownership_categories.h"

#include <QHash>
#include <QList>
#include <QWidget>

class FlexGrid;
class QButtonGroup;
class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTextEdit;
class QToolButton;
class QTreeWidget;

class CW车位设置 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit CW车位设置(QWidget *parent = nullptr);

    // The state every panel reads and changes.
    SpaceWindowState &state() { return m_state; }
    const SpaceWindowState &state() const { return m_state; }

    // Public operations of the window.
    bool CheckData();
    void 显示应收帐();       // the settlement of a previous owner plugs in here
    void 显示产权颜色();     // the legend
    void LoadCategoryList();
    void LoadEstateTree();   // the owner picker's tree plugs in here

    void Form_Load();
    void Combo1_Click(int index);
    void Check4_Click();
    void BuildGaragePlan();
    void Image2_Click(int index);
    void MSFlexGrid1_Click();
    void MSFlexGrid1_Scroll();
    void Picture2_Click();
    void Command1_Click(int index);
    void Command9_Click();
    void MSFlexGrid3_Click();
    void Text6_Change();
    void Command12_Click();
    void Command13_Click();
    void MonthView1_DateClick(const QDate &date);
    void Command10_Click();
    void Command11_Click();
    void Label8_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void MSFlexGrid2_Click();
    void ImageCombo1_Click();
    // Owner picker, new owner, copy, uniform fee and settlement (CW车位设置_ownership.cpp).
    void Command7_Click();
    void TreeView1_DblClick();
    void Command8_Click();
    void Command2_Click();
    void Command14_Click();
    void Command15_Click();
    void Command6_Click();
    void Command16_Click();
    void Command17_Click();
    void Command18_Click();

    // The edit panel's fields as they stand.
    spaces::PanelInput panelInput() const;
    // The entries of Combo3 ("code name").
    QStringList chargeItems() const;

    // Top bar
    QFrame *Picture9;
    QComboBox *Combo1_0;          // "Combo1(0)": offices
    QPushButton *Label8;          // "编辑产权类别"
    QLabel *Label6_0;             // "Label6(0)": "产权不明确"
    QList<QLabel *> Label6;       // Label6(1)... one per category
    QPushButton *Command10;       // "退出"
    // Left column and plan
    QCheckBox *Check4;            // "按车位名称显示"
    QListWidget *Combo1_1;        // "Combo1(1)": garages, a list always open
    QLabel *Label5_1;             // "Label5(1)": the numbering prefix
    FlexGrid *MSFlexGrid1;        // the plan
    QLabel *Image1;               // highlight of the selected cell
    // Popup
    QFrame *Picture1;
    QToolButton *Picture2;
    QTextEdit *Text2;
    QPushButton *Command9;        // "车位信息修改"
    QPushButton *Command11;       // "关闭"
    // Edit panel
    QFrame *Picture8;
    QLineEdit *Text1_0, *Text1_2, *Text1_3;
    QTextEdit *Text1_1;           // "位置说明", multi-line
    QComboBox *Combo2;            // 车型
    QComboBox *ImageCombo1;       // 产权类别
    QLabel *Picture4;             // 对应颜色
    QPushButton *Command6;        // "全车库统一收费标准"
    QLineEdit *Text6;             // 产权人
    QToolButton *Command7;        // owner picker
    QCheckBox *Check1;            // "产权人自用"
    QComboBox *Combo3;            // 收费项目
    QLineEdit *Text4, *Text7, *Text8, *Text5, *Text13, *Text12;
    QToolButton *Command12, *Command13, *Command18;
    QPushButton *Command16, *Command17;   // "结账", "结账确定"
    FlexGrid *MSFlexGrid3;        // ownership history
    QPushButton *Command2;        // "车位产权复制"
    QPushButton *Command8;        // "新产权人" / "取消"
    QPushButton *Command1_2;      // "Command1(2)": "确定"
    QPushButton *Command1_1;      // "Command1(1)": "删除"
    QToolButton *Image2[4];       // close pictures of Picture8, Picture3, Picture7, Picture5
    // Category editor
    QFrame *Picture3;
    FlexGrid *MSFlexGrid2;
    QLineEdit *Text3;
    QGroupBox *Frame2;
    QRadioButton *Option1[7];
    QCheckBox *Check2;
    QPushButton *Command3, *Command4, *Command5;
    // Copy dialog
    QFrame *Picture5;
    QLabel *Label4_0, *Label4_3;  // "Label4(0)" title, "Label4(3)" note
    QLineEdit *Text9, *Text10;    // 起始车位, 终止车位
    QCheckBox *Check3, *Check5;   // "只复制产权类别", "忽略已有类别"
    QPushButton *Command14, *Command15;   // "确定", "取消"
    // Settlement panel
    QFrame *Picture7;
    QLabel *Label产权人;           // "产权人：" and the owner under settlement
    FlexGrid *MSFlexGrid4;        // the receivables under settlement
    QLineEdit *Text11[3];         // 应收, 应退, 应收合计
    QCheckBox *Check6;            // "不做清账处理"
    QTreeWidget *TreeView1;
    QCalendarWidget *MonthView1;
    QStatusBar *StatusBar1;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTopBar();
    void buildPlan();
    void buildPopup();
    void buildEditPanel();
    void buildCategoryEditor();
    void buildOtherPanels();
    void buildOwnershipPanels();
    void openSettlement(int historyRow);
    void offerSettlementOrNewOwner();
    void startNewOwner();
    void layoutControls();
    void resetEditPanel();
    void toggleCalendar(QLineEdit *box, const QString &tag);
    void clearColourOptions();
    std::optional<int> chosenColour() const;
    void selectCategoryRow(qint64 id);
    void fillHistoryRow(int row, const spaces::OwnershipRecord &r);
    int historyRowOf(qint64 ownershipId) const;   // 0 when the grid has no such row
    void selectHistoryRow(int row);               // moves the cursor without loading
    void showSettlementOf(std::optional<qint64> ownershipId);   // the settlement panel of a period
    void clearOwnerFields();
    void loadHistoryGrid();                       // the space's periods from the database
    void showSpaceAsStored();                     // the selected space and its periods read again
    // The space's own fields and its copy of the owner from its stored row;
    // what the next save compares the space with.
    void showSpaceFields(const spaces::SpaceRecord &s);
    // After a save: the space, its periods and the saved period as stored.
    void showSaved(const spaces::SpaceRecord &s, qint64 ownershipId);
    QString popupText(const spaces::SpaceRecord &s) const;
    int planWidthTwips() const;
    void fitCellText(int row, int col);
    QRect planCellTextRect(int col, int row) const;   // room for a cell's text
    static constexpr qreal kSmallestCellPointSize = 6.0;
    QString officeCode() const;

    SpaceWindowState m_state;
    QButtonGroup *m_options = nullptr;
    QString m_calendarTag;                       // MonthView1's tag
    std::optional<qint64> m_chosenCategory;      // the category row the user picked
    QHash<qint64, categories::Category> m_categoryRows;   // the categories as listed
    // The space and its periods as the panel loaded them: a save writes what
    // the fields changed of these, never a value stored elsewhere since.
    spaces::LoadedSpace m_loadedSpace;
    QHash<qint64, spaces::Columns> m_loadedHistory;
    // The panel as it stood once the selected period was put into it (or
    // last saved): what the user changed since is what a save of the period
    // writes.
    std::optional<spaces::PanelInput> m_shownPeriod;
    // The ownership whose receivables the settlement panel shows: "结账"
    // classifies it, wherever the history's cursor has moved since.
    std::optional<qint64> m_settlementShown;
    // What "结账" classified; "结账确定" applies exactly this.
    std::optional<settlement::OwnershipSettlement> m_settlement;
    bool m_selfUseBeforeNewOwner = false;        // "产权人自用" as a new owner started
    bool m_fillingHistory = false;               // the window itself moves the history's cursor
};
