#pragma once
// The built-in super user: its name and a salted password hash live in the
// settings store (group "Vantrel", keys "SuperUserName" and
// "SuperUserPassword"); nothing is compiled in. Without them there is no
// super user.
#include <QString>

namespace super_user {

// True when the name and password, exactly as typed, are the super user's.
bool matches(const QString &name, const QString &password);
// Stores the super user (the setup tool, tests).
void store(const QString &name, const QString &password);
// "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>"
QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &stored);

} // namespace super_user
