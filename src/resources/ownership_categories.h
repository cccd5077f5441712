#pragma once
// Ownership categories (车位产权类别): a name and a colour kept as the stored
// 0x00BBGGRR integer, which paints the spaces of the category on the plan.
#include <QColor>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace categories {

// The seven colours of the editor's palette, Option1(0) to Option1(6).
inline constexpr std::array<int, 7> kPalette = {0x00C0C0FF, 0x00C0E0FF, 0x00C0FFFF, 0x00C0FFC0,
                                                0x00FFFFC0, 0x00FFC0C0, 0x00FFC0FF};
inline constexpr int kWhite = 0x00FFFFFF;

QColor colorOf(int bgr);          // red in the lowest byte
int bgrOf(const QColor &color);
// The palette index of a colour, nullopt when it is none of the seven.
std::optional<int> paletteIndexOf(int bgr);

struct Category
{
    qint64 id = 0;
    QString name;    // 类别
    int colour = kWhite;
    bool colourIsNull = false;   // stored Null (shown white)
    bool shown = false;
};

// Every category, in the order of their keys.
QList<Category> load();

// Why a change was refused; the window shows the text.
struct Refusal
{
    QString message;
};

// Adds a category (`loaded` empty) or changes the one loaded (by its ID):
// only what changed, each value while it still holds its loaded one. A
// changed name is stored trimmed (one given exactly as loaded is left as it
// is, no rename); a name that another category already has is
// refused, and so is a new name while live spaces carry the old one (they
// would be left white with no category of their name), as a delete is.
std::optional<Refusal> save(const std::optional<Category> &loaded, const QString &name, int colour, bool shown,
                            qint64 *newId = nullptr);
// Deletes a category unless live spaces still carry its name. The row is
// locked first and the check is part of the deleting statement, so a space
// saved meanwhile at another workstation (which locks its category) counts.
std::optional<Refusal> remove(qint64 id);
// Locks the category of that name for the rest of the transaction (on
// PostgreSQL), so that it is neither renamed nor deleted before a space
// naming it is stored.
void lockNamed(const QString &name);

inline const QString kDuplicateName = QStringLiteral("已有同名的产权类别，请换一个类别名称！");
inline const QString kInUse = QStringLiteral("还有车位属于该产权类别，不能删除！");
inline const QString kGone = QStringLiteral("该产权类别已被删除，请重新选择！");
inline const QString kRenameInUse = QStringLiteral("还有车位属于该产权类别，不能改名！");

} // namespace categories
