#pragma once
// A small estate for the tests of modifying, cancelling and listing
// registrations and of the pickers, on both engines.
//
// Offices A1 (residential) and B1 (commercial), both of the department D1
// of the log-in. Office A1, garage 1 (capacity 20, default item P1; the
// small car's 限停 is "小型车, 中型车"):
//   登记ID 1  space 003, settled, registered 2024-01-15 (the space points to it)
//   登记ID 2  space 012, not settled (the space points to it)
//   登记ID 3  no fixed space, settled
//   登记ID 4  no fixed space, not settled
//   登记ID 5  space 05, cancelled 2024-05-31
// 登记ID 6 is in garage 2 and 7 in office B1. Customers C1 "Alpha公司",
// C2 "Alpha", C3 "Beta贸易", C10 "Alpha公司". Grouped vehicles of 登记ID 1:
// 粤B11111, 粤B22222, one without a plate and one cancelled. Buildings of A1:
// "花园3栋" (rooms "10" without a current resident and "2" with 张三) and
// "花园12栋".
#include "support/test_db.h"

class CompletionTest : public DbTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A single value of a fixture query.
    QVariant value(const QString &sql, const QVariantList &binds = {});
    QString text(const QString &sql, const QVariantList &binds = {});
    // Every column of a registration, as text, for comparing before and after.
    QStringList registrationRow(qint64 id);
    QStringList spaceLinks();
};
