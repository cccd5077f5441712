/*
 * Lists the garages of the office chosen in Combo1 in a grid, shows the clicked garage in the edit
 * boxes, and adds, updates or deletes garages through the garages store. Loading fills m_listed by
 * ID and tags each grid row with its garage ID. A row click sets m_loaded from m_listed, so save
 * and remove act on that garage and not on whichever row the grid cursor is on. Command2's caption
 * doubles as the mode: "新增" while a row is shown, "取消新增" while a new garage is entered, and save
 * picks add or update by reading it. After each add or update, showStored re-reads the stored
 * garage into its row, m_listed and the fields, so the next save compares with what is stored.
 */
#include "resources/CW车库.h"
#include "resources/text_limits.h"

#include "common/grid.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "common/money_input.h"
#include "common/office_scope.h"
#include "resources/garage_store.h"
#include "resources/loaded_record.h"
#include "resources/window_close.h"
#include "resources/window_errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// These two captions are the mode flag: save and Command2_Click compare Command2's text with them,
// so the caption must stay exactly one of these strings.
const QString kNew = QStringLiteral("新增");
const QString kCancelNew = QStringLiteral("取消新增");
// Table name passed with every LogTransaction call below.
const QString kTable = QStringLiteral("车库名");
// The blanks give the columns their first widths.
const QString kLayout = QStringLiteral(
    "<序 |<车库编号    |<车库                                |>车位数 |<编号字    |<收费项目                  "
    "|>无固定标准|^主管审批|<说明                    ");
constexpr int kMaxCapacity = 32767;   // 容量 is a 16-bit integer

// The trimmed text's first blank-separated word, e.g. "  A01  月租 " gives "A01"; an empty or
// all-blank box gives an empty string.
QString firstWord(const QString &text)
{
    return text.trimmed().section(u' ', 0, 0);
}

// The standard as the grid and the box show it: a value stored beyond what
// an amount holds is shown as the database gives it (and refused by the box).
QString standardText(const garages::Garage &g)
{
    return g.unreadableStandard.isEmpty() ? money_input::plain(g.standard) : g.unreadableStandard;
}
} // namespace

CW车库::CW车库(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CW车库"));
    setWindowTitle(QStringLiteral("车库设置"));
    resize(900, 560);
    setMinimumSize(900, 560);   // controls are placed at fixed positions

    // Labels all take a fixed height of 22 and a width of 110 unless one is given.
    auto label = [this](const QString &text, int x, int y, int w = 110) {
        auto *l = new QLabel(text, this);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    // Typing stops at a box's length; text set or pasted stays whole and is
    // checked when saving (the stored boxes take their column's length below).
    auto box = [this](const QString &name, int x, int y, int w, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setGeometry(x, y, w, 24);
        textlimits::limitTyping(e, maxLength);
        return e;
    };

    label(QStringLiteral("管理处"), 12, 10, 60);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(72, 8, 260, 24);

    MSFlexGrid1 = new FlexGrid(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setGeometry(12, 40, 876, 270);
    MSFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSFlexGrid1->setCols(9);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(1);
    MSFlexGrid1->setFormatString(kLayout);
    {
        const QFontMetrics fm(font());
        const QStringList fields = kLayout.split(u'|');
        for (int c = 0; c < fields.size(); ++c) {
            // Each layout field begins with an alignment mark, which is dropped; the rest, blanks
            // included, sets the first width (measured in pixels, turned into twips, plus 90), and
            // its trimmed text becomes the header, e.g. "<序 " gives the header "序".
            const QString field = fields.at(c).mid(1);
            MSFlexGrid1->setColWidth(c, FlexGrid::pixelsToTwips(fm.horizontalAdvance(field)) + 90);
            MSFlexGrid1->setTextMatrix(0, c, field.trimmed());
        }
    }

    label(QStringLiteral("车库编号"), 12, 322);
    Text3 = box(QStringLiteral("Text3"), 122, 320, 160, 20);
    label(QStringLiteral("车库名"), 300, 322);
    Text1 = box(QStringLiteral("Text1"), 410, 320, 200, 100);
    label(QStringLiteral("车位数"), 12, 356);
    Text4 = box(QStringLiteral("Text4"), 122, 354, 160, 5);
    label(QStringLiteral("车位编号字"), 300, 356);
    Text5 = box(QStringLiteral("Text5"), 410, 354, 200, 20);
    label(QStringLiteral("月租收费项目"), 12, 390);
    Text6 = box(QStringLiteral("Text6"), 122, 388, 300, 120);
    Command3 = new QPushButton(QStringLiteral("…"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setGeometry(400, 389, 22, 22);
    label(QStringLiteral("无固定车位收费标准"), 440, 390, 130);
    Text7 = box(QStringLiteral("Text7"), 570, 388, 120, 20);
    Check1 = new QCheckBox(QStringLiteral("月租调整项目主管初审"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(700, 388, 190, 24);
    label(QStringLiteral("说明"), 12, 424);
    Text2 = box(QStringLiteral("Text2"), 122, 422, 568, 200);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    // The list ends at y = 388, where the Text6 row begins, so when shown it opens just above the
    // item box; it stays hidden until Command3 toggles it.
    List1->setGeometry(122, 388 - 160, 300, 160);
    List1->hide();

    Command2 = new QPushButton(kNew, this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(400, 500, 100, 30);
    const QString captions[3] = {QStringLiteral("确定"), QStringLiteral("删除"), QStringLiteral("退出")};
    for (int i = 0; i < 3; ++i) {
        Command1[i] = new QPushButton(captions[i], this);
        Command1[i]->setObjectName(QStringLiteral("Command1(%1)").arg(i));
        Command1[i]->setGeometry(510 + 110 * i, 500, 100, 30);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }

    // Text7 takes any text: its leading number is stored ("12.5元" → 12.5).
    InstallDigitFilter(Text4);
    // Key presses in Text1 go through eventFilter below.
    Text1->installEventFilter(this);

    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, &CW车库::MSFlexGrid1_Click);
    connect(Command2, &QPushButton::clicked, this, &CW车库::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &CW车库::Command3_Click);
    connect(List1, &QListWidget::itemClicked, this, &CW车库::List1_Click);

    textlimits::apply(this, resources::GarageTextBoxes());
    Form_Load();
    // Connected only after Form_Load, so filling the office list does not call Combo1_Click.
    connect(Combo1, &QComboBox::currentIndexChanged, this, &CW车库::Combo1_Click);
}

void CW车库::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Centred only on the first show; later shows keep wherever the window was moved.
    if (!m_centred) {
        m_centred = true;
        CenterInMdi(this);
    }
}

bool CW车库::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the name box moves on as Tab does.
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Returning true keeps the key from reaching the line edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CW车库::Form_Load()
{
    // A database error is shown and the window stays open with whatever was filled before it.
    try {
        LoadOfficeList(Combo1);
        // Cleared first, so a second Form_Load does not list the items twice.
        List1->clear();
        for (const garages::ChargeItem &item : garages::parkingChargeItems())
            List1->addItem(item.itemText());
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

void CW车库::Combo1_Click()
{
    Text3->clear();
    Text2->clear();
    Text1->clear();
    Text4->clear();
    Text6->clear();
    List1->hide();
    // An index of -1 (no office) only clears the boxes; the grid keeps its rows.
    if (Combo1->currentIndex() >= 0)
        LoadGarages();
}

void CW车库::widenColumns(int row)
{
    const QFontMetrics fm(font());
    // Column 0, the row number, is left alone; a column only grows, e.g. a cell whose text is
    // wider than the column sets it to that width plus 90 twips.
    for (int c = 1; c <= 8; ++c) {
        const int w = FlexGrid::pixelsToTwips(fm.horizontalAdvance(MSFlexGrid1->textMatrix(row, c))) + 90;
        if (w > MSFlexGrid1->colWidth(c))
            MSFlexGrid1->setColWidth(c, w);
    }
}

void CW车库::LoadGarages()
{
    try {
        const QList<garages::Garage> list = garages::ofOffice(OfficeCodeOf(Combo1->currentText()));
        // The grid is cut back to its header row and hidden while it fills; both the success and
        // the error path show it again.
        MSFlexGrid1->setRows(1);
        MSFlexGrid1->hide();
        m_listed.clear();
        // Nothing is loaded after a reload, and the caption set below puts the window in new mode,
        // so a save right after loading adds a garage.
        m_loaded.reset();
        for (const garages::Garage &g : list) {
            m_listed.insert(g.id, g);
            const int r = MSFlexGrid1->rows();
            MSFlexGrid1->setRows(r + 1);
            // The cells follow kLayout's nine columns; column 0 is the row number.
            const QStringList cells{QString::number(r),
                                    g.code,
                                    g.name,
                                    QString::number(g.capacity),
                                    g.prefix,
                                    g.chargeItemText,
                                    standardText(g),
                                    g.headApproval ? QStringLiteral("是") : QString(),
                                    g.note};
            for (int c = 0; c < cells.size(); ++c)
                MSFlexGrid1->setTextMatrix(r, c, cells.at(c));
            // The row data is the garage ID, which rowOf and the click handler use to find the
            // garage.
            MSFlexGrid1->setRowData(r, g.id);
            widenColumns(r);
        }
        if (MSFlexGrid1->rows() > 1)
            MSFlexGrid1->setCurrentCell(1, 1, QItemSelectionModel::NoUpdate);
        MSFlexGrid1->show();
        Command2->setText(kCancelNew);
        Command1[1]->setEnabled(false);
        Text3->setReadOnly(false);
        Text3->setFocus();
    } catch (const db::Error &e) {
        MSFlexGrid1->show();
        ShowTrappedError(e);
    }
}

void CW车库::MSFlexGrid1_Click()
{
    List1->hide();
    const int r = MSFlexGrid1->row();
    // Clicks on the header row or in an empty grid change nothing.
    if (MSFlexGrid1->rows() <= 1 || r < 1)
        return;
    MSFlexGrid1->selectRow(r);
    m_loaded.reset();
    // m_loaded comes from m_listed, not from the cells; with no entry for the row's ID it stays
    // empty and save refuses to update.
    const auto listed = m_listed.constFind(MSFlexGrid1->rowData(r).toLongLong());
    if (listed != m_listed.constEnd())
        m_loaded = *listed;
    Text3->setText(MSFlexGrid1->textMatrix(r, 1));
    Text1->setText(MSFlexGrid1->textMatrix(r, 2));
    Text4->setText(MSFlexGrid1->textMatrix(r, 3));
    Text5->setText(MSFlexGrid1->textMatrix(r, 4));
    Text6->setText(MSFlexGrid1->textMatrix(r, 5));
    // The cell holds standardText's output, so an untouched box equals standardText(*m_loaded),
    // which save tests for.
    Text7->setText(MSFlexGrid1->textMatrix(r, 6));
    Check1->setChecked(MSFlexGrid1->textMatrix(r, 7) == QStringLiteral("是"));
    Text2->setText(MSFlexGrid1->textMatrix(r, 8));
    Command1[1]->setEnabled(true);
    // The code cannot be edited on an existing garage; save takes it from m_loaded in any case.
    Text3->setReadOnly(true);
    Command2->setText(kNew);
    Text1->setFocus();
}

void CW车库::enterNewMode()
{
    // With nothing loaded and the caption "取消新增", the next save adds a new garage, and deleting is
    // disabled.
    m_loaded.reset();
    Command2->setText(kCancelNew);
    Text1->clear();
    Text2->clear();
    Text3->clear();
    Text5->clear();
    Text4->clear();
    Text3->setReadOnly(false);
    Text3->setFocus();
    Command1[1]->setEnabled(false);
}

void CW车库::Command2_Click()
{
    if (Command2->text() == kNew) {
        enterNewMode();
        return;
    }
    // Cancelling returns to the first row when the cursor is not on a data row; in an empty grid
    // the window stays in new mode.
    if (MSFlexGrid1->rows() > 1) {
        if (MSFlexGrid1->row() < 1)
            MSFlexGrid1->setCurrentCell(1, 1);
        Command2->setText(kNew);
        MSFlexGrid1_Click();
    }
}

void CW车库::Command3_Click()
{
    List1->setVisible(!List1->isVisible());
    // raise keeps the list above any sibling it overlaps.
    List1->raise();
}

void CW车库::List1_Click()
{
    // currentItem may be null; the list closes either way.
    if (QListWidgetItem *item = List1->currentItem())
        Text6->setText(item->text());
    List1->hide();
}

void CW车库::Command1_Click(int index)
{
    // The index follows the captions' order: 0 确定, 1 删除, 2 退出.
    switch (index) {
    case 0:
        save();
        break;
    case 1:
        remove();
        break;
    default:
        CloseWithFrame(this);
        break;
    }
}

int CW车库::rowOf(qint64 id) const
{
    // Row 0 is the header, so 0 can mean "not found".
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        if (MSFlexGrid1->rowData(r).toLongLong() == id)
            return r;
    return 0;
}

void CW车库::showStored(qint64 id)
{
    const std::optional<garages::Garage> g = garages::liveById(id);
    const int r = rowOf(id);
    // When the store returns no garage or the grid has no row for it, nothing is refreshed.
    if (!g || r == 0)
        return;
    // m_listed is updated first, so the click below loads the stored version into m_loaded.
    m_listed.insert(id, *g);
    const QStringList cells{QString::number(r),
                            g->code,
                            g->name,
                            QString::number(g->capacity),
                            g->prefix,
                            g->chargeItemText,
                            standardText(*g),
                            g->headApproval ? QStringLiteral("是") : QString(),
                            g->note};
    for (int c = 0; c < cells.size(); ++c)
        MSFlexGrid1->setTextMatrix(r, c, cells.at(c));
    widenColumns(r);
    MSFlexGrid1->setCurrentCell(r, 1);
    // The click copies the new cells into the fields, sets m_loaded and the caption "新增", which
    // ends new mode after an add.
    MSFlexGrid1_Click();
}

void CW车库::save()
{
    const bool adding = Command2->text() != kNew;
    auto refuse = [](const QString &text, QLineEdit *focus) {
        msg::show(text);
        if (focus)
            focus->setFocus();
    };
    // An update keeps the office of the loaded garage, so only an add needs one chosen.
    if (adding && Combo1->currentIndex() < 0)
        return refuse(QStringLiteral("请先选择管理处"), nullptr);
    if (textlimits::refused(this, resources::GarageTextBoxes()))
        return;
    if (Text3->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请输入车库编号"), Text3);
    if (Text1->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请输入车库名"), Text1);
    const QString capacityText = Text4->text().trimmed();
    if (capacityText.isEmpty())
        return refuse(QStringLiteral("库容量不能为空"), Text4);
    // Only ASCII digits pass; the digit filter limits typing, but text can still be pasted or set.
    for (const QChar ch : capacityText)
        if (ch < u'0' || ch > u'9')
            return refuse(QStringLiteral("车位数只能输入数字"), Text4);
    // The length is checked before toInt so that a very long number cannot overflow, e.g. "40000"
    // is refused by value and "99999999999" by length.
    if (capacityText.size() > 5 || capacityText.toInt() > kMaxCapacity)
        return refuse(QStringLiteral("车位数不能大于%1").arg(kMaxCapacity), Text4);
    // The number the box begins with, in yuan and cents ("12.5元" → 12.5),
    // taken whole or refused. A standard left as it was loaded stays as
    // stored, also one stored elsewhere with more decimals than the box
    // takes, so that the garage's other fields can be saved.
    const bool standardAsLoaded = !adding && m_loaded && m_loaded->unreadableStandard.isEmpty()
                                  && Text7->text() == standardText(*m_loaded);
    // E.g. a stored 12.5 shown as "12.5" and left unchanged is saved as m_loaded's own value, with
    // no parsing.
    const money_input::Checked standard = standardAsLoaded
                                              ? money_input::Checked{m_loaded->standard}
                                              : money_input::leading(Text7->text(), money_input::kCents);
    if (!standard.ok())
        return refuse(QStringLiteral("无固定车位收费标准") + money_input::refusalText(standard.refusal, money_input::kCents),
                      Text7);
    const QString chargeItem = firstWord(Text6->text());
    // An item code longer than 20 characters is refused.
    if (chargeItem.size() > 20)
        return refuse(QStringLiteral("月租收费项目不正确，请从列表中选择"), Text6);
    if (!adding && !m_loaded)
        return refuse(QStringLiteral("请先选择要修改的车库"), nullptr);

    garages::Garage g;
    // On update, office and code come from the loaded garage, not from the boxes.
    g.office = adding ? OfficeCodeOf(Combo1->currentText()) : m_loaded->office;
    g.code = adding ? Text3->text().trimmed() : m_loaded->code;
    // A name left as it was loaded is kept, also one stored with a blank at
    // its end (discount requests name the garage by code and name); a typed
    // name is stored trimmed.
    g.name = !adding && m_loaded && Text1->text() == m_loaded->name ? m_loaded->name : Text1->text().trimmed();
    g.note = Text2->text();
    g.capacity = capacityText.toInt();
    g.prefix = Text5->text();
    // The item box shows only an item of the list: a code it could not show
    // stays as stored while the user leaves the box as it was loaded.
    g.chargeItem = !adding && Text6->text() == m_loaded->chargeItemText ? m_loaded->chargeItem : chargeItem;
    g.chargeItemText = Text6->text();
    g.standard = standard.value;
    g.headApproval = Check1->isChecked();

    try {
        if (adding) {
            qint64 id = 0;
            // Only DuplicateCode is caught here, so that the refusal can focus the code box; other
            // database errors reach the outer catch.
            try {
                id = garages::add(g);
            } catch (const garages::DuplicateCode &) {
                return refuse(QStringLiteral("车库编号已存在，请重新输入！"), Text3);
            }
            LogTransaction(QStringLiteral("新增 ID=%1").arg(id), kTable, windowTitle());
            // A row holding only its number and the new ID is added, and showStored fills it from
            // the store.
            const int r = MSFlexGrid1->rows();
            MSFlexGrid1->setRows(r + 1);
            MSFlexGrid1->setTextMatrix(r, 0, QString::number(r));
            MSFlexGrid1->setRowData(r, id);
            showStored(id);
            return;
        }
        // The garage the fields show, by the key it was loaded with.
        const qint64 id = m_loaded->id;
        g.id = id;
        // The update gets the garage as loaded and as edited; only Saved is logged,
        // ChangedElsewhere shows a notice, and in every case the stored garage is shown again.
        const garages::SaveResult saved = garages::update(*m_loaded, g);
        if (saved == garages::SaveResult::ChangedElsewhere)
            msg::show(loaded::kChangedElsewhere, msg::Icon::Information);
        else if (saved == garages::SaveResult::Saved)
            LogTransaction(QStringLiteral("修改 ID=%1").arg(id), kTable, windowTitle());
        // What is stored now is what the row and the fields show and what the
        // next save compares with (a blank note is stored as Null, a standard
        // typed "12.5元" as 12.5).
        showStored(id);
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

void CW车库::remove()
{
    // The garage the fields show, whichever row the cursor is on.
    const int r = m_loaded ? rowOf(m_loaded->id) : 0;
    if (r < 1)
        return;
    // The default button is No; only Ok goes on to delete.
    if (msg::askDefaultNo(QStringLiteral("是否要删除该车库？"), msg::Icon::None, {}, nullptr, msg::Buttons::OkCancel)
        != msg::Ok)
        return;
    try {
        const qint64 id = m_loaded->id;
        const garages::Dependants blocked = garages::remove(id);
        // When the store reports dependants, their message is shown and nothing is logged or
        // removed from the grid.
        if (blocked.any()) {
            msg::show(blocked.message(), msg::Icon::Information);
            return;
        }
        LogTransaction(QStringLiteral("删除 ID=%1").arg(id), kTable, windowTitle());
        m_listed.remove(id);
        m_loaded.reset();
        // Deleting the only garage leaves the header row alone and switches to new mode.
        if (MSFlexGrid1->rows() == 2) {
            MSFlexGrid1->setRows(1);
            enterNewMode();
        } else {
            MSFlexGrid1->removeItem(r);
            // The rows below the deleted one move up, so column 0 is renumbered, and the cursor
            // stays at the same index or the new last row.
            for (int i = 1; i < MSFlexGrid1->rows(); ++i)
                MSFlexGrid1->setTextMatrix(i, 0, QString::number(i));
            MSFlexGrid1->setCurrentCell(std::min(r, MSFlexGrid1->rows() - 1), 1);
            MSFlexGrid1_Click();
        }
        msg::show(QStringLiteral("记录删除成功"));
        MSFlexGrid1_Click();
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}
