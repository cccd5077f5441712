/*
 * Runs the dialog that keeps two lists: the barrier systems (name, interface and port) and each
 * garage's interface to one of them (server, database, user, password). The two grids are filled
 * from LoadGarageInterfaces and LoadBarrierSystems into m_interfaces and m_systems, where list
 * index plus one is the grid row; currentInterface and currentSystem use this to map the cursor
 * back to a record. "新增" and "修改" open the entry panel Picture1, and its "保存" goes to 新增() or 更新()
 * according to the panel's Tag. "编辑" opens the system panel Picture3, whose buttons act on
 * m_shownSystem. Each save first passes the text-limit checks, and interface saves also the relay
 * check, before the SaveOutcome reported by the store is handled.
 */
#include "collection/frm停车场系统接口设置.h"
#include "collection/text_limits.h"

#include "collection/barrier_relay_client.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "common/office_scope.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace collection;

namespace {

// Sets the object name and hands the widget back, so creating, naming and assigning fit in one
// expression.
template <class W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Returns the text before the first blank, which is the code part of items written as code, blank,
// name; an item with no blank comes back whole. For example, "A01 North" gives "A01".
QString codeOf(const QString &item)
{
    const int blank = item.indexOf(u' ');
    return blank < 0 ? item : item.left(blank);
}

// Shown in the password column in place of any non-empty password; an empty password leaves the
// cell empty.
const QString kMasked = QStringLiteral("******");

// The listed boxes of one panel: "Text1" the garage's barrier database,
// "Text2" a barrier system.
textlimits::Boxes barrierPanelBoxes(const QString &panel)
{
    // Keeps the boxes whose control name starts with the panel name followed by an opening
    // bracket. The bracket stops "Text1" from also matching a name such as "Text10(0)".
    textlimits::Boxes out;
    for (const textlimits::Box &box : BarrierSettingsTextBoxes())
        if (QString::fromUtf16(box.control).startsWith(panel + u'('))
            out << box;
    return out;
}

} // namespace

frm停车场系统接口设置::frm停车场系统接口设置(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm停车场系统接口设置"));
    setWindowTitle(QStringLiteral("停车场系统接口设置"));
    resize(980, 640);
    auto *v = new QVBoxLayout(this);

    v->addWidget(new QLabel(QStringLiteral("接口一览表"), this));
    // The ninth column has width 0 and no caption; it holds each interface's ID as text.
    MSFlexGrid1 = named(new FlexGrid(this), QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setCols(9);
    MSFlexGrid1->setRows(1);
    const QString heads1[] = {QStringLiteral("序"), QStringLiteral("项目（楼盘）"), QStringLiteral("车库名称"),
                              QStringLiteral("停车场系统名称"), QStringLiteral("数据库服务器（接口URL）"),
                              QStringLiteral("数据库"), QStringLiteral("用户名"), QStringLiteral("口令"), QString()};
    const int widths1[] = {500, 1900, 2100, 1900, 2600, 1300, 1200, 1000, 0};
    for (int c = 0; c < 9; ++c) {
        MSFlexGrid1->setTextMatrix(0, c, heads1[c]);
        MSFlexGrid1->setColWidth(c, widths1[c]);
        MSFlexGrid1->setFixedAlignment(c, 4);
        if (c >= 1 && c <= 4)
            MSFlexGrid1->setColAlignment(c, 1);
    }
    v->addWidget(MSFlexGrid1, 1);

    Picture2 = named(new QFrame(this), QStringLiteral("Picture2"));
    auto *buttons = new QHBoxLayout(Picture2);
    buttons->setContentsMargins(0, 0, 0, 0);
    const QString captions[] = {QStringLiteral("新增"), QStringLiteral("保存"), QStringLiteral("删除"),
                                QStringLiteral("退出"), QStringLiteral("取消"), QStringLiteral("修改")};
    // All six buttons are made here, but only 新增, 修改, 删除 and 退出 go into this row. 保存 (index 1) and
    // 取消 (index 4) are placed in the entry panel below.
    for (int i = 0; i < 6; ++i)
        Command1[i] = named(new QPushButton(captions[i]), QStringLiteral("Command1(%1)").arg(i));
    buttons->addWidget(Command1[0]);
    buttons->addWidget(Command1[5]);
    buttons->addWidget(Command1[2]);
    buttons->addStretch();
    buttons->addWidget(Command1[3]);
    v->addWidget(Picture2);

    auto *panels = new QHBoxLayout;
    // Entry panel
    Picture1 = named(new QFrame(this), QStringLiteral("Picture1"));
    Picture1->setFrameShape(QFrame::StyledPanel);
    auto *e = new QGridLayout(Picture1);
    e->addWidget(new QLabel(QStringLiteral("停车场系统接口配置"), Picture1), 0, 0, 1, 3);
    const QString comboLabels[] = {QStringLiteral("管理项目"), QStringLiteral("车库名"), QStringLiteral("停车场系统")};
    for (int i = 0; i < 3; ++i) {
        Combo2[i] = named(new QComboBox(Picture1), QStringLiteral("Combo2(%1)").arg(i));
        Combo2[i]->setMinimumWidth(220);
        e->addWidget(new QLabel(comboLabels[i], Picture1), i + 1, 0);
        e->addWidget(Combo2[i], i + 1, 1);
    }
    Command2 = named(new QPushButton(QStringLiteral("编辑"), Picture1), QStringLiteral("Command2"));
    e->addWidget(Command2, 3, 2);
    const QString textLabels[] = {QStringLiteral("服务器"), QStringLiteral("数据库"), QStringLiteral("用户名"),
                                  QStringLiteral("口令")};
    for (int i = 0; i < 4; ++i) {
        Text1[i] = named(new QLineEdit(Picture1), QStringLiteral("Text1(%1)").arg(i));
        e->addWidget(new QLabel(textLabels[i], Picture1), i + 4, 0);
        e->addWidget(Text1[i], i + 4, 1, 1, 2);
    }
    // The password is typed hidden, while 修改 fills the box with the stored password.
    Text1[3]->setEchoMode(QLineEdit::Password);
    auto *eb = new QHBoxLayout;
    eb->addStretch();
    eb->addWidget(Command1[1]);
    eb->addWidget(Command1[4]);
    e->addLayout(eb, 8, 0, 1, 3);
    e->setRowStretch(9, 1);
    panels->addWidget(Picture1);

    // System panel
    Picture3 = named(new QFrame(this), QStringLiteral("Picture3"));
    Picture3->setFrameShape(QFrame::StyledPanel);
    auto *s = new QGridLayout(Picture3);
    s->addWidget(new QLabel(QStringLiteral("停车场系统设置"), Picture3), 0, 0, 1, 4);
    MSFlexGrid2 = named(new FlexGrid(Picture3), QStringLiteral("MSFlexGrid2"));
    MSFlexGrid2->setCols(4);
    MSFlexGrid2->setRows(1);
    const QString heads2[] = {QStringLiteral("序"), QStringLiteral("名称"), QStringLiteral("接口系统名称"),
                              QStringLiteral("端口号")};
    const int widths2[] = {500, 1900, 1700, 900};
    for (int c = 0; c < 4; ++c) {
        MSFlexGrid2->setTextMatrix(0, c, heads2[c]);
        MSFlexGrid2->setColWidth(c, widths2[c]);
        MSFlexGrid2->setFixedAlignment(c, 4);
        if (c >= 1)
            MSFlexGrid2->setColAlignment(c, 1);
    }
    MSFlexGrid2->setMinimumHeight(140);
    MSFlexGrid2->setMinimumWidth(360);
    s->addWidget(MSFlexGrid2, 1, 0, 1, 4);
    const QString sysLabels[] = {QStringLiteral("停车系统名称"), QStringLiteral("端口号"), QStringLiteral("接口系统")};
    for (int i = 0; i < 3; ++i) {
        // Text2(1) is the port box and holds 说明, and Text2(2) holds 接口, while the grid shows 接口
        // before the port. MSFlexGrid2_Click and Command3_Click rely on these indexes.
        Text2[i] = named(new QLineEdit(Picture3), QStringLiteral("Text2(%1)").arg(i));
        s->addWidget(new QLabel(sysLabels[i], Picture3), 2 + i, 0);
        s->addWidget(Text2[i], 2 + i, 1, 1, 3);
    }
    const QString sysCaptions[] = {QStringLiteral("添加"), QStringLiteral("保存"), QStringLiteral("删除"),
                                   QStringLiteral("退出")};
    for (int i = 0; i < 4; ++i) {
        Command3[i] = named(new QPushButton(sysCaptions[i], Picture3), QStringLiteral("Command3(%1)").arg(i));
        s->addWidget(Command3[i], 5, i);
    }
    s->setRowStretch(6, 1);
    panels->addWidget(Picture3);
    panels->addStretch();
    v->addLayout(panels);

    StatusBar1 = named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    v->addWidget(StatusBar1);

    // Both panels start hidden, and 删除 and 修改 stay disabled until MSFlexGrid1_Click enables them
    // for a clicked row.
    Picture1->hide();
    Picture3->hide();
    Command1[2]->setEnabled(false);
    Command1[5]->setEnabled(false);

    // The index is captured by value for each button. trapped runs the handler, so a db::Error
    // ends only that click.
    for (int i = 0; i < 6; ++i)
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { trapped([&] { Command1_Click(i); }); });
    for (int i = 0; i < 4; ++i)
        connect(Command3[i], &QPushButton::clicked, this, [this, i] { trapped([&] { Command3_Click(i); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    // Only the user's choice of an office (activated) reloads the garages. Setting the index in
    // code does not emit this signal, which is why 修改 calls 刷新车库 itself.
    connect(Combo2[0], &QComboBox::activated, this, [this] { trapped([&] { 刷新车库(); }); });
    connect(MSFlexGrid1, &QTableWidget::cellClicked, this, [this] { MSFlexGrid1_Click(); });
    connect(MSFlexGrid2, &QTableWidget::cellClicked, this, [this] { MSFlexGrid2_Click(); });

    textlimits::apply(this, collection::BarrierSettingsTextBoxes());
    // The office list must be loaded before 刷新接口数据, because that method looks up each interface's
    // office text in Combo2(0). Index -1 leaves no office chosen, so no garages are listed yet.
    trapped([&] {
        LoadOfficeList(Combo2[0], OfficeListRule::AllOffices);
        Combo2[0]->setCurrentIndex(-1);
        刷新接口数据();
        刷新停车场系统名称();
    });
}

// Only db::Error is caught and shown as its number and text; any other exception passes on.
void frm停车场系统接口设置::trapped(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text()), msg::Icon::Information);
    }
}

// Grid row 1 maps to m_interfaces[0]. The header row, a cursor of -1 or a row past the list give
// null. For example, row 3 with three interfaces gives element 2.
const GarageInterface *frm停车场系统接口设置::currentInterface() const
{
    const int row = MSFlexGrid1->currentRow();
    return row >= 1 && row <= m_interfaces.size() ? &m_interfaces.at(row - 1) : nullptr;
}

const BarrierSystem *frm停车场系统接口设置::currentSystem() const
{
    const int row = MSFlexGrid2->currentRow();
    return row >= 1 && row <= m_systems.size() ? &m_systems.at(row - 1) : nullptr;
}

void frm停车场系统接口设置::刷新接口数据()
{
    // Reloads every interface and rebuilds all rows. Because the grid's row selection no longer
    // matches, 删除, 修改 and the system panel's 保存 and 删除 are disabled afterwards.
    m_interfaces = LoadGarageInterfaces();
    MSFlexGrid1->setUpdatesEnabled(false);
    MSFlexGrid1->setRows(1 + int(m_interfaces.size()));
    for (int i = 0; i < m_interfaces.size(); ++i) {
        const GarageInterface &g = m_interfaces.at(i);
        QString office;
        // The office cell takes the Combo2(0) item whose code part equals the interface's 管理处. If
        // none matches, the cell stays empty, and 修改 then finds no office for that row.
        for (int k = 0; k < Combo2[0]->count(); ++k)
            if (codeOf(Combo2[0]->itemText(k)) == g.管理处) {
                office = Combo2[0]->itemText(k);
                break;
            }
        const QString cells[] = {QString::number(i + 1), office, g.车库编号 + u' ' + g.车库名, g.系统, g.服务器,
                                 g.数据库, g.用户名, g.口令.isEmpty() ? QString() : kMasked, QString::number(g.ID)};
        for (int c = 0; c < 9; ++c)
            MSFlexGrid1->setTextMatrix(i + 1, c, cells[c]);
    }
    MSFlexGrid1->setUpdatesEnabled(true);
    Command3[1]->setEnabled(false);
    Command3[2]->setEnabled(false);
    Command1[2]->setEnabled(false);
    Command1[5]->setEnabled(false);
    Text2[0]->clear();
    Text2[1]->clear();
}

void frm停车场系统接口设置::刷新停车场系统名称()
{
    // Combo2(2) is rebuilt from the same list in the same order, and each grid row also carries
    // its system's ID as row data. Resetting m_shownSystem, the boxes and the 添加 caption leaves
    // the system panel with nothing selected.
    m_systems = LoadBarrierSystems();
    MSFlexGrid2->setUpdatesEnabled(false);
    MSFlexGrid2->setRows(1 + int(m_systems.size()));
    Combo2[2]->clear();
    for (int i = 0; i < m_systems.size(); ++i) {
        const BarrierSystem &s = m_systems.at(i);
        const QString cells[] = {QString::number(i + 1), s.名称, s.接口, s.说明};
        for (int c = 0; c < 4; ++c)
            MSFlexGrid2->setTextMatrix(i + 1, c, cells[c]);
        MSFlexGrid2->setRowData(i + 1, s.ID);
        Combo2[2]->addItem(s.名称);
    }
    Combo2[2]->setCurrentIndex(-1);
    MSFlexGrid2->setUpdatesEnabled(true);
    m_shownSystem.reset();
    for (QLineEdit *t : Text2)
        t->clear();
    Command3[0]->setText(QStringLiteral("添加"));
    Command3[1]->setEnabled(false);
    Command3[2]->setEnabled(false);
}

void frm停车场系统接口设置::刷新车库()
{
    Combo2[1]->clear();
    if (Combo2[0]->currentIndex() < 0)
        return;
    // Lists the garages of the chosen office, matched by its code and ordered as
    // db::dialect::codeOrder gives for 车库编号. Each item shows code and name and carries the garage
    // ID, which 新增 stores and 修改 finds with findData.
    const db::Rows rows = db::select(QStringLiteral("SELECT ID, 车库编号, 车库名 FROM 车库名 WHERE 管理处 = ? ORDER BY ")
                                         + db::dialect::codeOrder(QStringLiteral("车库编号")),
                                     {codeOf(Combo2[0]->currentText())});
    for (const db::Row &r : rows)
        Combo2[1]->addItem(r.text(QStringLiteral("车库编号")) + u' ' + r.text(QStringLiteral("车库名")),
                           r.toInt(QStringLiteral("ID")));
    Combo2[1]->setCurrentIndex(-1);
}

void frm停车场系统接口设置::Command1_Click(int index)
{
    switch (index) {
    case 0:   // 新增
        // The ADD tag tells 保存 to insert, and m_editing is reset to a default record.
        Picture1->setProperty("Tag", QStringLiteral("ADD"));
        m_editing = {};
        Combo2[0]->setEnabled(true);
        Combo2[1]->setEnabled(true);
        Combo2[0]->setCurrentIndex(-1);
        Combo2[1]->clear();
        for (QLineEdit *t : Text1)
            t->clear();
        Command1[2]->setEnabled(false);
        Command1[5]->setEnabled(false);
        Picture3->hide();
        Picture1->show();
        Combo2[0]->setFocus();
        return;
    // Office and garage are shown but locked, because 更新 sends only the ID, the system and the
    // connection values. 刷新车库 must run before the garage can be found by its ID.
    case 5: {   // 修改
        const GarageInterface *g = currentInterface();
        if (!g)
            return;
        Picture1->setProperty("Tag", QString());
        m_editing = *g;
        // The office is found by the text in the grid's office cell; an empty cell gives -1, and
        // then no office or garage is shown.
        const int office = Combo2[0]->findText(MSFlexGrid1->textMatrix(MSFlexGrid1->currentRow(), 1));
        Combo2[0]->setCurrentIndex(office);
        刷新车库();
        Combo2[1]->setCurrentIndex(Combo2[1]->findData(g->车库ID));
        Combo2[2]->setCurrentIndex(Combo2[2]->findText(g->系统));
        Text1[0]->setText(g->服务器);
        Text1[1]->setText(g->数据库);
        Text1[2]->setText(g->用户名);
        Text1[3]->setText(g->口令);
        Combo2[0]->setEnabled(false);
        Combo2[1]->setEnabled(false);
        Picture1->show();
        Combo2[2]->setFocus();
        return;
    }
    // Only the ADD tag inserts; any other tag, including the empty one set by 修改, updates.
    case 1:   // 保存
        if (Picture1->property("Tag").toString() == QLatin1String("ADD"))
            新增();
        else
            更新();
        return;
    // Hides both panels without saving and unlocks office and garage for the next 新增.
    case 4:   // 取消
        Picture1->hide();
        Picture3->hide();
        Combo2[0]->setEnabled(true);
        Combo2[1]->setEnabled(true);
        return;
    case 2: {   // 删除
        const GarageInterface *g = currentInterface();
        if (!g)
            return;
        if (msg::askDefaultNo(QStringLiteral("确认要删除《%1 %2》的停车场系统接口设置？").arg(g->车库编号, g->车库名))
            != msg::Yes)
            return;
        // A row that another workstation has already removed is reported as Gone. The list is
        // reloaded in every case.
        if (DeleteGarageInterface(g->ID) == SaveOutcome::Gone)
            msg::show(QStringLiteral("该接口设置已被删除"));
        刷新接口数据();
        return;
    }
    case 3:   // 退出
        close();
        return;
    }
}

namespace {

const QString kSystemGone = QStringLiteral("所选的停车场系统已被其他工作站删除，请重新选择");
const QString kInterfaceChanged =
    QStringLiteral("该接口设置已被其他工作站修改，本次没有保存；列表已按现在的设置刷新，请重新修改");
const QString kSystemChanged =
    QStringLiteral("该停车场系统已被其他工作站修改，本次没有保存；列表已按现在的设置刷新，请重新选择");

// Values the relay conversation could not carry are refused at saving, with
// the message the upload would give later.
bool relayValuesSendable(const GarageInterface &g)
{
    // Any refusal is shown as given, and the save stops before anything is written.
    const auto refusal = RelayConnectionRefusal({g.服务器, g.数据库, g.用户名, g.口令, 0});
    if (refusal)
        msg::show(*refusal);
    return !refusal;
}

} // namespace

void frm停车场系统接口设置::新增()
{
    if (Combo2[1]->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择车库"));
        return;
    }
    if (Combo2[2]->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择停车场系统"));
        return;
    }
    GarageInterface g;
    g.车库ID = Combo2[1]->currentData().toLongLong();
    g.系统 = Combo2[2]->currentText();
    g.服务器 = Text1[0]->text().trimmed();
    g.数据库 = Text1[1]->text().trimmed();
    g.用户名 = Text1[2]->text().trimmed();
    g.口令 = Text1[3]->text();
    // Limits are checked after the record is built and before anything is written. Only the Text1
    // boxes count, because the system panel's boxes take no part in this save.
    if (textlimits::refused(this, barrierPanelBoxes(QStringLiteral("Text1"))))
        return;
    if (!relayValuesSendable(g))
        return;
    // Duplicate means the garage already has an interface: the panel stays open so the cashier can
    // switch to 修改. Any other outcome but SystemGone reloads the list and closes the panel.
    const SaveOutcome added = AddGarageInterface(g);
    if (added == SaveOutcome::Duplicate) {
        msg::show(QStringLiteral("该车库已设置了停车场系统接口，请修改原有的设置"));
        return;
    }
    // The panel stays open with the typed values. Reloading the systems clears the system choice,
    // so a system that still exists must be picked.
    if (added == SaveOutcome::SystemGone) {
        msg::show(kSystemGone);
        刷新停车场系统名称();
        return;
    }
    刷新接口数据();
    Picture1->hide();
    Picture3->hide();
    Combo2[0]->setEnabled(true);
    Combo2[1]->setEnabled(true);
}

void frm停车场系统接口设置::更新()
{
    // ID 0 means no row was loaded by 修改, so 保存 does nothing.
    if (m_editing.ID == 0)
        return;
    if (Combo2[2]->currentIndex() < 0) {
        msg::show(QStringLiteral("请选择停车场系统"));
        return;
    }
    GarageInterface g;
    g.ID = m_editing.ID;
    g.系统 = Combo2[2]->currentText();
    g.服务器 = Text1[0]->text().trimmed();
    g.数据库 = Text1[1]->text().trimmed();
    g.用户名 = Text1[2]->text().trimmed();
    g.口令 = Text1[3]->text();
    if (textlimits::refused(this, barrierPanelBoxes(QStringLiteral("Text1"))))
        return;
    if (!relayValuesSendable(g))
        return;
    // m_editing carries the values the row was loaded with, and the update is judged against them.
    // On Gone or Changed the message is shown, but the panel still closes and the list is
    // reloaded, so the edit must be made again.
    const SaveOutcome updated = UpdateGarageInterface(g, m_editing);
    if (updated == SaveOutcome::SystemGone) {
        msg::show(kSystemGone);
        刷新停车场系统名称();
        return;
    }
    if (updated == SaveOutcome::Gone)
        msg::show(QStringLiteral("该接口设置已被其他工作站删除"));
    if (updated == SaveOutcome::Changed)
        msg::show(kInterfaceChanged);
    刷新接口数据();
    Picture1->hide();
    Picture3->hide();
    Combo2[0]->setEnabled(true);
    Combo2[1]->setEnabled(true);
}

void frm停车场系统接口设置::Command2_Click()
{
    // Opens the system panel with nothing selected. 保存 and 删除 stay disabled until 添加 or a grid row
    // is clicked.
    m_shownSystem.reset();
    Picture3->show();
    Command3[0]->setText(QStringLiteral("添加"));
    Command3[1]->setEnabled(false);
    Command3[2]->setEnabled(false);
    Text2[0]->clear();
    Text2[1]->clear();
}

void frm停车场系统接口设置::Command3_Click(int index)
{
    switch (index) {
    // The first button toggles between 添加 and 取消. Its caption is the only record of add mode,
    // which case 1 reads as `adding`. Entering or leaving add mode drops the shown system, so 删除
    // stays disabled.
    case 0:
        m_shownSystem.reset();
        if (Command3[0]->text() == QStringLiteral("添加")) {
            Command3[0]->setText(QStringLiteral("取消"));
            for (QLineEdit *t : Text2)
                t->clear();
            Text2[0]->setFocus();
            Command3[1]->setEnabled(true);
        } else {
            Command3[0]->setText(QStringLiteral("添加"));
            Command3[1]->setEnabled(false);
        }
        Command3[2]->setEnabled(false);
        return;
    case 1: {
        BarrierSystem s;
        // A name left as it was loaded is kept, also one stored with a blank
        // at its end (the garages' interfaces name the system by it); a
        // typed name is stored trimmed.
        const bool adding = Command3[0]->text() == QStringLiteral("取消");
        // Example: with 名称 loaded as "A " and the box untouched, "A " is sent. If the box reads "B
        // " after typing, "B" is sent.
        s.名称 = !adding && m_shownSystem && Text2[0]->text() == m_shownSystem->名称 ? m_shownSystem->名称
                                                                                   : Text2[0]->text().trimmed();
        s.说明 = Text2[1]->text().trimmed();
        s.接口 = Text2[2]->text().trimmed();
        // A name made only of blanks is refused, even when it would be kept untrimmed.
        if (s.名称.trimmed().isEmpty()) {
            msg::show(QStringLiteral("请输入停车系统名称"));
            Text2[0]->setFocus();
            return;
        }
        if (textlimits::refused(this, barrierPanelBoxes(QStringLiteral("Text2"))))
            return;
        // The port box is stored in 说明. IsValidRelayPort decides what passes, and the message asks
        // for 1 to 65535 or a blank box.
        if (!IsValidRelayPort(s.说明)) {
            msg::show(QStringLiteral("端口号必须是1到65535之间的整数（没有中继时留空）"));
            Text2[1]->setFocus();
            return;
        }
        SaveOutcome out;
        if (adding) {
            out = AddBarrierSystem(s);
        } else {
            // The system the boxes show, by the key it was loaded with.
            if (!m_shownSystem)
                return;
            s.ID = m_shownSystem->ID;
            // The shown system, as it was loaded, is passed as the values the row must still have.
            out = UpdateBarrierSystem(s, *m_shownSystem);
        }
        if (out == SaveOutcome::Duplicate) {
            msg::show(QStringLiteral("停车场系统名称已存在，请重新输入！"));
            return;
        }
        if (out == SaveOutcome::Gone)
            msg::show(QStringLiteral("该停车场系统已被其他工作站删除"));
        if (out == SaveOutcome::Changed)
            msg::show(kSystemChanged);
        // Both lists are reloaded after every outcome but Duplicate; Duplicate returns early and
        // keeps the typed values for correction.
        刷新停车场系统名称();
        刷新接口数据();
        return;
    }
    case 2: {
        if (!m_shownSystem)
            return;
        const BarrierSystem shown = *m_shownSystem;
        if (msg::askDefaultNo(QStringLiteral("确认要删除《") + shown.名称 + QStringLiteral("》这个系统？")) != msg::Yes)
            return;
        // Deletes by ID and by the loaded name. InUse means a garage interface still uses the
        // system. The list is reloaded whatever the outcome.
        const SaveOutcome out = DeleteBarrierSystem(shown.ID, shown.名称);
        if (out == SaveOutcome::InUse)
            msg::show(QStringLiteral("《") + shown.名称 + QStringLiteral("》正被车库接口使用，不能删除"));
        if (out == SaveOutcome::Changed)
            msg::show(kSystemChanged);
        刷新停车场系统名称();
        return;
    }
    case 3:
        Picture3->hide();
        return;
    }
}

void frm停车场系统接口设置::MSFlexGrid1_Click()
{
    // The header row or an empty grid does nothing. Clicking a data row hides both panels, unlocks
    // office and garage, and enables 删除 and 修改 for that row.
    if (MSFlexGrid1->rows() < 2 || MSFlexGrid1->currentRow() < 1)
        return;
    Picture1->hide();
    Picture3->hide();
    Combo2[0]->setEnabled(true);
    Combo2[1]->setEnabled(true);
    Command1[2]->setEnabled(true);
    Command1[5]->setEnabled(true);
    MSFlexGrid1->selectRow(MSFlexGrid1->currentRow());
}

void frm停车场系统接口设置::MSFlexGrid2_Click()
{
    // Copies the clicked system into m_shownSystem, and from then on 保存 and 删除 act on this copy
    // even if the grid cursor moves. The caption goes back to 添加, which leaves add mode.
    const BarrierSystem *s = currentSystem();
    if (!s)
        return;
    m_shownSystem = *s;
    Command3[0]->setText(QStringLiteral("添加"));
    Text2[0]->setText(s->名称);
    Text2[2]->setText(s->接口);
    Text2[1]->setText(s->说明);
    Command3[1]->setEnabled(true);
    Command3[2]->setEnabled(true);
    MSFlexGrid2->selectRow(MSFlexGrid2->currentRow());
}
