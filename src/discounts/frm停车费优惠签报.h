#pragma once
// The discount request window: the office's requests as a tree by state,
// the request sheet on which one request is drafted or shown, the owner
// picker that ties a new request to a registration, the attachments and the
// approval status of the request shown. All panels work on one
// RequestFormState; the queries and writes are in request_store.
#include "discounts/request_state.h"
#include "discounts/request_store.h"

#include <QWidget>
#include <functional>
#include <optional>

class FlexGrid;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the window knows beside its controls.
struct RequestFormState
{
    QString officeCode;                         // the office chosen in Combo1
    QList<discounts::GarageEntry> garages;      // one per item of Combo6
    QList<discounts::ChargeItem> items;         // one per item of List1
    std::optional<qint64> pickedRegistration;   // the registration picked in the picker's tree
    // The registration the sheet is about: confirmed in the picker for a new
    // request, the stored draft's own otherwise (empty when it is gone).
    std::optional<discounts::Registration> registration;
    bool isNew = false;                         // a new request not yet saved
    std::optional<discounts::RequestRecord> shown;   // the stored request on the sheet
    bool hasRequest() const { return isNew || shown.has_value(); }
    bool isEditable() const { return isNew || (shown && shown->state == discounts::RequestState::Draft); }
};

class frm停车费优惠签报 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm停车费优惠签报(QWidget *parent = nullptr);

    RequestFormState &state() { return m_state; }
    const RequestFormState &state() const { return m_state; }

    // A request was decided in the approval window: the tree lists it under
    // its state now, and the sheet, when it shows that request, shows it as
    // it now is; another request or a draft on the sheet stays as it is.
    void RequestDecided(const QString &number);

    // Chooses the file to attach; tests put their own in place of the dialog.
    static std::function<QString(QWidget *)> &fileChooser();
    // The window's own chooser, "添加附件" (the one fileChooser starts with).
    static QString chooseAttachment(QWidget *parent);

    void Form_Load();
    void Combo1_Click();
    void Combo4_Click();
    void Command13_Click();
    void TreeView2_NodeClick(QTreeWidgetItem *node, QTreeWidgetItem *previous);
    void Command8_Click();
    void Command1_Click();
    void Command9_Click();
    void Command4_Click();    // "提交发送"
    void Command12_Click();   // "数据处理"
    void Command2_Click();
    void Combo6_Click();
    void TreeView1_NodeClick(QTreeWidgetItem *node);
    void Command15_Click();
    void Command14_Click();
    void Image5_Click();
    void Command5_Click();
    void List1_Click();
    void Text4_Change(int index);
    void Command3_Click();
    void Command7_Click();
    void MSFlexGrid3_Click(int row, int col);
    void MSFlexGrid3_DblClick();
    void Command10_Click();
    void Command11_Click();

    void 签报列表();
    void 显示签报单(const QString &nodeKey);
    void 登记信息列表(const QString &office, const QString &garage);
    QString 显示收费项目(const QString &code);

    // Left column
    QComboBox *Combo1;
    QTreeWidget *TreeView2;
    QGroupBox *Frame5;
    QComboBox *Combo4;
    QLineEdit *Text14;
    QLabel *Label1_15;
    QPushButton *Command13;
    // Buttons
    QPushButton *Command8, *Command1, *Command4, *Command9, *Command12, *Command2;
    QStatusBar *StatusBar1;
    // The sheet
    QGroupBox *Frame2;
    QFrame *Picture1;
    QLabel *Label2;
    QLabel *Label1_12;
    QLabel *Label1_18;
    QFrame *Shape1_2;
    QLineEdit *Text3, *Text7;
    QDateEdit *DTPicker1, *DTPicker2;
    QGroupBox *Frame3;
    QLineEdit *Text4[10];
    QToolButton *Command5;
    QListWidget *List1;
    QPlainTextEdit *Text1;
    FlexGrid *MSFlexGrid3;
    QPushButton *Command3, *Command7, *Command10;
    // Owner picker
    QFrame *Picture2;
    QComboBox *Combo6;
    QLineEdit *Text2;
    QPushButton *Command15, *Command14;
    QTreeWidget *TreeView1;
    QToolButton *Image5;
    // Approval status
    QFrame *Picture3;
    FlexGrid *MSFlexGrid2;
    QPushButton *Command11;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildSheet(QWidget *host);
    void buildPicker();
    void buildStatusPanel();
    void ClearRequestSheet();
    // Empties the sheet, its number, attachments and status view: nothing
    // is shown, so nothing can act on a request.
    void showNoRequest();
    void setRequestButtons(const discounts::RequestButtons &b);
    void setSheetEditable(bool editable);   // the amount, reason and start date
    void pickItem(int index);
    void recomputePercent();
    bool confirmDroppingAttachments();
    bool hasUnsavedAttachments() const;
    void addAttachmentRow(const QString &text, const QString &key);
    void renumberAttachments();
    void OpenAttachment();
    void listAttachments(const QString &number);
    QTreeWidgetItem *groupNode(const QString &key) const;
    QTreeWidgetItem *requestNode(const QString &number) const;
    void selectQuietly(QTreeWidgetItem *node);
    std::optional<discounts::GarageEntry> garageOf(const QString &code) const;
    // True when the sheet differs from the stored draft it shows.
    bool sheetChanged() const;
    // Moves the request's node under a group and shows it again from the database.
    void moveAndShow(const QString &number, discounts::RequestState group);

    RequestFormState m_state;
    bool m_sized = false;
};
