/*
 * Builds a small registration data set for RegistrationTest and drives the CW定期车位登记 window through
 * its controls. SetUp runs DbTest's setup, logs in as the demo cashier and fixes the clock. It
 * then inserts offices, garages, vehicle types and charge items, and adds spaces, registrations
 * and charge rows through the helpers, keeping the generated IDs in members for the tests. open()
 * creates the window held in w, which TearDown deletes, and the grid helpers read that window's
 * grids, so they need open() to have run first.
 */
#include "registration_fixture.h"

#include "common/login_state.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "support/ui.h"

#include <QApplication>
#include <QTest>

void RegistrationTest::SetUp()
{
    DbTest::SetUp();
    // A skipped or fatally failed base setup leaves nothing to fill, so no inserts run.
    if (IsSkipped() || HasFatalFailure())
        return;
    logInAsDemoCashier();
    clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0)));
    // Garage 01/1 has capacity 25, item P01 and a standard of 200; 01/10 has no item; 01/2 names
    // X99, which no SETUPSFXM row defines; and office 02 has a NULL 商用物业. Only item P09 carries a
    // 终止日期.
    const char *fixture[] = {
        "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '滨江花园', 'D01', 0)",
        "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('02', '商务中心', 'D01', NULL)",
        "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('05', '无部门', 'D01', 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 车位编号字, 收费项目, 无固定车位收费标准, Sc) "
        "VALUES ('01', '1', '地下车库', 25, 'B1-', 'P01', 200, 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, 无固定车位收费标准, Sc) "
        "VALUES ('01', '10', '地面车场', 2000, NULL, 0, 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, 无固定车位收费标准, Sc) "
        "VALUES ('01', '2', '东区车库', 8, 'X99', 0, 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, 无固定车位收费标准, Sc) "
        "VALUES ('02', '1', '商务车库', 10, 'P01', 500, 0)",
        "INSERT INTO 车型 (车型, 限停, Sc) VALUES ('小型车', '小型车, 中型车', 0)",
        "INSERT INTO 车型 (车型, 限停, Sc) VALUES ('大型车', '大型车,', 0)",
        "INSERT INTO 车型 (车型, 限停, Sc) VALUES ('中型车', NULL, 0)",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P01', '月租停车费', '停车收费')",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P02', '车位管理费', '停车收费')",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P03', '充电桩费', '停车收费')",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别, 终止日期) VALUES ('P09', '旧停车费', '停车收费', '2020-01-01')",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('W01', '水费', '物业收费')",
    };
    // The literals hold Chinese identifiers, so each is converted from UTF-8 before it runs.
    for (const char *s : fixture)
        sql(QString::fromUtf8(s));
    m_free = addSpace("01", "1", "001", "业主产权");
    m_registeredSpace = addSpace("01", "1", "002", "业主产权");
    addSpace("01", "1", "003", "业主产权", "小型车", 1);            // self-used
    addSpace("01", "1", "004", QVariant());                          // no category
    addSpace("01", "1", "009", QStringLiteral(" "));                 // a blank category is none
    m_big = addSpace("01", "1", "005", "开发商产权", "大型车", 0, 0);   // fee standard 0
    m_small = addSpace("01", "1", "006", "开发商产权");
    m_second = addSpace("01", "1", "007", "开发商产权");
    addSpace("01", "1", "031", "开发商产权");                        // beyond the capacity
    // Space 002 is linked to this registration through its DJ_ID, while m_free, space 001, gets no
    // registration.
    m_registration = addRegistration("01", "1", "002", "郑浩", m_registeredSpace);
    addItem(m_registration, "P01", 300);
    addItem(m_registration, "P02", 50);
    m_secondRegistration = addRegistration("01", "1", "007", "黄丽", m_second);
    addItem(m_secondRegistration, "P01", 280);
    // A registration with a NULL space number and no space link.
    m_nonFixed = addRegistration("01", "1", QVariant(), "冯刚");
    addItem(m_nonFixed, "P01", 200);
    // A cancelled registration without a space is not on the map.
    const qint64 cancelled = addRegistration("01", "1", QVariant(), "孙悦");
    sql("UPDATE 车位申请登记表 SET 注销日期 = '2025-12-31', 结账日期 = '2025-12-31' WHERE 登记ID = ?", {cancelled});
}

void RegistrationTest::TearDown()
{
    // Deleting a null w does nothing, so tests that never call open() pass through; nulling w and
    // spinning the event loop let pending deletions finish before the database is torn down.
    delete w;
    w = nullptr;
    QCoreApplication::processEvents();
    DbTest::TearDown();
}

// Each space gets the name 名+number and the plate 粤B+number, so 005 becomes 名005 and 粤B005. A null
// category is bound as a string-typed NULL, and the new row's ID column is returned.
qint64 RegistrationTest::addSpace(const QString &office, const QString &garage, const QString &number,
                                  const QVariant &category, const QString &type, int selfUse, const QVariant &fee)
{
    return db::insert(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车位名称, 车型, 产权类别, 自用, 收费标准, 车牌号, Sc) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                      {office, garage, number, QStringLiteral("名") + number, type,
                       category.isNull() ? QVariant(QMetaType::fromType<QString>()) : category, selfUse, fee,
                       QStringLiteral("粤B") + number},
                      QStringLiteral("ID"));
}

// The owner drives the contact and plate (owner+联系人, 粤B+owner), while the address, date, type and
// ZL_ID are fixed. A null number becomes a string-typed NULL, and the default space of 0 skips the
// DJ_ID link.
qint64 RegistrationTest::addRegistration(const QString &office, const QString &garage, const QVariant &number,
                                         const QString &owner, qint64 space)
{
    const qint64 id = db::insert(
        QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 车型, 车主姓名, 联系人, 牌照号, 地址, 登记日期, "
                       "用户类型, ZL_ID, Sc) VALUES (?, ?, ?, '小型车', ?, ?, ?, 'A栋101', '2025-03-01', '非小区业户', 'Z9', 0)"),
        {office, garage, number.isNull() ? QVariant(QMetaType::fromType<QString>()) : number, owner,
         owner + QStringLiteral("联系人"), QStringLiteral("粤B") + owner},
        QStringLiteral("登记ID"));
    if (space)
        sql("UPDATE 车位说明表 SET DJ_ID = ? WHERE ID = ?", {id, space});
    return id;
}

qint64 RegistrationTest::addItem(qint64 registration, const QString &code, int amount)
{
    return db::insert(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (?, ?, ?, '2025-03-01')"),
                      {registration, code, amount}, QStringLiteral("ID"));
}

// An empty where counts the whole table; otherwise it is appended after WHERE, and binds fill its
// placeholders.
qint64 RegistrationTest::count(const QString &table, const QString &where, const QVariantList &binds)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                      binds)
        .toLongLong();
}

// The window is shown and its events are flushed so the grids have geometry before a test clicks
// them.
CW定期车位登记 *RegistrationTest::open()
{
    w = new CW定期车位登记;
    w->resize(1200, 780);
    w->show();
    QCoreApplication::processEvents();
    return w;
}

void RegistrationTest::choose(QComboBox *combo, const QString &startsWith)
{
    ASSERT_NE(combo, nullptr);
    const int i = combo->findText(startsWith, Qt::MatchStartsWith);
    ASSERT_GE(i, 0) << startsWith.toStdString();
    combo->setCurrentIndex(i);
    Q_EMIT combo->activated(i);
    QCoreApplication::processEvents();
}

// The trailing space and the brackets stop a prefix match on a longer code: chooseGarage("1")
// looks for "[1]", which garage 10's "[10]" cannot match.
void RegistrationTest::chooseOffice(const QString &code)
{
    choose(w->Combo2_0, code + u' ');
}

void RegistrationTest::chooseGarage(const QString &code)
{
    choose(w->Combo2_1, u'[' + code + u']');
}

// Map cells run row by row from space 1, and the point holds the column in x and the row in y, so
// with 10 columns space 7 is QPoint(6, 0).
QPoint RegistrationTest::cellOf(qint64 number) const
{
    const int cols = w->state().MapColumns;
    return QPoint(int((number - 1) % cols), int((number - 1) / cols));
}

void RegistrationTest::clickCell(int row, int col)
{
    // Scrolling first keeps the cell's visual rectangle inside the viewport, so the click lands on
    // it.
    FlexGrid *grid = w->MSFlexGrid2;
    const QModelIndex index = grid->model()->index(row, col);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QCoreApplication::processEvents();
}

QColor RegistrationTest::spaceColour(qint64 number) const
{
    const QPoint p = cellOf(number);
    return w->MSFlexGrid2->cellBackColor(p.y(), p.x());
}

void RegistrationTest::clickCharge(int row, int col)
{
    // Unlike clickCell this does not scroll, so the charge cell must already be visible.
    FlexGrid *grid = w->MSFlexGrid3;
    const QModelIndex index = grid->model()->index(row, col);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    QCoreApplication::processEvents();
}
