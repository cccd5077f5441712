/*
 * Implements the single export window. instance() builds it on demand under the visible main
 * window, and a caller hands it a source grid through Config. The user then ticks columns in a
 * two-row chooser grid and names the workbook, title and sheet. Config copies the source's headers
 * into the chooser, ticks every headed column and watches the source model, setting
 * m_sourceChanged on any structural or text change. Command2_Click checks the title and sheet
 * boxes, then To_Execl rereads the source grid, turns the chooser's ticks into a per-column list
 * and passes it to WriteGridToWorkbook with the path, title, tag and today's date.
 */
#include "common/frmToExcel.h"

#include "common/database_file.h"
#include "common/file_dialogs.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "common/worksheet_writer.h"
#include "platform/clock.h"
#include "platform/desktop.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Marks a column as chosen in row 1 of the chooser; To_Execl treats any non-empty text there as
// ticked and an empty cell as not.
const QString kTick = QStringLiteral("√");
// Held as a QPointer, so it reads null once the window has been deleted, and instance() then
// builds a new one.
QPointer<frmToExcel> gInstance;
} // namespace

// A frameless tool window whose fixed size goes through twipsToPixels: 5070 twips gives (5070 + 7)
// / 15 = 338 pixels wide and 3795 gives 253 high.
frmToExcel::frmToExcel(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmToExcel"));
    setWindowTitle(QStringLiteral("输出到Excel"));
    // 5070 × 3795 twips
    setFixedSize(FlexGrid::twipsToPixels(5070), FlexGrid::twipsToPixels(3795));

    // Index 0 is the file path, 1 the document title and 2 the sheet name; Config, Command1_Click,
    // Command2_Click and To_Execl rely on this order.
    const char *labels[3] = {"Excel文件路径和名称", "文档标题", "工作表名称"};
    for (int i = 0; i < 3; ++i) {
        Label1[i] = new QLabel(QString::fromUtf8(labels[i]), this);
        Label1[i]->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        Text1[i] = new QLineEdit(this);
        Text1[i]->setObjectName(QStringLiteral("Text1(%1)").arg(i));
    }
    Command1 = new QToolButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Command1->setToolTip(QStringLiteral("选择Excel文件"));
    Check1 = new QCheckBox(QStringLiteral("输出时启动Microsoft Excel程序"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setChecked(true);
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Grid1 = new FlexGrid(Shape1);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    // Row 0 holds the source's headers as the one fixed row and row 1 the ticks; with no fixed
    // columns every column can be clicked. No columns exist until Config.
    Grid1->setRows(2);
    Grid1->setCols(0);
    Grid1->setFixedRows(1);
    Grid1->setFixedCols(0);
    Command2 = new QPushButton(QStringLiteral("确定"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("退出"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->addWidget(new QLabel(QStringLiteral("提示: 打“√”表示要输出的列，双击可取消选择。"), StatusBar1), 1);
    // One dialog for the window's life; Command1_Click sets its mode, filters and folder again
    // before each use.
    CD1 = file_dialogs::create(this);
    CD1->setObjectName(QStringLiteral("CD1"));

    auto *form = new QGridLayout;
    form->setVerticalSpacing(2);
    form->addWidget(Label1[0], 0, 0);
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(2);
    pathRow->addWidget(Text1[0], 1);
    pathRow->addWidget(Command1);
    form->addLayout(pathRow, 0, 1);
    form->addWidget(Label1[1], 1, 0);
    form->addWidget(Text1[1], 1, 1);
    form->addWidget(Label1[2], 2, 0);
    form->addWidget(Text1[2], 2, 1);
    auto *shapeLayout = new QVBoxLayout(Shape1);
    shapeLayout->setContentsMargins(2, 2, 2, 2);
    shapeLayout->addWidget(Grid1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    outer->setSpacing(4);
    outer->addLayout(form);
    outer->addWidget(Shape1, 1);
    outer->addWidget(Check1);
    outer->addLayout(buttons);
    outer->addWidget(StatusBar1);

    connect(Grid1, &QTableWidget::cellClicked, this, &frmToExcel::Grid1_Click);
    connect(Grid1, &QTableWidget::cellDoubleClicked, this, &frmToExcel::Grid1_DblClick);
    connect(Command1, &QToolButton::clicked, this, &frmToExcel::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmToExcel::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmToExcel::Command3_Click);
    Form_Load();
}

frmToExcel *frmToExcel::instance()
{
    QPointer<frmToExcel> &single = gInstance;
    if (!single) {
        // A window of its own above the main window, without a task-bar entry.
        QWidget *owner = nullptr;
        // The last visible main window in the top-level list becomes the owner; with none the
        // window has no parent.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QMainWindow") && w->isVisible())
                owner = w;
        single = new frmToExcel(owner);
        // Any close deletes the window, so the chooser, tag and watched source last for one export
        // session.
        single->setAttribute(Qt::WA_DeleteOnClose);
    }
    return single;
}

void frmToExcel::closeEvent(QCloseEvent *event)
{
    // A closed window is on its way out: the next caller gets a new one.
    if (gInstance == this)
        gInstance = nullptr;
    QWidget::closeEvent(event);
}

void frmToExcel::Form_Load()
{
    CenterInMdi(this);
}

void frmToExcel::Config(FlexGrid *grid, const QString &sheetName, const QString &title)
{
    // A null grid leaves everything as it was, including the earlier source and its watch.
    if (!grid)
        return;
    // setTag raises the flag; without it the tag of an earlier grid is dropped, and the flag is
    // reset so each setTag serves one Config only.
    if (!m_tagForNextConfig)
        m_tag.clear();
    m_tagForNextConfig = false;
    m_source = grid;
    // Dropping all columns first discards the old items and resets the per-column alignment and
    // width lists, so the new columns start with default codes and no stored width.
    Grid1->clearSpans();
    Grid1->setCols(0);
    Grid1->setRows(2);
    Grid1->setCols(grid->cols());
    for (int c = 0; c < grid->cols(); ++c) {
        // The source's header code, or its body code when none is set, aligns both the chooser's
        // header and its tick row.
        const int code = grid->fixedAlignment(c);
        Grid1->setTextMatrix(0, c, grid->textMatrix(0, c));
        Grid1->setFixedAlignment(c, code);
        Grid1->setColAlignment(c, code);
        Grid1->setTextMatrix(1, c, kTick);
    }
    // Under two header rows a column names both ("2024年1月(应收)").
    if (grid->fixedRows() == 2) {
        for (int c = 0; c < grid->cols(); ++c) {
            // Trimmed texts are compared so a second header that repeats the first (a header
            // spanning both rows) adds nothing.
            const QString second = grid->textMatrix(1, c);
            if (second.trimmed() != Grid1->textMatrix(0, c).trimmed())
                Grid1->setTextMatrix(0, c, Grid1->textMatrix(0, c) + u'(' + second + u')');
        }
    }
    // Widths are fitted after the combined headers are in place; the hiding below runs afterwards
    // so the fit cannot widen a headerless column again.
    AutoFitGridColumns(Grid1, this);
    // A column without a header is neither shown nor exported.
    for (int c = 0; c < Grid1->cols(); ++c) {
        // An empty header gets width 0, which hides the column, and loses its tick, so To_Execl
        // counts it as unticked.
        if (Grid1->textMatrix(0, c).isEmpty()) {
            Grid1->setColWidth(c, 0);
            Grid1->setTextMatrix(1, c, QString());
        }
    }
    Text1[1]->setText(title);
    Text1[2]->setText(sheetName);
    // From here the export is of the grid as the chooser shows it.
    for (const QMetaObject::Connection &c : std::as_const(m_sourceWatch))
        disconnect(c);
    // Connections to an earlier grid are dropped first, so only the current source can mark the
    // export stale, and the flag restarts false.
    m_sourceWatch.clear();
    m_sourceChanged = false;
    const QAbstractItemModel *model = grid->model();
    const auto changed = [this] { m_sourceChanged = true; };
    // A cell's text counts; its colour or font (a row highlighted) does not.
    const auto textChanged = [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
        if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole))
            m_sourceChanged = true;
    };
    // Added or removed rows and columns and a model reset always mark the source changed; this
    // window is the connections' context, so they end when it is deleted.
    m_sourceWatch << connect(model, &QAbstractItemModel::dataChanged, this, textChanged)
                  << connect(model, &QAbstractItemModel::rowsInserted, this, changed)
                  << connect(model, &QAbstractItemModel::rowsRemoved, this, changed)
                  << connect(model, &QAbstractItemModel::columnsInserted, this, changed)
                  << connect(model, &QAbstractItemModel::columnsRemoved, this, changed)
                  << connect(model, &QAbstractItemModel::modelReset, this, changed);
}

// A click anywhere in a column ticks it again and centres its tick row (alignment code 4).
void frmToExcel::Grid1_Click(int row, int col)
{
    Q_UNUSED(row);
    if (col < 0)
        return;
    Grid1->setTextMatrix(1, col, kTick);
    Grid1->setColAlignment(col, 4);
}

// Emptying the tick cell unticks the column; a later single click restores it.
void frmToExcel::Grid1_DblClick(int row, int col)
{
    Q_UNUSED(row);
    if (col >= 0)
        Grid1->setTextMatrix(1, col, QString());
}

void frmToExcel::Command1_Click()
{
    const QString current = Text1[0]->text().trimmed();
    // An existing workbook may be picked or a new one named; an existing
    // one is added to, never overwritten, so nothing asks to confirm that.
    CD1->setAcceptMode(QFileDialog::AcceptSave);
    CD1->setOption(QFileDialog::DontConfirmOverwrite);
    CD1->setFileMode(QFileDialog::AnyFile);
    CD1->setNameFilters({QStringLiteral("Excel Flie (*.xlsx)"), QStringLiteral("All flie (*)")});
    CD1->selectNameFilter(QStringLiteral("Excel Flie (*.xlsx)"));
    CD1->setDefaultSuffix(QStringLiteral("xlsx"));
    // An empty path box opens the Documents folder, otherwise the folder of the typed path, even
    // if that file does not exist yet.
    CD1->setDirectory(current.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                        : QFileInfo(current).absolutePath());
    // Clears the name left from an earlier use so the dialog starts with an empty file name.
    CD1->selectFile(QString());
    if (CD1->exec() != QDialog::Accepted)
        return;
    const QStringList files = CD1->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    // The database file is never taken as a workbook.
    if (const QString refusal = db::databaseFileRefusal(files.first()); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Warning);
        return;
    }
    Text1[0]->setText(QDir::toNativeSeparators(files.first()));
}

void frmToExcel::Command2_Click()
{
    // Both the sheet name and the title are required here; the path is checked later in To_Execl.
    if (Text1[2]->text().isEmpty() || Text1[1]->text().isEmpty()) {
        msg::show(QStringLiteral("请输入标题内容"));
        return;
    }
    // m_source is a QPointer, so a source grid deleted since Config arrives as null and To_Execl
    // reports it as closed.
    if (To_Execl(m_source, Text1[1]->text(), Text1[2]->text())) {
        // Path and checkbox are read before close(), which for a window from instance() schedules
        // its deletion.
        const QString path = Text1[0]->text().trimmed();
        const bool show = Check1->isChecked();
        close();
        if (show)
            desktop::instance().openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        return;
    }
    msg::show(QStringLiteral("输出到Execl失败: ") + m_lastError, msg::Icon::Information);
}

void frmToExcel::Command3_Click()
{
    close();
}

bool frmToExcel::To_Execl(FlexGrid *grid, const QString &title, const QString &sheetName)
{
    // Cleared on entry so a failure message describes this call only.
    m_lastError.clear();
    const QString path = Text1[0]->text().trimmed();
    if (path.isEmpty()) {
        msg::show(QStringLiteral("请确定输出的文件名"), msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
        return false;
    }
    if (!grid) {
        m_lastError = QStringLiteral("要输出的表格已经关闭");
        return false;
    }
    // Only the grid Config was given is checked for changes; any other grid is written as it
    // stands.
    if (grid == m_source && m_sourceChanged) {
        m_lastError = QStringLiteral("要输出的表格内容已经改变，请关闭本窗口后重新输出");
        return false;
    }
    GridExport options;
    options.path = path;
    options.title = title;
    options.subtitle = m_tag;
    options.sheetName = sheetName;
    options.printDate = clock_::today();
    // One flag per source column; columns beyond the chooser's count count as unticked.
    for (int c = 0; c < grid->cols(); ++c)
        options.ticked << (c < Grid1->cols() && !Grid1->textMatrix(1, c).isEmpty());
    // On failure WriteGridToWorkbook fills m_lastError, which Command2_Click shows.
    return WriteGridToWorkbook(*grid, options, &m_lastError);
}

// The :: prefix calls the free function of the same name rather than this static member.
QString frmToExcel::RangeNom(int col, int row)
{
    return ::RangeNom(col, row);
}
