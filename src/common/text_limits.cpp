#include "common/text_limits.h"

#include "common/db_text.h"
#include "common/message_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace textlimits {
namespace {

QWidget *find(QWidget *window, const Box &box)
{
    const QString name = QString::fromUtf16(box.control);
    if (window->objectName() == name)
        return window;
    return window->findChild<QWidget *>(name);
}

QString textOf(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return line->text();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return text->toPlainText();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return plain->toPlainText();
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->currentText();
    return {};
}

constexpr const char *kLimitProperty = "maxLength";

} // namespace

int limitOf(const Box &box)
{
    return dbtext::columnLength(QString::fromUtf16(box.table), QString::fromUtf16(box.column));
}

QString fieldOf(const Box &box)
{
    const QString field = QString::fromUtf16(box.field);
    return field.isEmpty() ? QString::fromUtf16(box.column) : field;
}

void apply(QWidget *window, const Boxes &boxes)
{
    for (const Box &box : boxes) {
        QWidget *w = find(window, box);
        const int limit = limitOf(box);
        if (!w || limit <= 0)
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(w))
            line->setMaxLength(limit);
        else if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
            combo->lineEdit()->setMaxLength(limit);
        else
            w->setProperty(kLimitProperty, limit);
    }
}

int limitOfWidget(const QWidget *box)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(box))
        return line->maxLength() == 32767 ? 0 : line->maxLength();
    if (const auto *combo = qobject_cast<const QComboBox *>(box); combo && combo->lineEdit())
        return limitOfWidget(combo->lineEdit());
    const QVariant v = box->property(kLimitProperty);
    return v.isValid() ? v.toInt() : 0;
}

QString checkValue(const QString &field, const QString &table, const QString &column, const QString &value)
{
    if (const qsizetype at = dbtext::badCharacterAt(value); at >= 0)
        return dbtext::badCharacterMessage(field, value, at);
    const int limit = dbtext::columnLength(table, column);
    if (limit > 0) {
        if (const int length = dbtext::storedLength(value); length > limit)
            return dbtext::tooLongMessage(field, limit, length);
    }
    return {};
}

namespace {
// The first listed box that does not fit, with its message.
std::pair<QWidget *, QString> firstMisfit(QWidget *window, const Boxes &boxes)
{
    for (const Box &box : boxes) {
        QWidget *w = find(window, box);
        if (!w)
            continue;
        const QString message = checkValue(fieldOf(box), QString::fromUtf16(box.table),
                                           QString::fromUtf16(box.column), textOf(w));
        if (!message.isEmpty())
            return {w, message};
    }
    return {nullptr, {}};
}
} // namespace

QString check(QWidget *window, const Boxes &boxes)
{
    return firstMisfit(window, boxes).second;
}

bool refused(QWidget *window, const Boxes &boxes)
{
    const auto [box, message] = firstMisfit(window, boxes);
    if (message.isEmpty())
        return false;
    msg::show(message, msg::Icon::Information);
    if (box->isVisible() && box->isEnabled())
        box->setFocus();
    return true;
}

} // namespace textlimits
