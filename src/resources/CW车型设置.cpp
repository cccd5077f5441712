/*
 * Maintains the vehicle types of one category: Combo2 picks the category, and List1 lists its
 * types with each stored id in the item data. List2 shows the same names in the same order as
 * checkboxes, holding the types a type allows on a space. Selecting a List1 row reads the stored
 * type into m_loaded, ticks its restriction in List2 and saves the ticks in m_loadedTicks.
 * Command1's caption switches between editing and entering a new type, and Command3 adds or
 * updates according to it. When a save or delete finds the type changed, taken or in use
 * elsewhere, the window shows a message and, in some cases, reloads from the database.
 */
#include "resources/CW车型设置.h"
#include "resources/text_limits.h"

#include "common/helpers.h"
#include "common/message_box.h"
#include "resources/loaded_record.h"
#include "resources/vehicle_type_store.h"
#include "resources/window_close.h"
#include "resources/window_errors.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>

namespace {
// Command1's caption is the mode flag. kNew means a loaded type is being edited and kCancelNew
// means a new one is being entered. Command3_Click branches on it.
const QString kNew = QStringLiteral("新增");
const QString kCancelNew = QStringLiteral("取消新增");
const QString kCaption = QStringLiteral("车型设置");
} // namespace

CW车型设置::CW车型设置(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CW车型设置"));
    setWindowTitle(kCaption);
    resize(560, 420);
    setMinimumSize(560, 420);   // controls are placed at fixed positions

    // Places a fixed-size label. The width defaults to 80 and the height is always 20.
    auto label = [this](const QString &text, int x, int y, int w = 80) {
        auto *l = new QLabel(text, this);
        l->setGeometry(x, y, w, 20);
        return l;
    };
    label(QStringLiteral("车种"), 12, 12);
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(12, 34, 160, 24);
    // Two categories, and Form_Load selects the first.
    Combo2->addItems({QStringLiteral("机动车"), QStringLiteral("非机动车")});

    label(QStringLiteral("车型列表"), 12, 66);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(12, 88, 160, 240);

    label(QStringLiteral("车型"), 190, 12);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(190, 34, 170, 24);

    label(QStringLiteral("车位限停车型"), 190, 66, 120);
    List2 = new QListWidget(this);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setGeometry(190, 88, 170, 240);

    auto *note = new QLabel(QStringLiteral("车型是指日常生活中对不同车的习惯分类。如轿车、面包车、卡车、摩托车等等。"), this);
    note->setObjectName(QStringLiteral("Label说明"));
    note->setWordWrap(true);   // one line under the lists, never broken inside a word
    note->setGeometry(12, 340, 536, 40);

    auto button = [this](const QString &name, const QString &text, int y) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(400, y, 100, 30);
        return b;
    };
    Command1 = button(QStringLiteral("Command1"), kNew, 34);
    Command3 = button(QStringLiteral("Command3"), QStringLiteral("确定"), 74);
    Command2 = button(QStringLiteral("Command2"), QStringLiteral("删除"), 114);
    Command4 = button(QStringLiteral("Command4"), QStringLiteral("退出"), 154);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 390, 560, 26);
    m_panel1 = new QLabel(QStringLiteral("状态:"), StatusBar1);
    m_panel2 = new QLabel(StatusBar1);
    m_panel2->setObjectName(QStringLiteral("StatusBar1Panel2"));
    StatusBar1->addWidget(m_panel1);
    StatusBar1->addWidget(m_panel2, 1);

    // Changing the category reloads both lists. Changing the List1 row loads that type.
    connect(Combo2, &QComboBox::currentIndexChanged, this, &CW车型设置::Combo2_Click);
    connect(List1, &QListWidget::currentRowChanged, this, &CW车型设置::List1_Click);
    connect(Command1, &QPushButton::clicked, this, &CW车型设置::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &CW车型设置::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &CW车型设置::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &CW车型设置::Command4_Click);

    // Text limits are installed before Form_Load fills the fields.
    textlimits::apply(this, resources::VehicleTypeTextBoxes());
    Form_Load();
}

QString CW车型设置::statusText() const { return m_panel2->text(); }

void CW车型设置::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Centres only on the first show, so a window the user has moved keeps its place when it is
    // shown again.
    if (!m_centred) {
        m_centred = true;
        CenterInMdi(this);
    }
}

void CW车型设置::Form_Load()
{
    // Selecting the first category loads its types.
    const QSignalBlocker block(Combo2);
    // Because the signal is blocked, the explicit call below loads the types exactly once. Without
    // the call, an index already at 0 would load nothing.
    Combo2->setCurrentIndex(0);
    Combo2_Click();
}

void CW车型设置::Combo2_Click()
{
    LoadVehicleTypes();
}

void CW车型设置::LoadVehicleTypes()
{
    // With no category selected there is nothing to load.
    if (Combo2->currentIndex() < 0)
        return;
    try {
        const QList<vehicle_types::VehicleType> types = vehicle_types::ofCategory(Combo2->currentText());
        {
            // Blocking List1 keeps clear and addItem from loading each row as it changes. List2
            // receives the same names in the same order, all unticked.
            const QSignalBlocker block(List1);
            List1->clear();
            List2->clear();
            for (const vehicle_types::VehicleType &t : types) {
                auto *item = new QListWidgetItem(t.name, List1);
                item->setData(Qt::UserRole, t.id);
                auto *tick = new QListWidgetItem(t.name, List2);
                tick->setFlags(tick->flags() | Qt::ItemIsUserCheckable);
                tick->setCheckState(Qt::Unchecked);
            }
        }
        // A non-empty category loads its first type. An empty one goes straight into new mode.
        // Focus is set only when visible, because the constructor runs this before the window is
        // shown.
        if (List1->count() > 0) {
            selectListRow(0, true);
        } else {
            Command1->setText(kCancelNew);
            Command2->setEnabled(false);
            Text1->clear();
            if (isVisible())
                Text1->setFocus();
        }
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

// Sets the row without firing List1_Click, so show alone decides whether the type is read from the
// database.
void CW车型设置::selectListRow(int row, bool show)
{
    {
        const QSignalBlocker block(List1);
        List1->setCurrentRow(row);
    }
    if (show)
        List1_Click();
}

void CW车型设置::List1_Click()
{
    QListWidgetItem *item = List1->currentItem();
    if (!item || List1->currentRow() < 0)
        return;
    try {
        // When the type is gone, m_loaded becomes empty while the fields keep their old text.
        // Command2 then does nothing, and Command3 in edit mode asks for a selection.
        const auto type = vehicle_types::byId(item->data(Qt::UserRole).toLongLong());
        m_loaded = type;
        if (type) {
            // The type as stored now: a name another workstation gave it
            // since the list was read is shown (in both lists), never saved
            // back over.
            if (type->name != item->text()) {
                // The List2 entry is renamed by matching the old list text, so the ticks below
                // find the new name.
                for (int i = 0; i < List2->count(); ++i)
                    if (List2->item(i)->text() == item->text())
                        List2->item(i)->setText(type->name);
                item->setText(type->name);
            }
            Text1->setText(type->name);
            // Every box is unticked before the restriction is applied. A name in the restriction
            // with no entry in List2 ticks nothing, and Command3 keeps such names.
            for (int i = 0; i < List2->count(); ++i)
                List2->item(i)->setCheckState(Qt::Unchecked);
            if (type->restriction) {
                for (const QString &part : vehicle_types::splitRestriction(*type->restriction)) {
                    for (int i = 0; i < List2->count(); ++i) {
                        if (List2->item(i)->text() == part) {
                            List2->item(i)->setCheckState(Qt::Checked);
                            break;
                        }
                    }
                }
            }
        }
        // This snapshot lets Command3 tell whether the user has changed the ticks since the type
        // was loaded.
        m_loadedTicks = tickedNames();
        Command1->setText(kNew);
        Command2->setEnabled(true);
        m_panel2->setText(QStringLiteral("修正"));
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

// Empties m_loaded, so Command3 and Command2 find no loaded type. untick decides whether List2's
// ticks are cleared too.
void CW车型设置::enterNewMode(bool untick)
{
    m_loaded.reset();
    Command1->setText(kCancelNew);
    Text1->clear();
    Text1->setFocus();
    if (untick)
        for (int i = 0; i < List2->count(); ++i)
            List2->item(i)->setCheckState(Qt::Unchecked);
    Command2->setEnabled(false);
    m_panel2->setText(kNew);
}

void CW车型设置::Command1_Click()
{
    if (Command1->text() == kNew) {
        enterNewMode(true);
        return;
    }
    // With an empty list there is nothing to go back to, so the window stays in new mode.
    if (List1->count() == 0)
        return;
    Command1->setText(kNew);
    m_panel2->setText(QStringLiteral("修正"));
    List1_Click();
}

QStringList CW车型设置::tickedNames(int renamedRow, const QString &newName) const
{
    QStringList names;
    for (int i = 0; i < List2->count(); ++i)
        if (List2->item(i)->checkState() == Qt::Checked)
            names << (i == renamedRow ? newName : List2->item(i)->text());
    return names;
}

void CW车型设置::Command3_Click()
{
    if (textlimits::refused(this, resources::VehicleTypeTextBoxes()))
        return;
    // A name the user left as the type was loaded is no rename, also one
    // stored with a blank at its end; a typed name is stored trimmed.
    const bool editing = Command1->text() == kNew;
    const QString name =
        editing && m_loaded && Text1->text() == m_loaded->name ? m_loaded->name : Text1->text().trimmed();
    // The check uses the trimmed name, so a name made only of blanks is refused.
    if (Combo2->currentText().isEmpty() || name.trimmed().isEmpty()) {
        msg::show(QStringLiteral("请输入车型和种类"), msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
        return;
    }
    if (name.contains(u',')) {
        // The names of the allowed types are kept separated by commas.
        msg::show(QStringLiteral("车型名称不能包含逗号“,”，请重新输入！"), msg::Icon::None, msg::Buttons::Ok,
                  msg::fileTitle());
        Text1->setFocus();
        return;
    }
    const QString category = Combo2->currentText();
    try {
        if (Command1->text() != kNew) {
            // New type: the types ticked while entering it, and itself.
            QStringList allowed = tickedNames();
            // A new type always allows itself, added once even if the user ticked nothing.
            if (!allowed.contains(name))
                allowed << name;
            qint64 id = 0;
            try {
                id = vehicle_types::add(name, category, allowed);
            } catch (const vehicle_types::DuplicateName &) {
                return refuseDuplicate();
            } catch (const vehicle_types::AllowedTypeGone &gone) {
                msg::show(vehicle_types::allowedTypeGoneMessage(gone.name), msg::Icon::Information);
                return;
            }
            // The item is added under a blocker. selectListRow then reads the stored type, which
            // resets the fields and the mode caption.
            auto *item = new QListWidgetItem(name);
            item->setData(Qt::UserRole, id);
            {
                const QSignalBlocker block(List1);
                List1->addItem(item);
            }
            auto *tick = new QListWidgetItem(name, List2);
            tick->setFlags(tick->flags() | Qt::ItemIsUserCheckable);
            // The new type's own List2 entry starts ticked, matching the restriction stored with
            // it.
            tick->setCheckState(Qt::Checked);
            LogTransaction(QStringLiteral("新增记录 ID=%1").arg(id), QStringLiteral("车型"), windowTitle());
            selectListRow(List1->count() - 1, true);
            Command1->setText(kNew);
            return;
        }
        // The type the fields show, by the key it was loaded with.
        QListWidgetItem *item = m_loaded ? List1->item(listRowOf(m_loaded->id)) : nullptr;
        // No type loaded, or a loaded id no longer in List1, means nothing to update.
        if (!item) {
            msg::show(QStringLiteral("请先在车型列表中选择要修改的车型"), msg::Icon::None, msg::Buttons::Ok,
                      msg::fileTitle());
            return;
        }
        const vehicle_types::VehicleType was = *m_loaded;
        const QString oldName = item->text();
        // Finds the List2 entry carrying the old name, so a rename reaches it both in the saved
        // ticks and on screen.
        int renamed = -1;
        for (int i = 0; i < List2->count(); ++i) {
            if (List2->item(i)->text() == oldName) {
                renamed = i;
                break;
            }
        }
        // 限停 as loaded while the ticks are as loaded (only the type's own
        // name follows a rename), so that names the list does not show and a
        // change made elsewhere are kept; the ticks once they were changed.
        std::optional<QString> restriction;
        // For example, a loaded restriction A,B,Z where Z is not listed, with unchanged ticks and
        // a rename from A to C, stores C,B,Z.
        if (tickedNames() == m_loadedTicks) {
            restriction = was.restriction;
            if (restriction && name != was.name) {
                QStringList parts = vehicle_types::splitRestriction(*restriction);
                for (QString &part : parts)
                    if (part == was.name)
                        part = name;
                restriction = vehicle_types::joinRestriction(parts);
            }
        } else {
            // The ticks, and the names of the type's 限停 that the list does
            // not show (a type added elsewhere since the list was read).
            QStringList names = tickedNames(renamed, name);
            // For example, ticks A and B with a stored restriction A,Z, where Z is not in List2,
            // store A,B,Z.
            if (was.restriction)
                for (const QString &part : vehicle_types::splitRestriction(*was.restriction))
                    if (part != was.name && !names.contains(part) && List2->findItems(part, Qt::MatchExactly).isEmpty())
                        names << part;
            restriction = vehicle_types::joinRestriction(names);
        }
        vehicle_types::SaveResult result = vehicle_types::SaveResult::Unchanged;
        vehicle_types::Dependants uses;
        try {
            // A listed type keeps its category: choosing another one lists
            // that category's types, so the box names the list, not a change
            // the user made, and a category stored elsewhere since the list
            // was read stays.
            result = vehicle_types::update(was, name, was.category, restriction, &uses);
        } catch (const vehicle_types::DuplicateName &) {
            return refuseDuplicate();
        } catch (const vehicle_types::AllowedTypeGone &gone) {
            // The types as they are stored now.
            msg::show(vehicle_types::allowedTypeGoneMessage(gone.name), msg::Icon::Information);
            showStored(was.id);
            return;
        }
        // The rename is refused while something uses the old name. The message lists those users
        // and the fields keep the typed name.
        if (result == vehicle_types::SaveResult::RenameInUse) {
            msg::show(uses.message(was.name, true), msg::Icon::Information);
            Text1->setFocus();
            return;
        }
        if (result == vehicle_types::SaveResult::ChangedElsewhere) {
            msg::show(loaded::kChangedElsewhere, msg::Icon::Information);
            showStored(was.id);
            return;
        }
        // Both lists show the new name only after the store has accepted it.
        if (renamed >= 0)
            List2->item(renamed)->setText(name);
        item->setText(name);
        // An unchanged save writes no log entry but still reloads the type below.
        if (result == vehicle_types::SaveResult::Saved)
            LogTransaction(QStringLiteral("修改记录 ID=%1").arg(was.id), QStringLiteral("车型"), windowTitle());
        // The type as stored now is what the fields show and the next save
        // compares with.
        List1_Click();
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

int CW车型设置::listRowOf(qint64 id) const
{
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->data(Qt::UserRole).toLongLong() == id)
            return i;
    return -1;
}

void CW车型设置::showStored(qint64 id)
{
    // Reloading may leave a different first row selected when the id has disappeared.
    LoadVehicleTypes();
    const int row = listRowOf(id);
    if (row >= 0)
        selectListRow(row, true);
}

void CW车型设置::refuseDuplicate()
{
    // A name stands for one type: spaces and registrations hold the name.
    msg::show(QStringLiteral("车型已存在，请重新输入！"), msg::Icon::None, msg::Buttons::Ok, msg::fileTitle());
    Text1->setFocus();
}

void CW车型设置::Command2_Click()
{
    // The type the fields show.
    QListWidgetItem *item = m_loaded ? List1->item(listRowOf(m_loaded->id)) : nullptr;
    if (!item)
        return;
    // The question defaults to No. Declining changes nothing.
    if (msg::askDefaultNo(QStringLiteral("是否要删除 ") + Text1->text() + QStringLiteral("车型设置？"), msg::Icon::Information)
        != msg::Yes)
        return;
    try {
        const qint64 id = m_loaded->id;
        // When any dependants are reported, the delete is refused with a message listing them, and
        // the lists are left unchanged.
        const vehicle_types::Dependants blocked = vehicle_types::remove(id);
        if (blocked.any()) {
            msg::show(blocked.message(item->text()), msg::Icon::Information);
            return;
        }
        LogTransaction(QStringLiteral("删除记录 ID=%1").arg(id), QStringLiteral("车型"), windowTitle());
        const QString name = item->text();
        // The List2 mirror is removed by name, the first match only.
        for (int i = 0; i < List2->count(); ++i) {
            if (List2->item(i)->text() == name) {
                delete List2->takeItem(i);
                break;
            }
        }
        {
            // The blocker keeps the removal from loading a neighbouring type. The window is left
            // with no current row, and the fields are cleared below.
            const QSignalBlocker block(List1);
            delete List1->takeItem(List1->row(item));
            List1->setCurrentRow(-1);
            List1->clearSelection();
        }
        m_loaded.reset();
        // An empty list switches to new mode, since no type is left to edit.
        if (List1->count() == 0)
            Command1->setText(kCancelNew);
        Command2->setEnabled(false);
        Text1->clear();
    } catch (const db::Error &e) {
        ShowTrappedError(e);
    }
}

void CW车型设置::Command4_Click()
{
    CloseWithFrame(this);
}
