/*
 * Keeps the super user's name and a PBKDF2-SHA256 password hash in the settings store. store
 * hashes the password with a fresh random salt. matches reads both values back and has
 * verifyPassword derive the key again, using the salt and iteration count recorded in the stored
 * text.
 */
#include "shell/super_user.h"

#include "platform/settings_store.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace super_user {
namespace {
const QString kGroup = QStringLiteral("Vantrel");
constexpr int kIterations = 20000;
constexpr int kKeyLength = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyLength);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Only a length mismatch returns early; keys of equal length are scanned to the end.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}
} // namespace

QString hashPassword(const QString &password)
{
    // Sixteen bytes, each drawn from the system generator in the range 0–255.
    QByteArray salt(16, Qt::Uninitialized);
    for (char &c : salt)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(derive(password, salt, kIterations).toBase64()));
}

bool verifyPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    // The count comes from the stored text, not kIterations, so hashes made with another count
    // still verify. A non-number, or a count below 1, is refused.
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts.at(3).toLatin1());
    // Bad base64 or an empty part leaves nothing to compare, so the check fails.
    if (salt.isEmpty() || key.isEmpty())
        return false;
    return sameBytes(derive(password, salt, iterations), key);
}

bool matches(const QString &name, const QString &password)
{
    const QString storedName = settings::read(kGroup, QStringLiteral("SuperUserName"));
    const QString storedHash = settings::read(kGroup, QStringLiteral("SuperUserPassword"));
    // The name is compared exactly, with no trimming or case folding; without both stored values,
    // nobody matches.
    if (storedName.isEmpty() || storedHash.isEmpty() || name != storedName)
        return false;
    return verifyPassword(password, storedHash);
}

void store(const QString &name, const QString &password)
{
    settings::write(kGroup, QStringLiteral("SuperUserName"), name);
    settings::write(kGroup, QStringLiteral("SuperUserPassword"), hashPassword(password));
}

} // namespace super_user
