#pragma once
// The receivable-generation window: an office, an owner type and garages
// give the grid of payers (registrations or ownership periods); the ticked
// payers get their monthly receivables for the month range, generated on a
// worker thread while both progress bars move.
#include "receivables/generation_rows.h"

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class FlexGrid;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace receivables {
class GenerationRun;
}

// What the window keeps besides its controls.
struct GenerationWindowState
{
    QStringList OfficeCodes;     // parallel to Combo1's items
    QStringList GarageCodes;     // parallel to List1's items
    // One payer per data row of the grid (row r at index r − 1).
    QList<receivables::GenerationPayer> payers;
};

class CW表单生成 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit CW表单生成(QWidget *parent = nullptr);
    ~CW表单生成() override;

    const GenerationWindowState &state() const { return m_state; }
    // Rebuilds the grid from the office, the owner type, the ticked garages
    // and the first month.
    void 车库变更();
    bool isRowTicked(int row) const;
    bool isGenerating() const;

    void Form_Load();
    void Combo1_Click();
    void Combo3_Click();
    void List1_ItemCheck(QListWidgetItem *item);
    void Check1_Click();
    void Check2_Click();
    void MSFlexGrid1_Click();
    void Command1_Click(int index);
    void Command2_Click();

    QLabel *Label1_12;             // "Label1(12)" 管理项目
    QComboBox *Combo1;             // offices
    QLabel *Label1_0;              // "Label1(0)" 车主类型
    QComboBox *Combo3;             // owner types
    QCheckBox *Check1;             // "选择全部车库"
    QListWidget *List1;            // garages, ticked = chosen
    QCheckBox *Check2;             // "选择全部车主"
    FlexGrid *MSFlexGrid1;         // the payers
    QFrame *Picture1;              // month range, buttons, progress
    QLabel *Label1_9;              // "Label1(9)"
    QLineEdit *Text2[2];           // "Text2(0)", "Text2(1)": from and to month
    QPushButton *Command1_0;       // "Command1(0)" 应收生成
    QPushButton *Command2;         // 退出
    QProgressBar *ProgressBar1[2]; // over the payers, over the months of the chunk at work
    QLabel *Image1[2];             // hidden tick-box pictures: empty, ticked
    QStatusBar *StatusBar1;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void layoutControls();
    void placeMonthRange();
    void LoadReceivableGridRows(const QString &garageCode);
    void setRowPicture(int row, bool ticked);
    QString officeCode() const;
    void setBusy(bool busy);
    void generationProgressed(int payersDone, int payersTotal, int gridRow, int monthsDone, int monthsTotal);
    void generationFinished();

    GenerationWindowState m_state;
    QPixmap m_empty;
    QPixmap m_ticked;
    receivables::GenerationRun *m_run = nullptr;
    int m_runLastRow = 0;
    QList<QLabel *> m_statusPanels;
};
