#pragma once
// The invoicing-item settings of each office ("开票项目设置"): the charge
// items with their tax-control numbers and names, rates and taxable
// accounts; copying them to other offices; the VAT interface directories
// (the office's .Cfg file) and the export-file numbering.
#include "collection/invoicing_items.h"

#include <QDialog>
#include <QList>

class FlexGrid;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;

class frm开票项目设置 : public QDialog   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit frm开票项目设置(QWidget *parent = nullptr);

    void 科目列表();
    void 获取编号();
    void Combo1_Click();
    void MSFlexGrid1_Click(int row, int col);
    void Text1_Enter();
    void Command1_Click();    // 保存
    void Label2_Click(int index);
    void Command4_Click();    // 应用
    void Command3_Click();    // … (account picker)
    void Command11_Click();   // 确定 (account)
    void Command5_Click();    // 保存 (directories)
    void Command6_Click(int index);   // … (pick a directory)
    void Command7_Click();    // 确定 (picker)
    void Command9_Click();    // 新建文件夹
    void Text4_Enter();       // rename the new folder
    void Command10_Click();   // 确定 (numbering)
    void showFolder(const QString &path);

    QComboBox *Combo1;
    FlexGrid *MSFlexGrid1;
    QLineEdit *Text1;
    QPushButton *Command1, *Command2, *Command3;
    QPushButton *Label2[3];
    QFrame *Picture1, *Picture2, *Picture3, *Picture4, *Picture5;
    QListWidget *List1;
    QPushButton *Command4;
    QTreeWidget *TreeView1;
    QLineEdit *Text6;
    QPushButton *Command11;
    QLineEdit *Text2[4];
    QPushButton *Command6[4];
    QPushButton *Command5;
    QLabel *Label1_7;
    QComboBox *Drive1;
    QListWidget *Dir1;
    QLineEdit *Text3, *Text4;
    QPushButton *Command7, *Command8, *Command9;
    QLineEdit *Text5[2];
    QLabel *Label1_11;
    QPushButton *Command10;
    QToolButton *Image1, *Image2, *Image3, *Image4, *Image5;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString officeCode() const;
    QString officeName() const;
    void hideEditor();
    void openEditor(int row, int col);
    void hidePanels(bool includingApply);
    void updatePreview();

    // What the grid showed of each item row when the office was loaded (the
    // texts of columns 3 to 6) and the stored row behind it: a save writes
    // only the rows whose texts the user changed, each over what was loaded.
    struct LoadedRow
    {
        QString texts[4];
        collection::TaxItemSetting stored;   // ID 0: the office had no row
    };
    QList<LoadedRow> m_loaded;   // grid row r at index r - 1
    collection::ExportNumbering m_numbering;   // as the numbering panel showed it

    int m_editRow = -1, m_editCol = -1;
    int m_pickerIndex = 0;
    QString m_newFolder;
};
