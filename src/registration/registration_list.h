#pragma once
// The registration list of one garage: the query behind the list panel and
// the layout of its 18 columns.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace registration_list {

inline constexpr int kColumns = 18;
inline constexpr int kFirstHiddenColumn = 15;   // ZL_ID, 客户编号, 登记ID
inline constexpr int kLastMeasuredColumn = 13;  // columns after it keep their width
inline const QColor kCancelledColour(250, 0, 0);
inline const QString kNoFixedSpace = QStringLiteral("非固定车位");
inline const QString kDateForm = QStringLiteral("yyyy/MM/dd");
inline const QString kSheetAndTitle = QStringLiteral("固定车位登记");

// The headings as laid out: the blanks after a heading give the column's
// starting width; the last four headings are empty.
QStringList PaddedHeadings();

// One registration: the texts of columns 1 to 17 (车型, 车位编号 or
// "非固定车位", 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址,
// 登记日期, 注销日期, 备注, 用户类型, ZH_ID, ZL_ID, 客户编号, 登记ID).
struct ListRow
{
    QStringList cells;
    bool cancelled = false;
};

// The registrations of the office's garage, shorter space numbers first and
// those without a space before all; the cancelled ones only when asked.
QList<ListRow> LoadRegistrationList(const QString &officeCode, const QString &garageCode, bool withCancelled);

} // namespace registration_list
