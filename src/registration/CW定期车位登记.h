#pragma once
// The periodic registration window: an office and a garage are chosen, the
// garage is drawn as a map of its spaces, a click on a space opens its
// popup, and the entry panel registers a user on a free space or without a
// fixed space, with the charge items of the registration. Every panel works
// on the one RegistrationWindowState of the window.
#include "registration/registration_store.h"
#include "registration/registration_window_state.h"

#include <QColor>
#include <QDate>
#include <optional>
#include <QWidget>

namespace registration_changes {
struct RegistrationRow;
}
class CustomerPickerPanel;
class FlexGrid;
class GroupedVehiclesPanel;
class RegistrationListPanel;
class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QToolButton;

// The entry panel's fields and keys as they stand.
struct RegistrationEntry
{
    QString 停车证编号;   // Text1(0)
    QString 牌照号;       // Text1(1)
    QString 车主姓名;     // Text1(2)
    QString 联系电话;     // Text1(3)
    QString 身份证;       // Text1(4)
    QString 地址;         // Text1(5)
    QString 登记日期;     // Text1(6)
    QString 备注;         // Text1(7)
    QString 车位编号;     // Text1(8): the space number or "<非固定车位>"
    QString 联系人;       // Text1(9)
    QString 车位名称;     // Text1(10)
    QString 车型;         // Combo1, empty when none chosen
    QString 用户类型;     // Combo3, empty when none chosen
    QString ownerKey;     // tag of Text1(2)
    QString residentKey;  // tag of Text1(5)
    QString spaceVehicleType;   // tag of Combo1
    qint64 登记ID = 0;    // tag of Text2
};

class CW定期车位登记 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit CW定期车位登记(QWidget *parent = nullptr);

    RegistrationWindowState &state() { return m_state; }
    const RegistrationWindowState &state() const { return m_state; }

    // The entry panel as it stands, and the panel filled from a map record.
    RegistrationEntry entry() const;
    void loadEntryFromCell(const SpaceCell &cell, bool nonFixed);
    // The office and garage chosen (empty when none).
    QString officeCode() const;
    const GarageEntry *garage() const;
    // The colour of a legend label Label2(i), and the state colours of the map.
    QColor legendColour(int index) const;
    // A map cell's record after a change of its registration (modifying and
    // cancelling use it too): colour, text and record in place.
    void paintCell(int row, int col, const QColor &colour, const QString &text);

    // Start-up and the header (CW定期车位登记.cpp).
    void Form_Load();
    void Combo2_Click(int index);
    void ChooseGarage();             // the garage list's choice
    void Check2_Click();
    void Command9_Click();
    void LoadGrid();
    void showCounters();

    // The map, the popup and the entry panel (CW定期车位登记_entry.cpp).
    void MSFlexGrid2_Click();
    void Command6_Click();
    void Command7_Click();           // also Picture2
    void Command3_Click();
    void Command1_Click(int index);  // the dispatcher
    void Picture5_Click();           // also Command1(2)
    void Combo3_Click(bool byUser);
    void Command12_Click();
    void MonthView1_DateClick(const QDate &date);
    void ClearEntryFields();
    void 登记处理();
    std::optional<QDate> checkedEntryDate(const RegistrationEntry &e);

    // The charge items (CW定期车位登记_charges.cpp).
    void PresetFixedCharge();
    void PresetNonFixedCharge();
    void LoadChargeItems(qint64 registrationId);
    void MSFlexGrid3_Click();        // the row selection
    void Command8_Click();
    void List2_Pick();
    void Text3_Enter();
    void Text3_Escape();
    bool SaveChargeItemRow();
    void Command5_Click();
    void Command4_Click();
    void Command13_Click();
    void Command14_Click();
    void Command15_Click();          // also Picture7

    // Modifying, cancelling, the registration list, the pickers and the
    // grouped vehicles (CW定期车位登记_completion.cpp).
    void 修改处理();
    void storeInCurrentCell(const registration_changes::RegistrationRow &stored);
    void 注销处理();
    void 输出一栏表();
    void 分组车辆列表();
    void Command10_Click();
    void Command2_Click();
    void Command16_Click();

    // Header
    QComboBox *Combo2_0;          // "Combo2(0)": offices
    QComboBox *Combo2_1;          // "Combo2(1)": garages
    QLabel *Label3_0, *Label3_1, *Label3_4, *Label3_5;
    QLabel *Label4_0, *Label4_1;  // counters
    QPushButton *Command10;       // "登记一栏表"
    QPushButton *Command3;        // "非固定车位登记"
    QPushButton *Command9;        // "退出"
    QLabel *Label2[5];            // the legend
    QCheckBox *Check2;            // "按车位名称显示"
    QLineEdit *Text5;             // cell width
    FlexGrid *MSFlexGrid2;        // the map
    QStatusBar *StatusBar1;
    QList<QLabel *> StatusPanels; // its nine panels
    // Popup and marker
    QFrame *Picture1;
    QLabel *Label3_3;
    QTextEdit *Text2;
    QPushButton *Command6, *Command7;
    QToolButton *Picture2;
    QLabel *Image1;
    // Entry panel
    QFrame *Picture3;
    QLabel *Label3_2;             // title
    QToolButton *Picture5;
    QFrame *Frame1;
    QLineEdit *Text1[11];
    QLabel *Label1_5;             // "登记日期"
    QComboBox *Combo1;            // 车型
    QComboBox *Combo3;            // 车主类型
    QToolButton *Command2;        // "…"
    QPushButton *Command1_0, *Command1_2, *Command1_3;
    QToolButton *Command12;       // calendar
    QCalendarWidget *MonthView1;
    QPushButton *Command13, *Command16;
    QGroupBox *Frame2;            // "收费设置"
    FlexGrid *MSFlexGrid3;
    QListWidget *List2;
    QToolButton *Command8;
    QLineEdit *Text3;
    QDateEdit *DTPicker1;
    QPushButton *Command4, *Command5;
    QLabel *Label1_11;
    // Copy panel
    QFrame *Picture6;
    QLabel *Label4_5;
    QLineEdit *Text9, *Text10;
    QCheckBox *Check3;
    QPushButton *Command14, *Command15;
    QToolButton *Picture7;
    // Registration list, grouped vehicles, customer picker
    RegistrationListPanel *Picture4;
    GroupedVehiclesPanel *Picture8;
    CustomerPickerPanel *Picture9;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader();
    void buildMap();
    void buildPopup();
    void buildEntryPanel();
    void buildChargeFrame(QWidget *parent);
    void buildCopyPanel();
    void buildCompletionPanels();
    void layoutControls();
    void layoutCompletionPanels();
    void setPanelOpen(bool open);
    void keepFocusWhenHiding(QWidget *panel);
    void showPopupForCurrentCell();
    QRect cellRect(FlexGrid *grid, int row, int col) const;
    int mapWidthTwips() const;
    void appendGridRow(const QString &name, const QString &amount, const QString &code, const QString &id, int data);
    void resetChargeGrid();
    int chargeRow() const;           // the charge row chosen, else the grid's current row
    void placeChargeEditors();       // the picker and the amount editor over the chosen row
    void takeBackUnstoredEdit(int row);
    // "注销" turns the date box into the cancellation date (today at first,
    // its label says so); leaving that mode gives the box back the
    // registration date it held, when asked to.
    void enterCancelDate();
    void leaveCancelDate(bool restoreRegistrationDate);

    RegistrationWindowState m_state;
    QString m_lastUserType;       // the user type before the current choice
    QString m_skipsNamedFor;      // the garage whose unplaced spaces were named
    bool m_popupFromCell = false; // the entry panel was opened from a map cell
    bool m_cancelDate = false;    // the date box holds the cancellation date
    QString m_heldRegistrationDate;   // the registration date box's text meanwhile
};
