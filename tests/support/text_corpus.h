#pragma once
// Texts a user may type or paste into a stored box, and what must become of
// each: stored exactly, or refused with a message that names the field and
// shows neither the statement nor a database's raw words.
#include "common/db_text.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

namespace corpus {

struct Value
{
    const char *name;
    QString text;
};

inline QList<Value> values()
{
    return {
        {"quotes", QStringLiteral("O'Brien \"车\" `x`")},
        {"injection", QStringLiteral("'; drop table 车型; --")},
        {"wildcards", QStringLiteral("100%_车\\_%")},
        {"emoji", QStringLiteral("车🚗🅿️")},
        {"outside GBK", QStringLiteral("𠀀𪚥ß")},
        {"line breaks and a tab", QStringLiteral("一\r\n二\n三\t四")},
        {"10,000 characters", QString(10000, u'长')},
        {"NUL", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
        {"escape", QStringLiteral("a\x1b[0m")},
    };
}

// Stored exactly when it holds no character a database cannot keep and fits
// the column; refused otherwise.
inline bool fits(const QString &text, const QString &table, const QString &column)
{
    const int limit = dbtext::columnLength(table, column);
    return dbtext::badCharacterAt(text) < 0 && (limit <= 0 || dbtext::storedLength(text) <= limit);
}

// A refusal as a user sees it.
inline void expectPlainMessage(const QString &message, const QString &field)
{
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(message.contains(field)) << "the message does not name " << field.toStdString() << ": "
                                         << message.toStdString();
    for (const char *raw : {"INSERT", "UPDATE", "SELECT", "EXECUTE", "VALUES", "varying", "ERROR:", "LINE ",
                            "constraint failed", "violates", "qpsqlpstmt", "drop table"})
        EXPECT_FALSE(message.contains(QLatin1String(raw), Qt::CaseInsensitive))
            << raw << " in: " << message.toStdString();
}

} // namespace corpus
