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
    bool headApproval = false;
};
// The live garages of an office in the text order of their codes.
QList<Garage> ofOffice(const QString &office);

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
// Updates everything but office and code; a db::Error (3021) when the row
// is gone (another workstation deleted it), DuplicateCode when the index
// refuses it.
void update(qint64 id, const Garage &g);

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
Dependants remove(qint64 id);

} // namespace garages
