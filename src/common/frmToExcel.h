#pragma once
// The export window: the user picks the columns of a grid, the workbook file
// and the sheet, and the grid is written into the worksheet.
#include <QPointer>
#include <QString>
#include <QWidget>

class FlexGrid;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class QFrame;

class frmToExcel : public QWidget
{
public:
    explicit frmToExcel(QWidget *parent = nullptr);

    // The single instance, created on first use; closing the window ends it.
    static frmToExcel *instance();

    // Fills the column chooser from `grid` (kept, and read again on export)
    // and the title and sheet-name boxes. The grid is watched from here on:
    // once its rows, columns or cells change (a report built again, a list
    // read again), the export is refused, since the chooser and the subtitle
    // describe the grid as it was.
    void Config(FlexGrid *grid, const QString &sheetName, const QString &title);

    // The subtitle written into A2; set by the caller before Config. A Config
    // without a tag set for it clears the one of an earlier grid.
    void setTag(const QString &tag)
    {
        m_tag = tag;
        m_tagForNextConfig = true;
    }
    const QString &tag() const { return m_tag; }

    // Writes the ticked columns of `grid` into the workbook of the path box;
    // false after a failure, whose description lastError() then holds
    // (empty when the path box was empty).
    bool To_Execl(FlexGrid *grid, const QString &title, const QString &sheetName);
    static QString RangeNom(int col, int row);
    const QString &lastError() const { return m_lastError; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void Grid1_Click(int row, int col);
    void Grid1_DblClick(int row, int col);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    QLabel *Label1[3];
    QLineEdit *Text1[3];
    QToolButton *Command1;
    QCheckBox *Check1;
    FlexGrid *Grid1;
    QPushButton *Command2;
    QPushButton *Command3;
    QStatusBar *StatusBar1;
    QFileDialog *CD1;
    QFrame *Shape1;

    QPointer<FlexGrid> m_source;
    QList<QMetaObject::Connection> m_sourceWatch;
    bool m_sourceChanged = false;   // the grid changed after Config
    QString m_tag;
    bool m_tagForNextConfig = false;
    QString m_lastError;
};
