/*
 * Shows a garage's parking spaces as a plan grid, lets the user view and edit a space and its
 * ownership periods, and maintains the ownership categories and their colours. The constructor
 * builds the widgets, and Form_Load then fills the office, vehicle-type, category and charge-item
 * lists. Picking an office (Combo1_Click(0)) loads its garages, and picking a garage
 * (Combo1_Click(1)) builds the plan, filling m_state.plan and m_state.PlanCells. A click on a cell
 * loads the space into the edit panel and records what was loaded (m_loadedSpace, m_loadedHistory,
 * m_shownPeriod), and the next save compares against that record. Command8's text serves as the
 * mode the handlers test: "新产权人" while an ownership period is shown, "取消" otherwise.
 */
#include "resources/CW车位设置.h"
#include "resources/text_limits.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "resources/loaded_record.h"
#include "resources/ownership_categories.h"
#include "resources/plan_geometry.h"
#include "resources/space_window_widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace space_widgets;

namespace {

// The pointer shows an hourglass for as long as it lives.
struct Hourglass
{
    // Paired with the destructor, so an early return or a thrown db::Error inside the scope still
    // restores the pointer.
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

// Prefers the driver's native code as text and falls back to the numeric error number when that
// code is empty.
QString errorNumber(const db::Error &e)
{
    return e.nativeCode().isEmpty() ? QString::number(e.number()) : e.nativeCode();
}

// number, a blank, description; information icon, titled with the file name
void showNumberedError(const db::Error &e)
{
    // Gives, for example, "19 constraint failed" when the native code is "19".
    msg::show(errorNumber(e) + u' ' + e.text(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
}

// Shows the text without a number; the category handlers use this form.
void showDescription(const db::Error &e)
{
    msg::show(e.text(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
}

} // namespace

// The build steps create the widgets that layoutControls places, and Form_Load runs last because
// it fills those widgets from the database.
CW车位设置::CW车位设置(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CW车位设置"));
    setWindowTitle(QStringLiteral("车位设置"));
    resize(1180, 760);
    buildTopBar();
    buildPlan();
    buildPopup();
    buildEditPanel();
    buildCategoryEditor();
    buildOtherPanels();
    layoutControls();
    // CheckData later tests the same box list with textlimits::refused before any save.
    textlimits::apply(this, resources::SpaceTextBoxes());
    Form_Load();
}

void CW车位设置::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs after the base handler, so widget positions follow the new size on every resize.
    layoutControls();
}

void CW车位设置::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    MaximiseWhenActivated(this);
}

int CW车位设置::planWidthTwips() const
{
    // std::max keeps a negative width from reaching the conversion; plan::layoutFor uses this
    // width to choose the plan's columns.
    return FlexGrid::pixelsToTwips(std::max(MSFlexGrid1->width(), 0));
}

QString CW车位设置::officeCode() const
{
    // The office code comes from the chosen combo text, not from a stored index.
    return OfficeCodeOf(Combo1_0->currentText());
}

// ---------------------------------------------------------------- load

void CW车位设置::Form_Load()
{
    // All list loads share one try block, so a db::Error stops the remaining lists and shows one
    // message. The history grid setup below is outside the block and still runs.
    try {
        LoadOfficeList(Combo1_0, OfficeListRule::Standard);
        Combo2->clear();
        for (const db::Row &r : db::select(QStringLiteral("SELECT 车型 FROM 车型 ORDER BY ID")))
            Combo2->addItem(r.text(QStringLiteral("车型")));
        // No vehicle type is preselected; an index of -1 leaves the box empty.
        Combo2->setCurrentIndex(-1);
        显示产权颜色();
        LoadCategoryList();
        Combo3->clear();
        // Only items of the "停车收费" kind that have no end date are listed, ordered by DH, each as
        // "DH XM". chargeItems() reads these texts back, and spaces::itemWithCode matches them by
        // code.
        for (const db::Row &r : db::select(
                 QStringLiteral("SELECT DH, XM FROM SETUPSFXM WHERE 收费类别 = ? AND 终止日期 IS NULL ORDER BY DH"),
                 {QStringLiteral("停车收费")}))
            Combo3->addItem(r.text(QStringLiteral("DH")) + u' ' + r.text(QStringLiteral("XM")));
        Combo3->setCurrentIndex(-1);
    } catch (const db::Error &e) {
        // Shown as "出现错误(code) text" without the file title used by the other handlers.
        msg::show(QStringLiteral("出现错误(") + errorNumber(e) + QStringLiteral(") ") + e.text(), msg::Icon::Information);
    }

    // The history grid: one header row and one fixed column.
    MSFlexGrid3->setFixedRows(1);
    MSFlexGrid3->setFixedCols(1);
    MSFlexGrid3->setRows(1);
    // The format string has eleven segments, the last one untitled. Column 10 holds the owner's
    // ZH_ID (MSFlexGrid3_Click reads it) and is hidden below.
    MSFlexGrid3->setCols(11);
    MSFlexGrid3->setFormatString(
        QStringLiteral("<序 |<变更日期   |<计费日期   |<产权人       |^自用|<收费项目        |>金额     |<车牌号|<联系电话            |<结账日期|"));
    const QFontMetrics fm(font());
    for (int c = 0; c < MSFlexGrid3->cols(); ++c)
        MSFlexGrid3->setColWidth(c, FlexGrid::pixelsToTwips(fm.horizontalAdvance(MSFlexGrid3->textMatrix(0, c))) + 120);
    // On both grids the last column holds a key rather than text: the category id in MSFlexGrid2,
    // the ZH_ID in MSFlexGrid3. A width of 0 hides it.
    for (FlexGrid *g : {MSFlexGrid2, MSFlexGrid3}) {
        for (int c = 0; c < g->cols(); ++c)
            g->setFixedAlignment(c, 4);
        g->setColWidth(g->cols() - 1, 0);
    }
}

// ---------------------------------------------------------------- office, garage, plan

void CW车位设置::Combo1_Click(int index)
{
    // Index 1 means a garage was picked and builds its plan, index 0 means an office was picked
    // and reloads its garages, and any other index does nothing. The popup is hidden in every
    // case.
    Picture1->hide();
    if (index == 1) {
        BuildGaragePlan();
        MSFlexGrid1->setEnabled(true);
        return;
    }
    if (index != 0)
        return;
    // LoadGarageList
    MSFlexGrid1->clearContents();
    // With zero rows and columns the old plan disappears before the new office's garages are
    // listed.
    MSFlexGrid1->setCols(0);
    MSFlexGrid1->setRows(0);
    Combo1_1->clear();
    Text1_0->clear();
    Text1_1->clear();
    // Without a plan there is no space to edit.
    Picture8->hide();
    Image1->hide();
    // An empty garage code makes MSFlexGrid1_Click and the save in Command1_Click return early, so
    // no space can be edited until a garage's plan is built.
    m_state.garageCode.clear();
    m_state.clearSelection();
    m_state.officeCode = officeCode();
    try {
        // GarageCodes runs parallel to Combo1_1: the list row i has its code at index i, and
        // BuildGaragePlan reads the code by the list's current row.
        m_state.GarageCodes.clear();
        for (const spaces::GarageItem &g : spaces::loadGarageList(m_state.officeCode)) {
            Combo1_1->addItem(u'[' + g.code + QStringLiteral("] ") + g.name);
            m_state.GarageCodes.append(g.code);
        }
        LoadEstateTree();
    } catch (const db::Error &e) {
        showNumberedError(e);
    }
}

void CW车位设置::Check4_Click()
{
    // Check4 switches the cells between names and numbers, so the plan is rebuilt only when an
    // office and a garage are both chosen.
    if (Combo1_0->currentIndex() >= 0 && Combo1_1->currentRow() >= 0)
        Combo1_Click(1);
}

void CW车位设置::BuildGaragePlan()
{
    const int listIndex = Combo1_1->currentRow();
    // Returns when no garage row is current or the row has no matching entry in GarageCodes.
    if (listIndex < 0 || listIndex >= m_state.GarageCodes.size())
        return;
    Text1_0->clear();
    Text1_1->clear();
    Combo2->setCurrentIndex(-1);
    const QString office = officeCode();
    const QString garage = m_state.GarageCodes.at(listIndex);

    // Updates stay off while the cells are filled. Each exit (no garage info, a caught error, the
    // normal end) turns them back on.
    Hourglass hourglass;
    MSFlexGrid1->setUpdatesEnabled(false);
    QStringList skipped;
    try {
        // Without stored info for the garage the plan stays at one empty cell and garageCode stays
        // empty, so cell clicks do nothing.
        const auto info = spaces::loadGarage(office, garage);
        MSFlexGrid1->clearContents();
        MSFlexGrid1->setRows(1);
        MSFlexGrid1->setCols(1);
        // The state is cleared before filling. garageCode and plan are set only after the grid is
        // built, so an error midway leaves no garage selected.
        m_state.officeCode = office;
        m_state.garageCode.clear();
        m_state.plan = plan::Layout{};
        m_state.PlanCells.clear();
        m_state.clearSelection();
        if (!info) {
            MSFlexGrid1->setUpdatesEnabled(true);
            return;
        }
        Label5_1->setText(info->prefix ? QStringLiteral("车位编号以：“") + *info->prefix + QStringLiteral("”字开头")
                                       : QString());
        // The layout depends on the garage's capacity and on the grid's current width in twips.
        const plan::Layout layout = plan::layoutFor(info->capacity, planWidthTwips());
        MSFlexGrid1->setRows(layout.rows);
        MSFlexGrid1->setCols(layout.columns);
        for (int c = 0; c < layout.columns; ++c) {
            MSFlexGrid1->setColWidth(c, plan::kCellTwips);
            MSFlexGrid1->setColAlignment(c, 4);
        }
        const QColor buttonText = palette().color(QPalette::ButtonText);
        // Cells are numbered from 1. cellCount() may exceed capacity; those extra cells get no
        // number but are still painted white.
        for (qint64 k = 1; k <= layout.cellCount(); ++k) {
            const plan::CellPos p = plan::cellOfIndex(k - 1, layout);
            if (k <= layout.capacity) {
                MSFlexGrid1->setTextMatrix(p.row, p.col, plan::cellNumberText(k));
                MSFlexGrid1->setCellForeColor(p.row, p.col, buttonText);
                // Numbers below 1000 keep the grid's plain font; longer ones may need a smaller
                // font to fit.
                if (k >= 1000)
                    fitCellText(p.row, p.col);
            }
            MSFlexGrid1->setCellBackColor(p.row, p.col, kWhite);
        }
        m_state.garageCode = garage;
        m_state.plan = layout;
        // One default PlanCell per plan cell, indexed by cell index (row × columns + col);
        // selectedCell() later finds a clicked space here.
        m_state.PlanCells = QList<PlanCell>(qsizetype(layout.cellCount()));

        const QList<spaces::PlanSpace> rows = spaces::loadPlanSpaces(office, garage);
        QList<QString> numbers;
        numbers.reserve(rows.size());
        for (const spaces::PlanSpace &s : rows)
            numbers.append(s.cell.车位编号);
        // placeSpaces gives each stored number a cell index, or none when the number falls outside
        // the plan or repeats another. Those spaces are listed afterwards, with an empty number
        // shown as "(空)".
        const plan::Placement placement = plan::placeSpaces(numbers, layout);
        const bool byName = Check4->isChecked();
        for (int i = 0; i < rows.size(); ++i) {
            if (!placement.cellOf.at(i)) {
                skipped << (numbers.at(i).isEmpty() ? QStringLiteral("(空)") : numbers.at(i));
                continue;
            }
            const qint64 index = *placement.cellOf.at(i);
            const plan::CellPos p = plan::cellOfIndex(index, layout);
            const spaces::PlanSpace &s = rows.at(i);
            m_state.PlanCells[index] = s.cell;
            // Check4 decides whether the cell shows the space's name or its number.
            MSFlexGrid1->setTextMatrix(p.row, p.col, byName ? s.cell.车位名称 : s.cell.车位编号);
            // A space with a category colour gets that colour; one without stays white.
            MSFlexGrid1->setCellBackColor(p.row, p.col, s.colour ? categories::colorOf(*s.colour) : kWhite);
            fitCellText(p.row, p.col);
        }
    } catch (const db::Error &e) {
        // On an error the overlays below are not hidden, and no skipped list is shown.
        MSFlexGrid1->setUpdatesEnabled(true);
        showNumberedError(e);
        return;
    }
    MSFlexGrid1->setUpdatesEnabled(true);
    Picture8->hide();
    Picture1->hide();
    Image1->hide();
    if (!skipped.isEmpty()) {
        // Up to 20 skipped numbers are listed, joined by "、"; with 25 skipped, the first 20 are
        // followed by " 等25个".
        const int shown = 20;
        QString list = QStringList(skipped.mid(0, shown)).join(QStringLiteral("、"));
        if (skipped.size() > shown)
            list += QStringLiteral(" 等%1个").arg(skipped.size());
        msg::show(QStringLiteral("以下车位的编号不在平面图的车位范围内或与其他车位重复，未能显示：\n") + list,
                  msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
    }
}

// A cell shows its whole text: a text wider than the cell gets a smaller
// font, down to a size still readable; one still too wide is drawn on two or
// more lines (the plan's cells break a text anywhere). The full text is also
// the cell's tip.
void CW车位设置::fitCellText(int row, int col)
{
    QTableWidgetItem *item = MSFlexGrid1->item(row, col);
    if (!item)
        return;
    const QString text = item->text();
    const QRect box = planCellTextRect(col, row);
    const QFont plain = MSFlexGrid1->font();
    // pointSizeF() gives -1 for a font sized in pixels, so QFontInfo supplies the real point size
    // in that case.
    const qreal plainSize = plain.pointSizeF() > 0 ? plain.pointSizeF() : QFontInfo(plain).pointSizeF();
    QFont font = plain;
    // oneLine measures the text on a single line. onLines wraps it anywhere within the cell's
    // width, using a tall trial box, and checks both width and height.
    auto oneLine = [&] { return QFontMetrics(font).horizontalAdvance(text) <= box.width(); };
    auto onLines = [&] {
        const QRect r = QFontMetrics(font).boundingRect(QRect(0, 0, box.width(), 10000),
                                                        Qt::AlignCenter | Qt::TextWrapAnywhere, text);
        return r.width() <= box.width() && r.height() <= box.height();
    };
    // Shrinks the font in half points while `fits` fails, down to `smallest`.
    auto shrinkUntil = [&](const auto &fits, qreal smallest) {
        qreal size = plainSize;
        font.setPointSizeF(size);
        // Steps of half a point, clamped to the floor: from 9 down to a floor of 7 the sizes are
        // 9, 8.5, 8, 7.5, 7. From 7.3 the next step is 7, not 6.8.
        while (size > smallest && !fits()) {
            size = std::max(size - 0.5, smallest);
            font.setPointSizeF(size);
        }
        return fits();
    };
    const bool fits = oneLine();
    // A single line is tried first, down to one point above the smallest size. Only if that fails
    // is wrapping tried, down to the smallest size. Text that still does not fit stays at the
    // smallest size.
    if (!fits && !shrinkUntil(oneLine, kSmallestCellPointSize + 1))
        shrinkUntil(onLines, kSmallestCellPointSize);
    if (fits)
        font = plain;
    item->setFont(font);
    // A text that fitted at once has no tip. A shrunk or wrapped text carries its full wording as
    // the tip.
    item->setToolTip(fits ? QString() : text);
}

QRect CW车位设置::planCellTextRect(int col, int row) const
{
    // The view draws the grid line inside the cell and leaves a margin on
    // each side of the text.
    const int margin = MSFlexGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, MSFlexGrid1) + 1;
    // With a 60 px column and a margin of 2 px the text box is 60 - 1 - 4 = 55 px wide; the height
    // loses only the 1 px grid line.
    return QRect(0, 0, MSFlexGrid1->columnWidth(col) - 1 - 2 * margin, MSFlexGrid1->rowHeight(row) - 1);
}

void CW车位设置::Image2_Click(int index)
{
    // Index 0 leaves the edit panel (Picture8) and returns to the popup over the plan, re-enabling
    // the plan. Indexes 1 to 3 close their own panels, and only index 3 re-enables Picture8.
    switch (index) {
    case 0:
        Picture8->hide();
        TreeView1->hide();
        MonthView1->hide();
        Picture1->show();
        Picture1->raise();
        MSFlexGrid1->setEnabled(true);
        break;
    case 1:
        Picture3->hide();
        break;
    case 2:
        Picture7->hide();
        break;
    case 3:
        Picture5->hide();
        Picture8->setEnabled(true);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- selection and popup

void CW车位设置::resetEditPanel()
{
    Text1_0->clear();
    Text1_1->clear();
    Text1_2->clear();
    Text1_3->clear();
    Combo2->setCurrentIndex(-1);
    Combo2->setEditText(QString());
    ImageCombo1->setCurrentIndex(-1);
    ImageCombo1->setEditText(QString());
    // The swatch returns to the button colour, which means no category colour is chosen.
    setSwatch(Picture4, palette().color(QPalette::Button));
    Check1->setChecked(false);
    Combo3->setCurrentIndex(-1);
    // Text12 is cleared along with the owner boxes, so no date from the previous space remains.
    for (QLineEdit *e : {Text4, Text6, Text5, Text7, Text8, Text12, Text13})
        e->clear();
}

void CW车位设置::MSFlexGrid1_Click()
{
    Image1->hide();
    Picture1->hide();
    Picture8->hide();
    TreeView1->hide();
    MonthView1->hide();
    // Cleared before anything else, so the owner id of the previously shown space never carries
    // over to this cell.
    m_state.ownerZhId.clear();
    const int row = MSFlexGrid1->currentRow();
    const int col = MSFlexGrid1->currentColumn();
    // Without a built plan or a current cell, the selection is cleared and the panel keeps its
    // contents.
    if (m_state.garageCode.isEmpty() || row < 0 || col < 0) {
        m_state.clearSelection();
        return;
    }
    // Every field is reset, the fee standard too: an empty cell starts a new space.
    resetEditPanel();

    const QString cellText = MSFlexGrid1->textMatrix(row, col);
    QTableWidgetItem *item = MSFlexGrid1->item(row, col);
    // A cell never given an item has no item rectangle, so its rectangle comes from the column and
    // row positions. Both forms are in viewport coordinates.
    const QRect inViewport = item ? MSFlexGrid1->visualItemRect(item)
                                  : QRect(MSFlexGrid1->columnViewportPosition(col), MSFlexGrid1->rowViewportPosition(row),
                                          MSFlexGrid1->columnWidth(col), MSFlexGrid1->rowHeight(row));
    // Viewport coordinates become grid coordinates here, and window coordinates for the highlight
    // just below.
    const QRect cellInGrid = inViewport.translated(MSFlexGrid1->viewport()->pos());
    Image1->setGeometry(cellInGrid.translated(MSFlexGrid1->pos()));
    // The highlight shows the text as the cell does: in the cell's font, and
    // on further lines when it is wider than the cell.
    const QFont cellFont = item ? item->font() : MSFlexGrid1->font();
    Image1->setFont(cellFont);
    // The 4 px allowance leaves room for the highlight's frame. A wider text gets a zero-width
    // space after each character, so the label's word wrap can break anywhere, as the cell's
    // TextWrapAnywhere does.
    if (QFontMetrics(cellFont).horizontalAdvance(cellText) > cellInGrid.width() - 4) {
        QString breakable;
        for (const QChar ch : cellText)
            breakable += QString(ch) + QChar(0x200B);   // a break may come anywhere
        Image1->setWordWrap(true);
        Image1->setText(breakable);
    } else {
        Image1->setWordWrap(false);
        Image1->setText(cellText);
    }
    Image1->show();
    Image1->raise();
    Picture1->move(plan::popupPosition(MSFlexGrid1->geometry(), cellInGrid, Picture1->size()));
    Picture1->show();
    Picture1->raise();

    Text1_0->setText(cellText);
    m_state.selectedRow = row;
    m_state.selectedCol = col;
    // The records of the previous space and its periods are dropped, so the next save cannot
    // compare against another space's values. The history grid keeps only its header.
    m_state.spaceId.reset();
    m_state.currentOwnershipId.reset();
    m_loadedSpace = {};
    m_loadedHistory.clear();
    m_shownPeriod.reset();
    MSFlexGrid3->setRows(1);

    const PlanCell empty;
    const PlanCell *e = m_state.selectedCell();
    // A cell without a record reads as an empty PlanCell, so the popup shows empty number and name
    // fields.
    if (!e)
        e = &empty;
    // The lookup uses the record's number, or for a cell without one the text the cell shows.
    const QString number = e->车位编号.isEmpty() ? cellText : e->车位编号;
    QString popup = QStringLiteral("编号:") + e->车位编号 + QStringLiteral("\n名称:") + e->车位名称;
    Text2->setPlainText(popup);
    try {
        // An empty number skips the lookup. With no stored space Command8 reads "取消", so the panel
        // is not in ownership-period mode.
        const auto s = number.isEmpty() ? std::nullopt : spaces::loadSpace(m_state.officeCode, m_state.garageCode, number);
        if (!s) {
            Command8->setText(QStringLiteral("取消"));
            return;
        }
        Text2->setPlainText(popup + popupText(*s));
        // The swatch copies the cell's own background, which is the category colour the plan was
        // drawn with.
        setSwatch(Picture4, MSFlexGrid1->cellBackColor(row, col));
        showSpaceFields(*s);
    } catch (const db::Error &e) {
        showNumberedError(e);
    }
}

void CW车位设置::showSpaceFields(const spaces::SpaceRecord &s)
{
    // Besides filling the boxes, this sets the ids in m_state and the m_loadedSpace record that
    // panelInput and the save compare against, so it must run for each space that is shown.
    Text1_0->setText(s.车位编号);
    Text1_1->setPlainText(s.位置说明);
    Text1_2->setText(s.车位名称);
    Text1_3->setText(spaces::plainAmount(s.收费标准));
    // A vehicle type not in the list, or none at all, leaves no item chosen and an empty edit
    // text.
    Combo2->setCurrentIndex(s.车型 ? Combo2->findText(*s.车型, Qt::MatchExactly) : -1);
    if (Combo2->currentIndex() < 0)
        Combo2->setEditText(QString());
    ImageCombo1->setCurrentIndex(ImageCombo1->findText(s.产权类别, Qt::MatchExactly));
    ImageCombo1->setEditText(s.产权类别);
    // A null 自用 counts as not self-used.
    Check1->setChecked(s.自用.value_or(0) != 0);
    // The charge item is matched by its code among the listed items; when no item has that code,
    // indexOf gives -1 and no item is chosen.
    Combo3->setCurrentIndex(s.收费项目 ? int(chargeItems().indexOf(spaces::itemWithCode(chargeItems(), *s.收费项目))) : -1);
    Text4->setText(s.费用 ? spaces::plainAmount(*s.费用) : QString());
    Text6->setText(s.产权人);
    m_state.ownerZhId = s.ZH_ID;
    Text5->setText(s.车牌号);
    Text7->setText(spaces::dateText(s.购买时间));
    Text8->setText(spaces::dateText(s.计费日期));
    Text13->setText(s.联系电话);
    m_state.currentOwnershipId = s.产权人ID;
    m_state.spaceId = s.id;
    m_loadedSpace = spaces::loadedOf(s);
}

void CW车位设置::showSaved(const spaces::SpaceRecord &s, qint64 ownershipId)
{
    // After a save the boxes and the history grid are reloaded from the stored data. The saved
    // period's row is then selected and loaded, and a period not found (row 0) leaves the grid
    // without a selection.
    showSpaceFields(s);
    loadHistoryGrid();
    const int row = historyRowOf(ownershipId);
    if (row < 1)
        return;
    selectHistoryRow(row);
    MSFlexGrid3_Click();
}

// The popup's lines after "编号:" and "名称:" for a space row.
QString CW车位设置::popupText(const spaces::SpaceRecord &s) const
{
    // A null vehicle type shows as empty, and any non-zero 自用 shows as "是".
    return QStringLiteral("\n车型:") + s.车型.value_or(QString()) + QStringLiteral("\n产权类别:") + s.产权类别
        + QStringLiteral("\n产权人:") + s.产权人 + QStringLiteral("\n自用车位:")
        + (s.自用.value_or(0) != 0 ? QStringLiteral("是") : QStringLiteral("否"));
}

void CW车位设置::MSFlexGrid1_Scroll()
{
    // The highlight and popup were placed from the cell's position, which no longer holds once the
    // grid scrolls.
    Image1->hide();
    Picture1->hide();
}

void CW车位设置::Picture2_Click()
{
    Image1->hide();
    Picture1->hide();
}

void CW车位设置::Command11_Click()
{
    Picture1->hide();
    Image1->hide();
}

void CW车位设置::Command10_Click()
{
    // Inside an MDI area the sub-window is closed, so its frame goes as well; otherwise the widget
    // closes itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

// ---------------------------------------------------------------- edit panel

QStringList CW车位设置::chargeItems() const
{
    // The texts come in the combo's order, so a position in this list is also a Combo3 index.
    QStringList items;
    for (int i = 0; i < Combo3->count(); ++i)
        items << Combo3->itemText(i);
    return items;
}

spaces::PanelInput CW车位设置::panelInput() const
{
    spaces::PanelInput in;
    in.number = Text1_0->text();
    in.name = Text1_2->text();
    in.vehicleType = Combo2->currentText();
    in.location = Text1_1->toPlainText();
    in.category = ImageCombo1->currentText();
    in.feeStandard = Text1_3->text();
    in.selfUse = Check1->isChecked();
    // Only a chosen item counts; with no current index the charge item is empty.
    in.chargeItem = Combo3->currentIndex() >= 0 ? Combo3->currentText() : QString();
    in.amount = Text4->text();
    in.owner = Text6->text();
    in.ownerZhId = m_state.ownerZhId;
    in.plate = Text5->text();
    in.ownedSince = Text7->text();
    in.billedFrom = Text8->text();
    in.phone = Text13->text();
    // What the boxes were loaded with: the space's standard, and the amount
    // of the period the fields show (or of the space).
    const auto loadedMoney = [](const spaces::Columns &cols, const QString &name) -> std::optional<Money> {
        const QVariant v = spaces::columnValue(cols, name);
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return Money::tryFromVariant(v);
    };
    // A space not yet stored has nothing loaded to compare with, so both loaded amounts stay
    // empty.
    if (m_state.spaceId) {
        in.loadedFeeStandard = loadedMoney(m_loadedSpace.own, QStringLiteral("收费标准"));
        // In period mode the amount is compared with the shown period's stored record; otherwise
        // it is compared with the space's owner record.
        const bool period = Command8->text() == QStringLiteral("新产权人") && m_state.loadedOwnershipId;
        in.loadedAmount = loadedMoney(period ? m_loadedHistory.value(*m_state.loadedOwnershipId) : m_loadedSpace.owner,
                                      QStringLiteral("费用"));
    }
    return in;
}

void CW车位设置::fillHistoryRow(int row, const spaces::OwnershipRecord &r)
{
    // The texts fill from column 1, after the sequence column. The row data holds the period id,
    // which historyRowOf matches.
    const QStringList texts = spaces::historyRowTexts(r, chargeItems());
    for (int c = 0; c < texts.size(); ++c)
        MSFlexGrid3->setTextMatrix(row, c + 1, texts.at(c));
    MSFlexGrid3->setRowData(row, r.id);
}

int CW车位设置::historyRowOf(qint64 ownershipId) const
{
    // Scans from row 1, past the header. A result of 0 means not found, and callers test for it.
    for (int r = 1; r < MSFlexGrid3->rows(); ++r)
        if (MSFlexGrid3->rowData(r).toLongLong() == ownershipId)
            return r;
    return 0;
}

void CW车位设置::selectHistoryRow(int row)
{
    // The flag is set while the cursor moves under code rather than a user's click.
    m_fillingHistory = true;
    MSFlexGrid3->setRow(row);
    MSFlexGrid3->selectRow(row);
    m_fillingHistory = false;
}

// The owner fields of a period that is no longer there; the charge item,
// "产权人自用" and the phone stay, as for a new owner.
void CW车位设置::clearOwnerFields()
{
    for (QLineEdit *e : {Text4, Text5, Text6, Text7, Text8, Text12})
        e->clear();
    m_state.ownerZhId.clear();
    m_state.loadedOwnershipId.reset();
}

void CW车位设置::loadHistoryGrid()
{
    // With no stored space, id 0 is passed. m_loadedHistory is rebuilt in the same pass, keyed by
    // period id, one record per row.
    const QList<spaces::OwnershipRecord> history = spaces::loadHistory(m_state.spaceId.value_or(0));
    m_fillingHistory = true;
    MSFlexGrid3->setRows(1);
    m_loadedHistory.clear();
    for (const spaces::OwnershipRecord &r : history) {
        m_loadedHistory.insert(r.id, spaces::loadedOf(r));
        const int row = MSFlexGrid3->rows();
        MSFlexGrid3->setRows(row + 1);
        // Rows are numbered 1, 2, … in column 0, matching their grid row.
        MSFlexGrid3->setTextMatrix(row, 0, QString::number(row));
        fillHistoryRow(row, r);
    }
    m_fillingHistory = false;
    AutoFitGridColumns(MSFlexGrid3, this);
    // Set after the auto-fit, which would otherwise give the hidden ZH_ID column a width again.
    MSFlexGrid3->setColWidth(MSFlexGrid3->cols() - 1, 0);
}

void CW车位设置::Command9_Click()
{
    MonthView1->hide();
    // No period counts as loaded until a history row is clicked. A space without a record gets
    // "取消" and an empty history.
    m_state.loadedOwnershipId.reset();
    if (!m_state.spaceId) {
        Command8->setText(QStringLiteral("取消"));
    } else {
        try {
            Hourglass hourglass;
            loadHistoryGrid();
            // The current owner's period is selected. When it is not in the grid, the last row is
            // selected instead; with rows 1–3 that is row 3.
            int current = m_state.currentOwnershipId ? historyRowOf(*m_state.currentOwnershipId) : 0;
            if (MSFlexGrid3->rows() <= 1) {
                Command8->setText(QStringLiteral("取消"));
            } else {
                if (current == 0)
                    current = MSFlexGrid3->rows() - 1;
                Command8->setText(QStringLiteral("新产权人"));
                selectHistoryRow(current);
                MSFlexGrid3_Click();
            }
        } catch (const db::Error &e) {
            // A failed history load returns before the panel opens.
            msg::show(QStringLiteral("出现错误 (") + errorNumber(e) + QStringLiteral(") ") + e.text(),
                      msg::Icon::Information);
            return;
        }
    }
    // Deleting needs at least one period row and period mode.
    Command1_1->setEnabled(MSFlexGrid3->rows() > 1 && Command8->text() == QStringLiteral("新产权人"));
    // The panel is centred across the window's width and on the plan grid's height.
    Picture8->move((width() - Picture8->width()) / 2,
                   MSFlexGrid1->y() + (MSFlexGrid1->height() - Picture8->height()) / 2);
    Picture8->show();
    Picture8->raise();
    Command16->hide();
    Command17->hide();
    Text12->clear();
    Picture1->hide();
    Picture7->hide();
}

void CW车位设置::showSpaceAsStored()
{
    // Repeats a click on the selected cell and then opens the panel, so the space and its periods
    // are read again from the database. With nothing selected it does nothing.
    const int row = m_state.selectedRow;
    const int col = m_state.selectedCol;
    if (row < 0 || col < 0)
        return;
    MSFlexGrid1->setCurrentCell(row, col);
    MSFlexGrid1_Click();
    Command9_Click();
}

void CW车位设置::MSFlexGrid3_Click()
{
    // The header row or an empty history leaves the boxes unchanged.
    const int row = MSFlexGrid3->row();
    if (MSFlexGrid3->rows() <= 1 || row < 1)
        return;
    Command8->setText(QStringLiteral("新产权人"));
    // Column mapping: 3 owner, 10 ZH_ID, 5 charge item, 6 amount, 1 change date to Text7, 2
    // billing date to Text8, 7 plate, 8 phone, 9 settlement date to Text12.
    Text6->setText(MSFlexGrid3->textMatrix(row, 3));
    m_state.ownerZhId = MSFlexGrid3->textMatrix(row, 10);
    const QString item = MSFlexGrid3->textMatrix(row, 5);
    if (!item.isEmpty()) {
        // The item is matched by the code in the row's text; a code not among the listed items
        // leaves Combo3 as it was.
        const int i = int(chargeItems().indexOf(spaces::itemWithCode(chargeItems(), spaces::codeOf(item))));
        if (i >= 0)
            Combo3->setCurrentIndex(i);
    }
    Text4->setText(MSFlexGrid3->textMatrix(row, 6));
    Text7->setText(MSFlexGrid3->textMatrix(row, 1));
    Text8->setText(MSFlexGrid3->textMatrix(row, 2));
    Text5->setText(MSFlexGrid3->textMatrix(row, 7));
    Text13->setText(MSFlexGrid3->textMatrix(row, 8));
    Text12->setText(MSFlexGrid3->textMatrix(row, 9));
    // m_shownPeriod is taken after every box is filled, so it records the period exactly as shown;
    // the save sends it as shownPanel.
    m_state.loadedOwnershipId = MSFlexGrid3->rowData(row).toLongLong();
    m_shownPeriod = panelInput();
    Command1_1->setEnabled(true);
}

void CW车位设置::Text6_Change()
{
    // The next panelInput then carries no ZH_ID for the owner now typed.
    m_state.ownerZhId.clear();
}

bool CW车位设置::CheckData()
{
    // The text limits are checked first, so checkPanel only sees texts within their limits.
    if (textlimits::refused(this, resources::SpaceTextBoxes()))
        return false;
    const auto failure = spaces::checkPanel(panelInput());
    if (!failure)
        return true;
    msg::show(failure->message, msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
    // The failure names the widget to focus by object name; a name with no matching child only
    // shows the message.
    if (!failure->focus.isEmpty())
        if (auto *w = findChild<QWidget *>(failure->focus))
            w->setFocus();
    return false;
}

void CW车位设置::Command1_Click(int index)
{
    Picture1->hide();
    if (index == 2) {
        if (!CheckData())
            return;
        if (m_state.garageCode.isEmpty())
            return;
        spaces::SaveRequest req;
        req.office = m_state.officeCode;
        req.garage = m_state.garageCode;
        req.spaceId = m_state.spaceId;
        req.panel = panelInput();
        req.loaded = m_loadedSpace;
        // The period whose values the fields show, never the row the cursor
        // happens to be on.
        if (Command8->text() == QStringLiteral("新产权人")) {
            // In period mode with no period loaded, nothing is saved.
            if (!m_state.loadedOwnershipId)
                return;
            req.ownershipId = m_state.loadedOwnershipId;
            req.loadedOwnership = m_loadedHistory.value(*m_state.loadedOwnershipId);
            req.shownPanel = m_shownPeriod;
        }
        qint64 savedOwnership = 0;
        try {
            const spaces::SaveOutcome out = spaces::saveSpace(req);
            // A refusal stops the save. When the stored data was changed elsewhere, the space and
            // its periods are reloaded so the boxes show what is stored now.
            if (!out.refusal.isEmpty()) {
                msg::show(out.refusal, msg::Icon::Information);
                // Changed elsewhere: the space and its periods as stored now.
                if (out.changedElsewhere)
                    showSpaceAsStored();
                return;
            }
            // The loaded records are replaced by what was stored, so the next save compares
            // against this save's values.
            m_state.spaceId = out.spaceId;
            m_loadedSpace = out.loaded;
            m_loadedHistory.insert(out.ownershipId, out.loadedOwnership);
            // An updated period refreshes its own row. A new period is appended, numbered,
            // selected and becomes the current owner.
            if (req.ownershipId) {
                if (const int row = historyRowOf(out.ownershipId))
                    fillHistoryRow(row, out.stored);
            } else {
                const int row = MSFlexGrid3->rows();
                m_fillingHistory = true;
                MSFlexGrid3->setRows(row + 1);
                m_fillingHistory = false;
                MSFlexGrid3->setTextMatrix(row, 0, QString::number(row));
                fillHistoryRow(row, out.stored);
                AutoFitGridColumns(MSFlexGrid3, this);
                MSFlexGrid3->setColWidth(MSFlexGrid3->cols() - 1, 0);
                selectHistoryRow(row);
                m_state.currentOwnershipId = out.ownershipId;
            }
            m_state.loadedOwnershipId = out.ownershipId;
            m_shownPeriod = req.panel;
            savedOwnership = out.ownershipId;
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("出现错误 (") + errorNumber(e) + QStringLiteral(") ") + e.text(),
                      msg::Icon::Information);
            return;
        }
        Command8->setText(QStringLiteral("新产权人"));
        Command1_1->setEnabled(true);
        // The cell shows the saved space; its record follows, so that the
        // other panels see the space without a redraw.
        const int row = m_state.selectedRow;
        const int col = m_state.selectedCol;
        // The cell takes the typed number and the swatch's colour, then is fitted, without
        // rebuilding the plan.
        MSFlexGrid1->setTextMatrix(row, col, Text1_0->text());
        MSFlexGrid1->setCellBackColor(row, col, Picture4->palette().color(QPalette::Window));
        fitCellText(row, col);
        try {
            // The popup and the fields show the space as it was stored (a
            // standard typed "12.5元" as 12.5, an owner's blanks trimmed), and
            // the next save compares with that.
            if (const auto s = spaces::loadSpace(m_state.officeCode, m_state.garageCode, Text1_0->text())) {
                Text2->setPlainText(QStringLiteral("编号:") + s->车位编号 + QStringLiteral("\n名称:") + s->车位名称
                                    + popupText(*s));
                showSaved(*s, savedOwnership);
                if (m_state.selectedCell()) {
                    // PlanCells is indexed row × columns + col: row 2, col 3 in a 10-column plan
                    // is cell 23.
                    PlanCell &cell = m_state.PlanCells[qsizetype(row) * m_state.plan.columns + col];
                    cell.ID = s->id;
                    cell.车位编号 = s->车位编号;
                    cell.车位名称 = s->车位名称;
                    cell.车型 = s->车型.value_or(QString());
                    cell.产权类别 = s->产权类别;
                    cell.产权人 = s->产权人;
                    cell.车牌号 = s->车牌号;
                    cell.联系电话 = s->联系电话;
                    cell.ZH_ID = s->ZH_ID;
                }
            }
        } catch (const db::Error &e) {
            showNumberedError(e);
        }
        return;
    }
    if (index != 1)
        return;
    // The question defaults to No, so pressing Enter does not delete.
    if (msg::askDefaultNo(QStringLiteral("是否要删除产权人信息？"), msg::Icon::None) != msg::Yes)
        return;
    if (!m_state.loadedOwnershipId)
        return;
    // The period shown in the fields is the one deleted.
    const qint64 id = *m_state.loadedOwnershipId;
    const int row = historyRowOf(id);
    const QString currentMessage = Text6->text() + QStringLiteral("是当前的产权人，不能删除");
    // The current owner's period is refused before the database is asked. deleteOwnership may
    // still report IsCurrent from its own check.
    if (m_state.currentOwnershipId && *m_state.currentOwnershipId == id) {
        msg::show(currentMessage);
        return;
    }
    try {
        switch (spaces::deleteOwnership(id)) {
        case spaces::DeleteOutcome::HasReceivables:
            msg::show(spaces::kHasReceivables, msg::Icon::Information);
            return;
        case spaces::DeleteOutcome::IsCurrent:
            msg::show(currentMessage);
            return;
        case spaces::DeleteOutcome::Deleted:
        // A period already gone is handled as deleted, and its row is removed below.
        case spaces::DeleteOutcome::Gone:
            break;
        }
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("出现错误 (") + errorNumber(e) + QStringLiteral(") ") + e.text(),
                  msg::Icon::Information);
        return;
    }
    // When the deleted period was the only row the grid is emptied to its header. When its row was
    // not found the grid is kept. In both cases the owner boxes are cleared, and with rows left
    // the current row is loaded again.
    if (MSFlexGrid3->rows() <= 2 || row < 1) {
        m_fillingHistory = true;
        if (MSFlexGrid3->rows() <= 2)
            MSFlexGrid3->setRows(1);
        m_fillingHistory = false;
        clearOwnerFields();
        if (MSFlexGrid3->rows() <= 1) {
            Command8->setText(QStringLiteral("取消"));
            Command1_1->setEnabled(false);
        } else {
            MSFlexGrid3_Click();
        }
        return;
    }
    m_fillingHistory = true;
    MSFlexGrid3->removeItem(row);
    m_fillingHistory = false;
    // Rows after the removed one are renumbered; removing row 2 of 4 renumbers the old rows 3 and
    // 4 as 2 and 3.
    for (int r = row; r < MSFlexGrid3->rows(); ++r)
        MSFlexGrid3->setTextMatrix(r, 0, QString::number(r));
    // The row that takes the deleted one's place is shown.
    selectHistoryRow(std::min(row, MSFlexGrid3->rows() - 1));
    MSFlexGrid3_Click();
}

// ---------------------------------------------------------------- calendar and keys

void CW车位设置::toggleCalendar(QLineEdit *box, const QString &tag)
{
    // The calendar sits just above the box, its bottom edge 1 px above the box's top. The tag
    // records which box a picked date goes to.
    const QPoint at = box->mapTo(this, QPoint(0, 0));
    MonthView1->move(at.x(), at.y() - 1 - MonthView1->height());
    MonthView1->setVisible(!MonthView1->isVisible());
    m_calendarTag = tag;
    if (MonthView1->isVisible()) {
        const auto d = spaces::parseDate(box->text());
        // The calendar opens on the box's date, or on today when the box holds no readable date.
        MonthView1->setSelectedDate(d ? *d : clock_::today());
    }
    MonthView1->raise();
}

void CW车位设置::Command12_Click()
{
    toggleCalendar(Text7, QStringLiteral("7"));
}

void CW车位设置::Command13_Click()
{
    toggleCalendar(Text8, QStringLiteral("8"));
}

void CW车位设置::MonthView1_DateClick(const QDate &date)
{
    // The tag selects the box; an unknown tag only hides the calendar.
    QLineEdit *box = m_calendarTag == QStringLiteral("7")    ? Text7
                     : m_calendarTag == QStringLiteral("8")  ? Text8
                     : m_calendarTag == QStringLiteral("12") ? Text12
                                                             : nullptr;
    if (box) {
        box->setText(spaces::dateText(date));
        box->setFocus();
    }
    MonthView1->hide();
}

bool CW车位设置::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are handled here; every other event goes to the base filter.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Combo2 is handled first, so its keys never hide the popup.
    if (watched == Combo2) {
        if (enter) {
            focusNextChild();
            return true;
        }
        return false;
    }
    // Any key in the other watched widgets hides the popup, and Enter moves focus on instead of
    // reaching the widget.
    Picture1->hide();
    if (enter) {
        focusNextChild();
        return true;
    }
    // Text1(3) takes digits and one "." through its validator, which drops
    // other characters silently and leaves the editing keys (Ctrl+A, Ctrl+C,
    // Ctrl+V, ...) to the box.
    return false;
}

// ---------------------------------------------------------------- categories

void CW车位设置::LoadCategoryList()
{
    // The picker's text is kept across the reload and restored even when the load fails.
    const QString pickerText = ImageCombo1->currentText();
    try {
        const QList<categories::Category> list = categories::load();
        ImageCombo1->clear();
        MSFlexGrid2->setRows(1);
        m_categoryRows.clear();
        // Grid columns: 0 row number, 1 name, 2 colour swatch, 3 shown as 是/否, 4 the category id,
        // hidden below.
        const QFontMetrics fm(font());
        for (const categories::Category &c : list) {
            const int row = MSFlexGrid2->rows();
            MSFlexGrid2->setRows(row + 1);
            MSFlexGrid2->setTextMatrix(row, 0, QString::number(row));
            MSFlexGrid2->setTextMatrix(row, 1, c.name);
            MSFlexGrid2->setTextMatrix(row, 2, QString());
            MSFlexGrid2->setCellBackColor(row, 2, categories::colorOf(c.colour));
            MSFlexGrid2->setTextMatrix(row, 3, c.shown ? QStringLiteral("是") : QStringLiteral("否"));
            MSFlexGrid2->setTextMatrix(row, 4, QString::number(c.id));
            for (int col = 0; col < 3; ++col) {
                // Column widths only grow, to each text's width plus 90 twips, so a reload never
                // narrows a column.
                const int need = FlexGrid::pixelsToTwips(fm.horizontalAdvance(MSFlexGrid2->textMatrix(row, col))) + 90;
                if (need > MSFlexGrid2->colWidth(col))
                    MSFlexGrid2->setColWidth(col, need);
            }
            // The item data carries the colour that ImageCombo1_Click paints. m_categoryRows keeps
            // each category as listed, for the next save to compare against.
            ImageCombo1->addItem(c.name, c.colour);
            m_categoryRows.insert(c.id, c);
        }
        MSFlexGrid2->setColWidth(4, 0);
        MSFlexGrid2->clearSelection();
    } catch (const db::Error &e) {
        showDescription(e);
    }
    ImageCombo1->setCurrentIndex(ImageCombo1->findText(pickerText, Qt::MatchExactly));
    ImageCombo1->setEditText(pickerText);
    // The rebuilt grid has no selection, so no category stays chosen.
    m_chosenCategory.reset();
}

void CW车位设置::显示产权颜色()
{
    // The labels from the previous call are deleted first, so each call leaves one label per
    // category.
    qDeleteAll(Label6);
    Label6.clear();
    // Errors are not caught here; Form_Load, Command4_Click and Command5_Click call this inside
    // their own catch blocks.
    const QList<categories::Category> list = categories::load();
    for (int n = 1; n <= list.size(); ++n) {
        const categories::Category &c = list.at(n - 1);
        auto *l = new QLabel(c.name, Picture9);
        l->setObjectName(QStringLiteral("Label6(%1)").arg(n));
        l->setAlignment(Label6_0->alignment());
        l->setAutoFillBackground(true);
        l->setFrameShape(QFrame::Box);
        setSwatch(l, categories::colorOf(c.colour));
        // The n-th label copies Label6_0's size and sits n steps to its right, each step being
        // Label6_0's width plus px(45).
        l->setGeometry(Label6_0->x() + n * (Label6_0->width() + px(45)), Label6_0->y(), Label6_0->width(),
                       Label6_0->height());
        l->show();
        Label6.append(l);
    }
}

void CW车位设置::Label8_Click()
{
    // Opening or closing the editor leaves add mode.
    Command3->setText(QStringLiteral("新增"));
    Picture3->move(Label8->mapTo(this, QPoint(0, Label8->height() + 2)));
    Picture3->setVisible(!Picture3->isVisible());
    Picture3->raise();
}

void CW车位设置::clearColourOptions()
{
    // An exclusive group keeps one button checked, so exclusivity is turned off while all of them
    // are unchecked.
    m_options->setExclusive(false);
    for (QRadioButton *o : Option1)
        o->setChecked(false);
    m_options->setExclusive(true);
}

std::optional<int> CW车位设置::chosenColour() const
{
    // Option i stands for kPalette[i], for i from 0 to 6; with none checked there is no colour.
    for (int i = 0; i < 7; ++i)
        if (Option1[i]->isChecked())
            return categories::kPalette[i];
    return std::nullopt;
}

void CW车位设置::Command3_Click()
{
    // The boxes are cleared on both paths. "取消新增" on the button means add mode, "新增" means editing
    // the chosen category.
    Text3->clear();
    clearColourOptions();
    Check2->setChecked(false);
    if (Command3->text() == QStringLiteral("新增")) {
        Command3->setText(QStringLiteral("取消新增"));
        MSFlexGrid2->clearSelection();
        Text3->setFocus();
        return;
    }
    Command3->setText(QStringLiteral("新增"));
    // Back to the category the user had picked, if any.
    if (m_chosenCategory)
        selectCategoryRow(*m_chosenCategory);
}

void CW车位设置::selectCategoryRow(qint64 id)
{
    // Rows are matched by the hidden id in column 4; an id not listed changes nothing.
    for (int r = 1; r < MSFlexGrid2->rows(); ++r) {
        if (MSFlexGrid2->textMatrix(r, 4).toLongLong() == id) {
            MSFlexGrid2->setRow(r);
            MSFlexGrid2_Click();
            return;
        }
    }
}

void CW车位设置::MSFlexGrid2_Click()
{
    const int row = MSFlexGrid2->row();
    if (row >= 1 && row < MSFlexGrid2->rows()) {
        Text3->setText(MSFlexGrid2->textMatrix(row, 1));
        Check2->setChecked(MSFlexGrid2->textMatrix(row, 3) == QStringLiteral("是"));
        // A colour that is none of the options leaves none chosen, never the
        // option of the category picked before (a save would write it).
        clearColourOptions();
        // The cell's colour is turned back into a palette option; a colour outside the palette
        // leaves every option unchecked.
        if (const auto i = categories::paletteIndexOf(categories::bgrOf(MSFlexGrid2->cellBackColor(row, 2))))
            Option1[*i]->setChecked(true);
        MSFlexGrid2->selectRow(row);
        bool ok = false;
        const qint64 id = MSFlexGrid2->textMatrix(row, 4).toLongLong(&ok);
        // The id becomes the chosen category only when the hidden column parses as a number.
        if (ok)
            m_chosenCategory = id;
    }
    // Clicking a row always leaves add mode, even when the row is out of range.
    Command3->setText(QStringLiteral("新增"));
}

void CW车位设置::Command4_Click()
{
    // The checks run in this order: a name, then a colour, then, when editing, a chosen category.
    if (Text3->text().trimmed().isEmpty()) {
        msg::show(QStringLiteral("请输入类别！"), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        Text3->setFocus();
        return;
    }
    const auto colour = chosenColour();
    if (!colour) {
        msg::show(QStringLiteral("请选择颜色！"), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    const bool adding = Command3->text() == QStringLiteral("取消新增");
    if (!adding && !m_chosenCategory) {
        msg::show(QStringLiteral("请先在列表中选择要修改的类别！"), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle());
        return;
    }
    try {
        qint64 newId = 0;
        // The category the boxes show, as it was listed.
        std::optional<categories::Category> shown;
        if (!adding) {
            // The category as it was listed is the record the save compares against; an id missing
            // from the map stops the save without a message.
            const auto listed = m_categoryRows.constFind(*m_chosenCategory);
            if (listed == m_categoryRows.constEnd())
                return;
            shown = *listed;
        }
        // In add mode no listed record is passed, and the new id comes back through newId.
        const auto refusal = categories::save(shown, Text3->text(), *colour, Check2->isChecked(), &newId);
        if (refusal) {
            msg::show(refusal->message, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
            if (refusal->message == loaded::kChangedElsewhere) {
                // The categories as stored now, the same one picked again.
                const qint64 id = *m_chosenCategory;
                LoadCategoryList();
                显示产权颜色();
                selectCategoryRow(id);
            }
            return;
        }
        // The id is taken before LoadCategoryList, which clears m_chosenCategory, so the saved
        // category can be picked again afterwards.
        const qint64 saved = adding ? newId : *m_chosenCategory;
        LoadCategoryList();
        显示产权颜色();
        Command3->setText(QStringLiteral("新增"));
        m_chosenCategory = saved;
        // The category as stored is what the boxes show and the next save
        // compares with.
        selectCategoryRow(saved);
    } catch (const db::Error &e) {
        showDescription(e);
    }
}

void CW车位设置::Command5_Click()
{
    // Deleting needs a chosen category and no add mode in progress.
    if (!m_chosenCategory || Command3->text() != QStringLiteral("新增")) {
        msg::show(QStringLiteral("请先在列表中选择要删除的类别！"), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle());
        return;
    }
    try {
        if (const auto refusal = categories::remove(*m_chosenCategory)) {
            msg::show(refusal->message, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
            return;
        }
        LoadCategoryList();
        显示产权颜色();
    } catch (const db::Error &e) {
        showDescription(e);
    }
    // The editor boxes are cleared after a caught error as well, but not after a refusal.
    Text3->clear();
    clearColourOptions();
    Check2->setChecked(false);
}

void CW车位设置::ImageCombo1_Click()
{
    const int i = ImageCombo1->currentIndex();
    // With no item chosen the swatch keeps its colour.
    if (i < 0)
        return;
    // The swatch shows the colour stored as the item's data when the list was loaded.
    setSwatch(Picture4, categories::colorOf(ImageCombo1->itemData(i).toInt()));
}
