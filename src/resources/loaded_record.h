#pragma once
// A record as a window loaded it into its fields, and the write of what the
// user changed in it. Only the columns whose value in the fields differs from
// the loaded one are written, each on condition that the stored row still
// holds the loaded value: a value another workstation stored meanwhile is
// never put back, a change made there to another column stays, and a record
// whose fields were not changed is not written at all.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace loaded {

// How a column's value is compared, in C++ and in the statement's condition.
enum class Kind {
    Text,           // Null and the empty text are the same value
    Integer,        // Null counts as 0
    Money,          // a decimal (bound as text); Null counts as 0; a loaded
                    // value beyond what an amount holds stays written only
                    // while the column still holds one as large
    OptionalMoney,  // a decimal; Null is a value of its own
    Date,           // an ISO date text; Null is a value of its own
};

// One column of the record: its value as loaded and as the fields hold it
// now, both in the form they are bound in (an invalid QVariant for Null).
struct Column
{
    QString name;
    Kind kind = Kind::Text;
    QVariant loaded;
    QVariant wanted;
    bool changed() const;
};

// Two values of a column are the same by the rule of its kind.
bool same(Kind kind, const QVariant &a, const QVariant &b);

enum class Outcome {
    Unchanged,   // no column changed: nothing was run
    Written,     // one row written
    Refused,     // no row matched: changed or deleted elsewhere; nothing written
};

// UPDATE <table> SET <changed columns>, <set> WHERE <keyColumn> = <key> AND
// every changed column still holds its loaded value [AND <condition>]. The
// table and column names are this program's own texts, never a value from
// outside.
struct Update
{
    QString table;
    QString keyColumn;
    qint64 key = 0;
    QList<Column> columns;
    QList<QPair<QString, QVariant>> set;   // written with a change (the stamps)
    bool always = false;                   // `set` is written even when no column changed
    QString condition;                     // a further condition with its binds
    QVariantList conditionBinds;
};
Outcome run(const Update &u);
// The same for the usual case.
Outcome update(const QString &table, const QString &keyColumn, qint64 key, const QList<Column> &columns,
               const QList<QPair<QString, QVariant>> &also = {}, const QString &condition = {},
               const QVariantList &conditionBinds = {});
// The columns that changed, with the value the stored row now holds for each
// after a write (the wanted one); the others keep their loaded value.
QList<QPair<QString, QVariant>> afterWrite(const QList<Column> &columns);

// The condition that a column holds a value, with the value to bind (none
// for Null of the kinds where Null is a value of its own).
QString holds(const QString &column, Kind kind, const QVariant &value, QVariantList &binds);

inline const QString kChangedElsewhere = QStringLiteral("该记录已被其他工作站修改，请重新读取！");

} // namespace loaded
