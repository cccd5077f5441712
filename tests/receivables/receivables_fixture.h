#pragma once
// A small estate for the receivable tests: two offices (one commercial),
// three garages, registrations of several kinds and ownership periods.
#include "support/test_db.h"

#include <QMap>
#include <QString>

namespace fixture {

// Keys of the rows the tests refer to.
struct Keys
{
    qint64 twoItems = 0;      // garage 1, space 002, 本小区业户, since 2024-01-15: P01 300, P02 50 (P03 ended)
    qint64 fixedless = 0;     // garage 1 without a space, no registration date, ZL_ID/ZH_ID set
    qint64 cancelled = 0;     // garage 1, space 001, 2023-06-01 to 2024-03-10: P01 300
    qint64 otherGarage = 0;   // garage 2, space 001, since 2024-02-01: P01 100
    qint64 tenant = 0;        // garage 1, space 010, 本小区租赁户
    qint64 commercial = 0;    // office 02, 本管理处车主
    qint64 owned = 0;         // ownership of garage 1 space 010: P02 280 from 2023-12-01
    qint64 ownedSettled = 0;  // ownership of garage 1 space 001: settled 2024-02-20
};

Keys seed();
qint64 count(const QString &where = {}, const QVariantList &binds = {});
// Month keys of a payer's rows of an item, in order.
QStringList monthsOf(const QString &keyColumn, qint64 key, const QString &item);

} // namespace fixture
