#pragma once
// Driving the master-data windows: grid clicks, typed keys, combo choices,
// and what they leave in the audit log.
#include "support/test_db.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <thread>
#include <utility>

class CW车位设置;
class FlexGrid;
class QComboBox;
class QObject;
class QWidget;

namespace master_ui {

// Logs in the demo cashier of department D01 (staff number 1001).
void logInCashier();
// Shows a window as the menu would (on its own, without a main window).
void show(QWidget *w);
// The grid control of that name (FlexGrid has no meta-object of its own).
FlexGrid *grid(QObject *root, const QString &name);
// A mouse click on a grid cell.
void clickCell(FlexGrid *grid, int row, int col);
// Keys typed into a control, one key press per character (any script).
void typeInto(QWidget *w, const QString &keys);
// Chooses the combo item whose text starts with `prefix`.
void choose(QComboBox *combo, const QString &prefix);
QStringList items(QComboBox *combo);
QStringList gridRow(FlexGrid *grid, int row);
// The audit rows as "操作|表名|窗体|代号", oldest first.
QStringList auditRows();
// Space 001 of garage 9 (office 01, 小型汽车, 业主产权, standard 100) with its
// current ownership of 张三 (item 0301, 300.00, bought 2021-01-01, self-use
// as given); returns the space's and the ownership's keys.
std::pair<qint64, qint64> insertSpaceOneOfZhangSan(bool selfUse);
// The space window (office 01, garage [9]) with the edit panel of space 001
// open, as a user opens it: office, garage, the cell, "车位信息修改".
CW车位设置 *openSpaceOne();

// A second workstation: runs one statement on a connection of its own inside
// a transaction and commits it `commitAfterMs` later. The constructor returns
// once the statement ran (not yet committed, so invisible to this
// connection's checks); the destructor waits for the commit.
class OtherWorkstation
{
public:
    OtherWorkstation(const QString &statement, const QVariantList &binds, int commitAfterMs);
    ~OtherWorkstation();
    OtherWorkstation(const OtherWorkstation &) = delete;
    OtherWorkstation &operator=(const OtherWorkstation &) = delete;
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

private:
    std::thread m_thread;
    QString m_error;
};

} // namespace master_ui
