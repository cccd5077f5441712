#include "platform/settings_store.h"

#include <QSettings>

namespace settings {
namespace {
constexpr auto kOrganisation = "Quillon2011";

} // namespace

QString read(const QString &group, const QString &key, const QString &fallback)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
    s.beginGroup(group);
    return s.value(key, fallback).toString();
}

void write(const QString &group, const QString &key, const QVariant &value)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
    s.beginGroup(group);
    s.setValue(key, value);
    s.sync();
}

bool contains(const QString &group, const QString &key)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
    s.beginGroup(group);
    return s.contains(key);
}

QString filePath()
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, kOrganisation);
    return s.fileName();
}

void setFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace settings
