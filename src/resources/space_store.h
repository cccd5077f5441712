#pragma once
// Garages, spaces and ownership periods as the space window reads and
// writes them: queries in, plain structs out; the mapping of the edit
// panel's fields to columns; the checks before a save; the save and the
// deletion of an ownership, each in one transaction.
#include "common/money.h"
#include "common/money_input.h"
#include "resources/space_window_state.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

namespace spaces {

// Dates are shown in this form in the edit panel and the history.
inline const QString kDateForm = QStringLiteral("yyyy-MM-dd");
QString dateText(const QDate &d);
// A date as typed or shown ("2021-07-01", "2021/7/1"); nullopt when invalid.
std::optional<QDate> parseDate(const QString &text);
// "120.5", "80": no trailing zeros.
QString plainAmount(const Money &m);

struct GarageItem
{
    QString code;   // 车库编号
    QString name;   // 车库名
};
// Every garage row of an office; codes that are numbers first, by their
// value (1, 2, 10), then the others as texts.
QList<GarageItem> loadGarageList(const QString &office);

struct GarageInfo
{
    qint64 capacity = 0;
    std::optional<QString> prefix;   // 车位编号字
};
std::optional<GarageInfo> loadGarage(const QString &office, const QString &garage);

// A live space of the plan with the colour of its category (none when no
// category carries its name).
struct PlanSpace
{
    PlanCell cell;
    std::optional<int> colour;
};
QList<PlanSpace> loadPlanSpaces(const QString &office, const QString &garage);

// The space row as the edit panel shows it.
struct SpaceRecord
{
    qint64 id = 0;
    QString 车位编号, 车位名称, 位置说明, 产权类别, 产权人, ZH_ID, 车牌号, 联系电话;
    std::optional<QString> 车型;
    std::optional<QString> 收费项目;
    Money 收费标准;
    std::optional<Money> 费用;
    std::optional<int> 自用;
    QDate 购买时间, 计费日期;
    std::optional<qint64> 产权人ID;
};
std::optional<SpaceRecord> loadSpace(const QString &office, const QString &garage, const QString &number);

struct OwnershipRecord
{
    qint64 id = 0;
    qint64 spaceId = 0;
    std::optional<int> 自用;
    std::optional<QString> 收费项目;
    std::optional<Money> 费用;
    QString 产权人, ZH_ID, 车牌号, 联系电话;
    QDate 购买时间, 计费日期, 结账日期;
};
// The ownership periods of a space, undated ones first, then by date.
QList<OwnershipRecord> loadHistory(qint64 spaceId);
std::optional<OwnershipRecord> loadOwnership(qint64 id);

// The history grid's texts of one period (columns 1 to 10; column 0 is the
// row number): the charge item as the whole entry of `chargeItems` whose
// code it is.
QStringList historyRowTexts(const OwnershipRecord &r, const QStringList &chargeItems);
// The entry of `items` ("code name") whose code is `code`; empty when none.
QString itemWithCode(const QStringList &items, const QString &code);
// The text before the first blank.
QString codeOf(const QString &itemText);

// The edit panel's fields as they stand.
struct PanelInput
{
    QString number;          // Text1(0)
    QString name;            // Text1(2)
    QString vehicleType;     // Combo2
    QString location;        // Text1(1)
    QString category;        // ImageCombo1
    QString feeStandard;     // Text1(3)
    bool selfUse = false;    // Check1
    QString chargeItem;      // Combo3's selected entry, empty when none
    QString amount;          // Text4
    QString owner;           // Text6
    QString ownerZhId;       // the picked resident
    QString plate;           // Text5
    QString ownedSince;      // Text7
    QString billedFrom;      // Text8
    QString phone;           // Text13
    // The values the fee standard and the amount boxes were loaded with (the
    // space's standard; the amount of the period or space shown), none for
    // a box filled otherwise. A box still showing its loaded value
    // (plainAmount) keeps that value, also one stored elsewhere with more
    // decimals than the box takes, which is then not refused for them.
    std::optional<Money> loadedFeeStandard;
    std::optional<Money> loadedAmount;
};

// The fee standard of a space as typed: the number the box begins with, in
// yuan and cents (money_input::leading), 0 when it begins with none.
money_input::Checked feeStandardOf(const QString &text);
// The panel's fee standard and amount as they are stored: the loaded value
// while the box shows it, else as typed (the amount as a whole figure).
money_input::Checked feeStandardOf(const PanelInput &in);
money_input::Checked amountOf(const PanelInput &in);

// A failed check: the message and the control that takes the focus (empty
// when the focus stays). Besides the checks of a save: a fee standard or an
// amount that is not the money boxes' (too large, more than two decimals,
// below 0) is refused naming its box.
struct CheckFailure
{
    QString message;
    QString focus;
};
std::optional<CheckFailure> checkPanel(const PanelInput &in);

using Columns = QList<QPair<QString, QVariant>>;
// The space's own columns (name, type, location, category, fee standard).
// The fee standard must have passed checkPanel.
Columns spaceColumns(const PanelInput &in);
// The owner columns that a space repeats from its current ownership and that
// an ownership period holds.
Columns ownerColumns(const PanelInput &in);
// The value of a column of `cols`; an invalid QVariant when it has none.
QVariant columnValue(const Columns &cols, const QString &name);

// A space as the panel loaded it: its own columns and its copy of the owner
// columns (in the layout of spaceColumns and ownerColumns), and its current
// ownership. What the next save compares with.
struct LoadedSpace
{
    Columns own;
    Columns owner;
    std::optional<qint64> currentOwnership;   // 产权人ID
};
LoadedSpace loadedOf(const SpaceRecord &s);
// An ownership period as the panel loaded it (the layout of ownerColumns).
Columns loadedOf(const OwnershipRecord &o);

struct SaveRequest
{
    QString office;
    QString garage;
    std::optional<qint64> spaceId;           // empty: a new space
    // The ownership to change (a selected history row); empty: add a new one.
    std::optional<qint64> ownershipId;
    PanelInput panel;
    // What the panel loaded: the space (for an existing one) and the
    // ownership period being changed.
    LoadedSpace loaded;
    Columns loadedOwnership;
    // The panel as it stood once the period was put into its owner fields.
    // Those fields do not all come from the period: "产权人自用" keeps the
    // space's value, and the charge item stays as it was when the period has
    // none or one no longer offered. An owner column whose field the user
    // left as it stood is therefore not written: the period keeps its own.
    std::optional<PanelInput> shownPanel;
};
struct SaveOutcome
{
    qint64 spaceId = 0;
    qint64 ownershipId = 0;
    bool isCurrent = false;        // the saved ownership is the space's current one
    OwnershipRecord stored;
    QString refusal;               // not empty: nothing was written
    bool changedElsewhere = false; // refused because a stored value is no longer as loaded
    // The space and the ownership as this save leaves them, for the next
    // save to compare with (what was not written stays as loaded).
    LoadedSpace loaded;
    Columns loadedOwnership;
};
inline const QString kNumberTaken = QStringLiteral("该车库已有编号为“%1”的车位，不能重复添加！");
inline const QString kOwnershipGone = QStringLiteral("该产权记录已不存在，请重新打开车位信息！");
inline const QString kGarageGone = QStringLiteral("该车库已不存在，请重新选择车库！");
// Writes the space and the ownership in one transaction; the stamps take
// clock_::now() and gUserId. Of a space and a period that were loaded only
// what the panel changed is written, each value only while it still holds
// the loaded one: a value another workstation stored meanwhile is never put
// back, and a row the panel did not change is not written. A refusal leaves
// everything as it was. The space repeats a period's owner only while that
// period is its current one. A new period is added only while the space's
// current period is still the loaded one. The garage, vehicle type and
// category rows a written space names are locked first (on PostgreSQL), so
// that none of them is deleted or renamed under it.
SaveOutcome saveSpace(const SaveRequest &req);

enum class DeleteOutcome { Deleted, HasReceivables, IsCurrent, Gone };
inline const QString kHasReceivables =
    QStringLiteral("该产权人还有应收帐款记录，不能删除！请先进行结账处理。");
// Deletes an ownership period that has no receivables and is no space's current one.
DeleteOutcome deleteOwnership(qint64 id);

} // namespace spaces
