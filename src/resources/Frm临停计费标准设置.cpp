/*
 * Edits the temporary-parking tariff of one garage. Choosing an office fills the garage list, and
 * choosing a garage loads its tariff into the three number boxes, the midnight check box, the
 * charge item and a grid of periods. Grid cells are edited through one floating line edit, Text4,
 * placed over the clicked cell; Enter or 保存 checks its text and writes it to the cell, and a row
 * becomes a period row once a cell of it is taken. 保存 checks every period row and the three
 * numbers, hands the tariff as loaded and the new one to tariffs::save, then reloads, so m_loaded
 * always describes what the form last read.
 */
#include "resources/Frm临停计费标准设置.h"

#include "common/grid.h"
#include "common/db_text.h"
#include "common/helpers.h"
#include "common/message_box.h"
#include "common/money_input.h"
#include "common/office_scope.h"
#include "common/text_limits.h"
#include "resources/loaded_record.h"
#include "resources/window_close.h"
#include "resources/window_errors.h"
#include "shell/connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {
// Tree nodes keep their key in this role: "L" plus the category for a category node, "X" plus the
// item code for a charge item; only "X" nodes can be picked.
constexpr int kKeyRole = Qt::UserRole;
// The longest note of a period.
constexpr int kTariffNoteLength = 100;
const QString kZero = QStringLiteral("0");

// Minutes and yuan are kept as typed: digits, "-" and at most one ".".
bool isNumberText(const QString &text)
{
    // Digits and "-" may stand anywhere and an empty text also matches, so text such as "1-2"
    // passes here and the minus and figure checks in Text4_Enter still follow.
    static const QRegularExpression form(QStringLiteral("^[-0-9]*\\.?[-0-9]*$"));
    return form.match(text).hasMatch();
}

// A period's cells: minutes (the column's four decimals) and yuan (cents).
int decimalsOfColumn(int col)
{
    // Column 2 (yuan) takes cents; column 1 (minutes) and any other column take four decimals.
    return col == 2 ? money_input::kCents : money_input::kFourDecimals;
}
QString nameOfColumn(int col)
{
    // Any column other than 2 is named 时长; only columns 1 and 2 are ever passed.
    return col == 2 ? QStringLiteral("标准") : QStringLiteral("时长");
}
} // namespace

// The first loop cuts after each "，" or "。", keeping the mark with its clause; the second fills
// lines clause by clause and starts a new line only when the next clause would push a non-empty
// line past width.
QString WrapAtClauses(const QString &paragraph, const QFontMetrics &fm, int width)
{
    // Clauses end after "，" or "。"; a line takes as many whole clauses as fit.
    QStringList clauses;
    QString clause;
    for (const QChar ch : paragraph) {
        clause += ch;
        if (ch == u'，' || ch == u'。') {
            clauses << clause;
            clause.clear();
        }
    }
    // Text after the last mark is a clause of its own; an empty paragraph gives no clauses and an
    // empty result.
    if (!clause.isEmpty())
        clauses << clause;
    QStringList lines;
    QString line;
    for (const QString &c : clauses) {
        // Because a clause is always added to an empty line, a clause wider than the line is still
        // taken and then cut by the loop below.
        if (!line.isEmpty() && fm.horizontalAdvance(line + c) > width) {
            lines << line;
            line.clear();
        }
        line += c;
        // A clause wider than the line is broken where it must be.
        while (fm.horizontalAdvance(line) > width && line.size() > 1) {
            // n counts down until the prefix fits but never below 1, so each pass emits at least
            // one character and the loop ends even when a single character is wider than width; a
            // single character left over stays on the line.
            int n = line.size() - 1;
            while (n > 1 && fm.horizontalAdvance(line.left(n)) > width)
                --n;
            lines << line.left(n);
            line = line.mid(n);
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(u'\n');
}

// Controls sit at fixed pixel positions; the combo boxes are connected only after Form_Load, so
// filling the office list does not run Combo2_Click.
Frm临停计费标准设置::Frm临停计费标准设置(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm临停计费标准设置"));
    setWindowTitle(QStringLiteral("临停计费标准设置"));
    resize(760, 520);
    setMinimumSize(760, 520);   // controls are placed at fixed positions

    auto label = [this](const QString &text, int x, int y, int w = 90) {
        auto *l = new QLabel(text, this);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    // Each number box starts at "0".
    auto numberBox = [this](const QString &name, int x, int y) {
        auto *e = new QLineEdit(kZero, this);
        e->setObjectName(name);
        e->setGeometry(x, y, 80, 24);
        // No key filter: the leading number is stored ("15分钟" → 15). Typing
        // stops at 15 characters; a longer pasted text stays whole and a number
        // too large is refused when saving.
        textlimits::limitTyping(e, 15);
        return e;
    };
    auto button = [this](const QString &name, const QString &text, int x, int y) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(x, y, 100, 30);
        return b;
    };

    label(QStringLiteral("管理项目"), 12, 12, 60);
    label(QStringLiteral("车库名"), 330, 12, 50);
    // Combo2[0] lists the offices, Combo2[1] the garages of the chosen office.
    for (int i = 0; i < 2; ++i) {
        Combo2[i] = new QComboBox(this);
        Combo2[i]->setObjectName(QStringLiteral("Combo2(%1)").arg(i));
        Combo2[i]->setGeometry(i == 0 ? 76 : 384, 10, 240, 24);
    }

    label(QStringLiteral("免费时间"), 12, 48, 70);
    Text1 = numberBox(QStringLiteral("Text1"), 86, 46);
    label(QStringLiteral("分钟"), 170, 48, 40);
    Check1 = new QCheckBox(QStringLiteral("过零点重新计费"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(220, 46, 140, 24);
    label(QStringLiteral("忽略零点时长"), 370, 48, 90);
    Text2 = numberBox(QStringLiteral("Text2"), 462, 46);
    label(QStringLiteral("分钟"), 546, 48, 40);
    label(QStringLiteral("封顶金额"), 12, 82, 70);
    Text3 = numberBox(QStringLiteral("Text3"), 86, 80);
    label(QStringLiteral("元"), 170, 82, 20);
    label(QStringLiteral("0元表示没有封顶金额"), 190, 82, 170);
    label(QStringLiteral("对应收费项目"), 370, 82, 90);
    Text5 = new QLineEdit(this);
    Text5->setObjectName(QStringLiteral("Text5"));
    Text5->setGeometry(462, 80, 260, 24);
    // Read-only: Text5 is filled only by loading a tariff or by picking a node in TreeView1, as
    // "code name".
    Text5->setReadOnly(true);
    Command5 = new QPushButton(QStringLiteral("…"), this);
    Command5->setObjectName(QStringLiteral("Command5"));
    Command5->setGeometry(722, 80, 26, 24);

    label(QStringLiteral("时段收费标准"), 12, 116);
    MSFlexGrid1 = new FlexGrid(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setGeometry(12, 140, 440, 300);
    // Column 0 holds the row number, 1 the minutes, 2 the yuan and 3 the note; row 0 is the
    // header.
    MSFlexGrid1->setCols(4);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(1);
    MSFlexGrid1->setFormatString(QStringLiteral("^序|>时长(分)|>标准(元)|<说明"));
    MSFlexGrid1->setColWidth(0, 600);
    MSFlexGrid1->setColWidth(1, 1200);
    MSFlexGrid1->setColWidth(2, 1200);
    MSFlexGrid1->setColWidth(3, 3200);

    // Text4 is a child of the form, not of the grid; it stays hidden until placeEditor puts it
    // over a cell, and the event filter routes its keys.
    Text4 = new QLineEdit(this);
    Text4->setObjectName(QStringLiteral("Text4"));
    // Typing stops at the note's length; a longer text (pasted, or loaded
    // from a cell) stays whole and is refused when the cell is taken.
    textlimits::limitTyping(Text4, kTariffNoteLength);
    Text4->hide();
    Text4->installEventFilter(this);

    auto *frame = new QGroupBox(QStringLiteral("说明"), this);
    frame->setGeometry(466, 140, 282, 180);
    auto *text = new QLabel(frame);
    text->setObjectName(QStringLiteral("Label说明"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setGeometry(10, 24, 262, 148);
    // Measured with the label's own font and width so the wrapping matches what the label shows;
    // the two numbered paragraphs are wrapped separately and joined by a line break.
    const QFontMetrics fm(text->font());
    text->setText(WrapAtClauses(QStringLiteral("1、过零点重新计费是指停车时间跨过零时，停车费将重新开始计费。"
                                               "如到零时停车费15元，零点后10元，则收25元。"
                                               "如未设该选项，将按实际停车时间计算停车费。"),
                                fm, text->width())
                  + u'\n'
                  + WrapAtClauses(QStringLiteral("2、忽略零点时长是指虽然停车时间跨过零时，但总停车时间少于设置时间，"
                                                 "不重新计费，仍按实计费。"),
                                  fm, text->width()));

    Command1 = button(QStringLiteral("Command1"), QStringLiteral("添加时段"), 12, 460);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("删除时段"), 122, 460);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("保存"), 466, 460);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("退出"), 576, 460);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    // Placed just below Text5 and Command5, so the tree drops down under the charge item box when
    // shown.
    TreeView1->setGeometry(462, 104, 286, 240);
    TreeView1->hide();

    // Nothing can be saved or edited before a garage is chosen.
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    Command3->setEnabled(false);

    connect(Command1, &QPushButton::clicked, this, &Frm临停计费标准设置::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Frm临停计费标准设置::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Frm临停计费标准设置::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Frm临停计费标准设置::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Frm临停计费标准设置::Command5_Click);
    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, &Frm临停计费标准设置::MSFlexGrid1_Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this, &Frm临停计费标准设置::TreeView1_NodeClick);

    // The office list is loaded here, before the combo signals below exist.
    Form_Load();
    for (int i = 0; i < 2; ++i)
        connect(Combo2[i], &QComboBox::currentIndexChanged, this, [this, i] { Combo2_Click(i); });
}

void Frm临停计费标准设置::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_centred) {
        m_centred = true;
        // Runs only on the first show; m_centred keeps later shows where the user left the window.
        CenterInMdi(this);
    }
}

void Frm临停计费标准设置::Form_Load()
{
    // A database error while loading is shown by ShowTrappedError and the form still opens.
    try {
        LoadOfficeList(Combo2[0]);
        收费项目设置刷新();
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

// A new category node starts whenever an item's category differs from the previous item's, so
// items of one category share a node only when they arrive next to each other; m_chargeItems keeps
// the same items in order for 读取设置 to look up codes.
void Frm临停计费标准设置::收费项目设置刷新()
{
    m_chargeItems.clear();
    TreeView1->clear();
    QTreeWidgetItem *category = nullptr;
    QString previous;
    for (const tariffs::ChargeItem &item : tariffs::currentChargeItems()) {
        if (!category || item.category != previous) {
            category = new QTreeWidgetItem(TreeView1);
            // An empty category is shown as "(未分类)" while its key stays "L" alone.
            category->setText(0, item.category.isEmpty() ? QStringLiteral("(未分类)") : item.category);
            category->setData(0, kKeyRole, QStringLiteral("L") + item.category);
            previous = item.category;
        }
        auto *node = new QTreeWidgetItem(category);
        node->setText(0, item.dh + u' ' + item.xm);
        node->setData(0, kKeyRole, QStringLiteral("X") + item.dh);
        m_chargeItems.append(item);
    }
    TreeView1->expandAll();
}

// Index 0 (office changed) refills the garage list and clears the grid, the buttons, the tree and
// the editor; index 1 (garage chosen) loads that garage's tariff.
void Frm临停计费标准设置::Combo2_Click(int index)
{
    try {
        ReopenConnection();
        if (index == 0) {
            {
                // Filling the list chooses no garage.
                const QSignalBlocker block(Combo2[1]);
                Combo2[1]->clear();
                // After clear() the garage list has no current item; it is filled only while an
                // office is selected.
                if (Combo2[0]->currentIndex() >= 0) {
                    for (const tariffs::GarageItem &g :
                         tariffs::garagesOfOffice(OfficeCodeOf(Combo2[0]->currentText())))
                        Combo2[1]->addItem(g.text, g.id);
                    // No garage is selected after refilling; the blocker keeps this from loading
                    // one.
                    Combo2[1]->setCurrentIndex(-1);
                }
            }
            // Only the header row remains, so nothing of the previous garage can be edited.
            MSFlexGrid1->setRows(1);
            Command1->setEnabled(false);
            Command2->setEnabled(false);
            Command3->setEnabled(false);
            TreeView1->hide();
            Text4->hide();
            return;
        }
        // A garage list with nothing selected loads nothing.
        if (Combo2[1]->currentIndex() < 0)
            return;
        读取设置();
        Command1->setEnabled(true);
        // 删除时段 stays disabled until a cell is clicked, as 读取设置 disables it.
        Command3->setEnabled(true);
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

bool Frm临停计费标准设置::isPeriodRow(int row) const
{
    // Row data 1 marks a row holding a period; other rows are blank rows to type into, and only
    // period rows are numbered and saved.
    return MSFlexGrid1->rowData(row).toInt() == 1;
}

void Frm临停计费标准设置::setPeriodRow(int row, bool period)
{
    MSFlexGrid1->setRowData(row, period ? 1 : 0);
}

void Frm临停计费标准设置::appendBlankRow()
{
    // The new row goes at the end, unmarked and unnumbered.
    const int r = MSFlexGrid1->rows();
    MSFlexGrid1->setRows(r + 1);
    setPeriodRow(r, false);
}

void Frm临停计费标准设置::resetToBlankRow()
{
    // Leaves the header and one blank row.
    MSFlexGrid1->setRows(1);
    appendBlankRow();
}

void Frm临停计费标准设置::showDefaults()
{
    Text1->setText(kZero);
    Text2->setText(kZero);
    Text3->setText(kZero);
    Check1->setChecked(false);
    Text5->clear();
}

void Frm临停计费标准设置::读取设置()
{
    Command2->setEnabled(false);
    Text4->hide();
    // The garage id and the tariff are kept as loaded; 保存 writes to this garage and compares
    // against this tariff.
    const qint64 garageId = Combo2[1]->currentData().toLongLong();
    const std::optional<tariffs::Tariff> tariff = tariffs::ofGarage(garageId);
    m_loadedGarage = garageId;
    m_loaded = tariff;
    if (!tariff) {
        // A garage without a tariff starts from empty values, never from
        // the garage shown before.
        showDefaults();
        resetToBlankRow();
        m_tag.clear();
        // A garage without a tariff opens the editor at once on the minutes cell of its only,
        // blank, row.
        MSFlexGrid1->setCurrentCell(1, 1);
        placeEditor();
        Text4->clear();
        return;
    }
    Text1->setText(money_input::plain(tariff->freeMinutes));
    Text2->setText(money_input::plain(tariff->midnightMinutes));
    Text3->setText(money_input::plain(tariff->cap));
    Check1->setChecked(tariff->midnightRestart);
    MSFlexGrid1->setRows(1);
    // m_tag is the tariff id as text, read through gridTag().
    m_tag = QString::number(tariff->id);
    for (const tariffs::Period &p : tariffs::splitPeriods(tariff->periodText)) {
        const int r = MSFlexGrid1->rows();
        MSFlexGrid1->setRows(r + 1);
        // Period rows are numbered 1, 2, 3… in the order the stored text lists them.
        MSFlexGrid1->setTextMatrix(r, 0, QString::number(r));
        MSFlexGrid1->setTextMatrix(r, 1, p.minutes);
        MSFlexGrid1->setTextMatrix(r, 2, p.standard);
        MSFlexGrid1->setTextMatrix(r, 3, p.note);
        setPeriodRow(r, true);
    }
    // A blank row always follows the periods, ready for a new one.
    appendBlankRow();
    Text5->clear();
    if (tariff->chargeItem.isEmpty())
        return;
    // The stored code is shown with its name only when it is among the loaded charge items;
    // otherwise Text5 stays empty and 保存 asks for a charge item.
    for (const tariffs::ChargeItem &item : m_chargeItems) {
        if (item.dh == tariff->chargeItem) {
            Text5->setText(item.dh + u' ' + item.xm);
            break;
        }
    }
}

void Frm临停计费标准设置::placeEditor()
{
    const int r = MSFlexGrid1->row();
    int c = MSFlexGrid1->col();
    // A header row or no current row opens no editor; a click on the number column moves to the
    // minutes cell.
    if (r < 1)
        return;
    if (c < 1) {
        c = 1;
        MSFlexGrid1->setCurrentCell(r, c);
    }
    // Scrolled into view first, so the rectangle measured lies inside the visible grid; viewport
    // coordinates are then mapped to the form, where Text4 lives.
    MSFlexGrid1->scrollTo(MSFlexGrid1->model()->index(r, c));
    const QRect cell = MSFlexGrid1->visualRect(MSFlexGrid1->model()->index(r, c));
    const QPoint topLeft = MSFlexGrid1->viewport()->mapTo(this, cell.topLeft());
    Text4->setGeometry(QRect(topLeft, cell.size()));
    // The cell is remembered so Enter and 保存 write back here even if the grid's cursor moves
    // later.
    m_editRow = r;
    m_editCol = c;
    Text4->setText(MSFlexGrid1->textMatrix(r, c));
    Text4->show();
    Text4->raise();
    Text4->setFocus();
}

void Frm临停计费标准设置::MSFlexGrid1_Click()
{
    // A grid holding only its header gets a blank row first, and a header click is moved to row 1.
    if (MSFlexGrid1->rows() <= 1) {
        appendBlankRow();
        MSFlexGrid1->setCurrentCell(1, 1);
    }
    if (MSFlexGrid1->row() < 1)
        MSFlexGrid1->setCurrentCell(1, 1);
    placeEditor();
    Command2->setEnabled(true);
}

bool Frm临停计费标准设置::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on Text4 are handled; Enter or Return takes the cell and is consumed
    // whether or not the text is accepted.
    if (watched != Text4 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Text4_Enter();
        return true;
    }
    if (m_editCol == 3)
        return false;   // the note takes every key
    // Shortcuts with Ctrl or Alt pass unfiltered in the number columns.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    int code = 0;
    // Backspace goes to FilterDecimalKey as code 8, a printable character as its code; other keys
    // such as arrows pass unfiltered, and a key is swallowed when FilterDecimalKey returns 0.
    if (key->key() == Qt::Key_Backspace)
        code = 8;
    else if (!key->text().isEmpty() && key->text().at(0).isPrint())
        code = key->text().at(0).unicode();
    else
        return false;
    return FilterDecimalKey(code, Text4) == 0;
}

bool Frm临停计费标准设置::Text4_Enter()
{
    const int r = m_editRow;
    const int c = m_editCol;
    // Returns false when the text is refused, which takePendingEdit uses to keep the editor open.
    if (r < 1 || c < 1 || r >= MSFlexGrid1->rows())
        return false;
    const QString text = Text4->text();
    // A number cell takes a number ("." or "-" alone is none), or stays
    // empty until it is saved.
    const money_input::Checked number =
        text.isEmpty() ? money_input::Checked{} : money_input::figure(text, decimalsOfColumn(c));
    // Number cells are checked in order: form, then a minus sign, then the figure's own refusal;
    // the note is checked for stored length, then for characters the period text cannot hold.
    if (c < 3 && (!isNumberText(text) || number.refusal == money_input::Refusal::NotANumber)) {
        msg::show(QStringLiteral("只能输入数字"));
        return false;
    }
    if (c < 3 && text.contains(u'-')) {
        msg::show(nameOfColumn(c) + QStringLiteral("不能为负数"));
        return false;
    }
    if (c < 3 && !number.ok()) {
        msg::show(nameOfColumn(c) + money_input::refusalText(number.refusal, decimalsOfColumn(c)));
        return false;
    }
    if (c == 3 && dbtext::storedLength(text) > kTariffNoteLength) {
        msg::show(dbtext::tooLongMessage(QStringLiteral("说明"), kTariffNoteLength, dbtext::storedLength(text)));
        return false;
    }
    if (c == 3 && !tariffs::fitsPeriodText(text)) {
        msg::show(QStringLiteral("说明中不能包含“|”或“{}”，请修改！"));
        return false;
    }
    // After a minutes or yuan cell the editor moves one column right (minutes → yuan → note)
    // through MSFlexGrid1_Click, which also enables 删除时段.
    MSFlexGrid1->setTextMatrix(r, c, text);
    if (c == 1 || c == 2) {
        MSFlexGrid1->setCurrentCell(r, c + 1);
        MSFlexGrid1_Click();
    }
    // The first cell taken marks the row as a period and numbers it, an accepted empty text
    // included; 保存 then refuses the row as incomplete until both numbers are filled.
    if (!isPeriodRow(r)) {
        setPeriodRow(r, true);
        MSFlexGrid1->setTextMatrix(r, 0, QString::number(r));
    }
    return true;
}

bool Frm临停计费标准设置::takePendingEdit()
{
    // Text typed into the editor without Enter is taken as Enter takes it:
    // the same checks and messages, and a refused value keeps the editor
    // open. An editor showing its cell's own text has nothing to take.
    if (!Text4->isVisible() || m_editRow < 1 || m_editRow >= MSFlexGrid1->rows()
        || Text4->text() == MSFlexGrid1->textMatrix(m_editRow, m_editCol))
        return true;
    if (Text4_Enter())
        return true;
    // Only a refused, changed text gets here; focus returns to the editor and the caller stops.
    Text4->setFocus();
    return false;
}

void Frm临停计费标准设置::Command1_Click()
{
    // A row is added only when the last row is a period row, so at most one blank row trails; with
    // periods in rows 1–3 and a blank row 4, no row is added and the editor opens on row 4.
    int target = 1;
    if (MSFlexGrid1->rows() <= 1) {
        appendBlankRow();
    } else {
        if (isPeriodRow(MSFlexGrid1->rows() - 1))
            appendBlankRow();
        target = MSFlexGrid1->rows() - 1;
    }
    MSFlexGrid1->setCurrentCell(target, 1);
    MSFlexGrid1_Click();
}

void Frm临停计费标准设置::Command2_Click()
{
    // Deletes the current row after a confirmation whose default is No.
    const int r = MSFlexGrid1->row();
    if (r < 1)
        return;
    if (msg::askDefaultNo(QStringLiteral("确认要删除第%1行时段收费标准设置？").arg(r), msg::Icon::None) != msg::Yes)
        return;
    Command2->setEnabled(false);
    Text4->hide();
    // With the header and at least two rows, the row is removed and later period rows are
    // renumbered to their new index; with only one row left, the grid goes back to the header and
    // one blank row.
    if (MSFlexGrid1->rows() >= 3) {
        MSFlexGrid1->removeItem(r);
        for (int i = r; i < MSFlexGrid1->rows(); ++i)
            if (isPeriodRow(i))
                MSFlexGrid1->setTextMatrix(i, 0, QString::number(i));
    } else {
        resetToBlankRow();
    }
}

void Frm临停计费标准设置::Command3_Click()
{
    // Checks run in order: the pending cell, the garage, the charge item, every period row, then
    // the three boxes; the first failure shows its message and nothing is saved.
    if (!takePendingEdit())
        return;
    if (Combo2[1]->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择车库"));
        return;
    }
    if (Text5->text().isEmpty()) {
        msg::show(QStringLiteral("请选择对应收费项目"));
        return;
    }
    // Only a grid holding just its header stops here; blank rows are skipped below.
    if (MSFlexGrid1->rows() <= 1) {
        msg::show(QStringLiteral("请设置时段收费标准"));
        return;
    }
    QList<tariffs::Period> periods;
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        if (!isPeriodRow(r))
            continue;
        const tariffs::Period p{MSFlexGrid1->textMatrix(r, 1), MSFlexGrid1->textMatrix(r, 2),
                                MSFlexGrid1->textMatrix(r, 3)};
        if (p.minutes.isEmpty() || p.standard.isEmpty()) {
            msg::show(QStringLiteral("第%1行的时段收费标准设置数据不完整，请核对！").arg(r));
            return;
        }
        if (p.minutes.contains(u'-') || p.standard.contains(u'-')) {
            msg::show(QStringLiteral("第%1行的时段收费标准不能为负数，请核对！").arg(r));
            return;
        }
        // A cell stored otherwise (".", letters, too many decimals) is not
        // saved again as it stands.
        for (const int col : {1, 2}) {
            const money_input::Checked n = money_input::figure(col == 1 ? p.minutes : p.standard, decimalsOfColumn(col));
            if (!n.ok()) {
                msg::show(QStringLiteral("第%1行的").arg(r) + nameOfColumn(col)
                          + money_input::refusalText(n.refusal, decimalsOfColumn(col)) + QStringLiteral("，请核对！"));
                return;
            }
        }
        periods.append(p);
    }
    QLineEdit *numbers[3] = {Text1, Text2, Text3};
    const QString labels[3] = {QStringLiteral("免费时间"), QStringLiteral("忽略零点时长"), QStringLiteral("封顶金额")};
    // Minutes take the column's four decimals, the cap yuan and cents.
    const int decimals[3] = {money_input::kFourDecimals, money_input::kFourDecimals, money_input::kCents};
    money_input::Checked values[3];
    // A value left as it was loaded stays as stored, also one stored
    // elsewhere with more decimals than the box takes.
    const Money loadedValues[3] = {m_loaded ? m_loaded->freeMinutes : Money(), m_loaded ? m_loaded->midnightMinutes : Money(),
                                   m_loaded ? m_loaded->cap : Money()};
    for (int i = 0; i < 3; ++i) {
        // A box whose text equals the plain form of its loaded value keeps the loaded Money
        // unchanged; any other text is read by its leading number, and without a loaded tariff
        // every box is read.
        const bool asLoaded = m_loaded && numbers[i]->text() == money_input::plain(loadedValues[i]);
        values[i] = asLoaded ? money_input::Checked{loadedValues[i]} : money_input::leading(numbers[i]->text(), decimals[i]);
        const QString why = money_input::refusalText(values[i].refusal, decimals[i]);
        // refusalText is empty for an accepted value; the first refused box gets the focus.
        if (!why.isEmpty()) {
            msg::show(labels[i] + why + QStringLiteral("，请重新输入！"));
            numbers[i]->setFocus();
            return;
        }
    }
    tariffs::Tariff t;
    // The garage loaded by 读取设置, not re-read from the combo box.
    t.garageId = m_loadedGarage;
    t.freeMinutes = values[0].value;
    t.midnightMinutes = values[1].value;
    t.cap = values[2].value;
    t.midnightRestart = Check1->isChecked();
    t.periodText = tariffs::joinPeriods(periods);
    t.chargeItem = Text5->text().section(u' ', 0, 0);   // the code before the first blank
    try {
        // What the fields changed of the tariff shown, never a value stored
        // elsewhere since.
        const tariffs::SaveResult saved = tariffs::save(m_loaded, t);
        if (saved == tariffs::SaveResult::GarageGone) {
            // Deleted at another workstation: the office's garages as they are now.
            msg::show(tariffs::kGarageGone, msg::Icon::Information);
            // The garage list is rebuilt, which also clears the grid and disables the buttons.
            Combo2_Click(0);
            return;
        }
        if (saved == tariffs::SaveResult::ChangedElsewhere)
            msg::show(loaded::kChangedElsewhere, msg::Icon::Information);
        // Reloading makes m_loaded match what is stored now, also after a change made elsewhere.
        读取设置();
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

void Frm临停计费标准设置::Command4_Click()
{
    CloseWithFrame(this);
}

void Frm临停计费标准设置::Command5_Click()
{
    // Toggles the charge-item tree; raise() keeps it above the 说明 frame it overlaps.
    TreeView1->setVisible(!TreeView1->isVisible());
    TreeView1->raise();
}

void Frm临停计费标准设置::TreeView1_NodeClick(QTreeWidgetItem *node)
{
    // Category nodes (keys starting "L") are ignored; a charge item's "code name" text goes to
    // Text5, where saving takes the code before the first blank.
    if (!node || !node->data(0, kKeyRole).toString().startsWith(u'X'))
        return;
    Text5->setText(node->text(0));
    TreeView1->hide();
}
