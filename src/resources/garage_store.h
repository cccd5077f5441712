#pragma once
// The garages (车库名) of the management offices and the parking charge items.
#include "common/money.h"

#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace garages {

struct ChargeItem
{
    QString dh;
    QString xm;
    QString category;
    QString itemText() const { return dh + u' ' + xm; }
};
// The current items of the category 停车收费, by code: "DH XM" in the pickers.
QList<ChargeItem> parkingChargeItems();

struct Garage
{
    qint64 id = 0;
    QString office;
    QString code;
    QString name;
    QString note;
    int capacity = 0;
    QString prefix;
    QString chargeItem;        // 收费项目 code, empty for Null
    QString chargeItemText;    // "DH XM" when the code is a SETUPSFXM item, else empty
    Money standard;            // 无固定车位收费标准, Null read as 0
    // The stored standard as the database gives it when it is beyond what an
    // amount can hold (written by another program): the garage is listed
    // all the same, showing this text, and its box refuses it; empty else.
    QString unreadableStandard;
    bool headApproval = false;
    // The standard as it is compared with the stored one (loaded::Kind::Money).
    QVariant standardAsLoaded() const;
};
// The live garages of an office, codes that are numbers first by their value
// (1, 2, 10), then the others as texts.
QList<Garage> ofOffice(const QString &office);
// One live garage by its ID, as ofOffice lists it.
std::optional<Garage> liveById(qint64 id);

bool codeExists(const QString &office, const QString &code);

class DuplicateCode : public std::runtime_error
{
public:
    DuplicateCode() : std::runtime_error("duplicate garage code") {}
};

// Adds a garage; DuplicateCode when the office already has a live garage of
// that code (also when another workstation added it a moment before).
qint64 add(const Garage &g);
// The insert alone, as it runs after the check: DuplicateCode when the
// unique index refuses the code.
qint64 insertRow(const Garage &g);
enum class SaveResult {
    Unchanged,          // the fields show the garage as loaded: nothing written
    Saved,
    ChangedElsewhere,   // a changed value is no longer as loaded: nothing written
};
// Writes what the fields changed of the garage `loaded` (as the window
// listed it, by its ID): name, note, prefix, capacity, charge item, standard
// and head approval; never office or code. Each changed column is written
// only while it still holds its loaded value and the garage is live, so a
// value another workstation stored meanwhile is never put back. A db::Error
// (3021) when the row is gone (another workstation deleted it).
SaveResult update(const Garage &loaded, const Garage &wanted);

// What still belongs to a garage.
struct Dependants
{
    int spaces = 0;
    int registrations = 0;
    int receivables = 0;
    bool any() const { return spaces > 0 || registrations > 0 || receivables > 0; }
    QString message() const;
};
Dependants dependantsOf(qint64 id);
// Deletes the garage and its temporary-parking tariff unless spaces,
// registrations or receivables still belong to it; returns what blocked it.
// The garage row is locked first and the check is part of the deleting
// statement, so a space saved meanwhile at another workstation (which locks
// its garage's row) is counted.
Dependants remove(qint64 id);
// Locks the live garage of an office and code for the rest of the
// transaction (on PostgreSQL); false when there is none.
bool lockLiveGarage(const QString &office, const QString &code);

} // namespace garages
