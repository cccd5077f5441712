#pragma once
// A small registration fixture on both engines: two offices (residential 01,
// commercial 02 with an empty 商用物业), garages with and without a default
// item, spaces in every state, vehicle types with 限停, charge items and a
// few registrations; and the window opened and driven through its controls.
#include "common/grid.h"
#include "common/message_box.h"
#include "registration/CW定期车位登记.h"
#include "support/test_db.h"

#include <QComboBox>

class RegistrationTest : public DbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    qint64 addSpace(const QString &office, const QString &garage, const QString &number, const QVariant &category,
                    const QString &type = QStringLiteral("小型车"), int selfUse = 0, const QVariant &fee = 300);
    qint64 addRegistration(const QString &office, const QString &garage, const QVariant &number,
                           const QString &owner, qint64 space = 0);
    qint64 addItem(qint64 registration, const QString &code, int amount);
    qint64 count(const QString &table, const QString &where = {}, const QVariantList &binds = {});

    CW定期车位登记 *open();
    void choose(QComboBox *combo, const QString &startsWith);
    void chooseOffice(const QString &code);
    void chooseGarage(const QString &code);
    // The map cell of a space number, and a mouse click on it.
    QPoint cellOf(qint64 number) const;
    void clickCell(int row, int col);
    void clickSpace(qint64 number) { const QPoint p = cellOf(number); clickCell(p.y(), p.x()); }
    QColor spaceColour(qint64 number) const;
    // A click on a charge grid cell.
    void clickCharge(int row, int col);

    CW定期车位登记 *w = nullptr;
    msg::Recorder m_messages;
    qint64 m_free = 0, m_registeredSpace = 0, m_big = 0, m_small = 0, m_second = 0;
    qint64 m_registration = 0, m_secondRegistration = 0, m_nonFixed = 0;
};
