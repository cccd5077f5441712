#include "common/text_limits.h"

#include "common/db_text.h"
#include "common/message_box.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextCursor>
#include <QWidget>

#include <algorithm>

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

// The typing limit of a box, kept on the box (on an editable combo box, on
// the combo box itself).
constexpr const char *kLimitProperty = "vtColumnLength";

// The text of a box and the part of it a typed text would replace.
struct BoxTextState
{
    QString text;
    QString selected;
};

BoxTextState contentOf(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return {line->text(), line->selectedText()};
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return {text->toPlainText(), text->textCursor().selectedText()};
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return {plain->toPlainText(), plain->textCursor().selectedText()};
    if (const auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->lineEdit())
        return contentOf(combo->lineEdit());
    return {};
}

// The first `count` characters (code points) of a text.
QString firstCharacters(const QString &text, int count)
{
    qsizetype at = 0;
    for (int n = 0; n < count && at < text.size(); ++n)
        at += (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(at);
}

// The text a keyboard press would insert into a box: its text when the box
// takes it as typed input (as QInputControl decides it), a line break for
// Return or Enter in a multi-line box; empty for editing and shortcuts.
QString typedText(const QWidget *box, const QKeyEvent *press)
{
    const bool multiLine = qobject_cast<const QTextEdit *>(box) || qobject_cast<const QPlainTextEdit *>(box);
    if (multiLine && (press->text() == u"\r" || press->text() == u"\n")
        && !(press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return QStringLiteral("\n");
    const QString text = press->text();
    if (text.isEmpty())
        return {};
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return text;
    if (press->modifiers() == Qt::ControlModifier || press->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return {};
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return text;
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return text;
    if (multiLine && c == u'\t')
        return text;
    return {};
}

// Holds typing into one box to its limit; owned by the box. An editable
// combo box's line gets the same filter as the combo box (keys reach either).
class TypingLimit : public QObject
{
public:
    explicit TypingLimit(QWidget *box) : QObject(box), m_box(box) { setObjectName(QLatin1String(kFilterName)); }
    static constexpr const char *kFilterName = "vtTypingLimit";

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_forwarding)
            return false;
        const int limit = limitOfWidget(m_box);
        if (limit <= 0)
            return false;
        if (event->type() == QEvent::KeyPress) {
            const QString typed = typedText(qobject_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
            if (typed.isEmpty())
                return false;
            return room() < dbtext::storedLength(typed);
        }
        if (event->type() == QEvent::InputMethod) {
            auto *im = static_cast<QInputMethodEvent *>(event);
            const QString commit = im->commitString();
            if (commit.isEmpty())
                return false;
            const int fits = room();
            if (dbtext::storedLength(commit) <= fits)
                return false;
            // The part that fits is committed; the preedit goes on as it was.
            QInputMethodEvent cut(im->preeditString(), im->attributes());
            cut.setCommitString(firstCharacters(commit, std::max(fits, 0)), im->replacementStart(),
                                im->replacementLength());
            m_forwarding = true;
            QCoreApplication::sendEvent(watched, &cut);
            m_forwarding = false;
            return true;
        }
        return false;
    }

private:
    // How many characters typing may still add (negative when the box holds
    // more than its limit already, from code or a paste).
    int room() const
    {
        const BoxTextState c = contentOf(m_box);
        return limitOfWidget(m_box) - (dbtext::storedLength(c.text) - dbtext::storedLength(c.selected));
    }

    QWidget *m_box;
    bool m_forwarding = false;
};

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
        if (w && limit > 0)
            limitTyping(w, limit);
    }
}

void limitTyping(QWidget *box, int limit)
{
    box->setProperty(kLimitProperty, limit > 0 ? QVariant(limit) : QVariant());
    if (limit <= 0 || box->findChild<QObject *>(QLatin1String(TypingLimit::kFilterName), Qt::FindDirectChildrenOnly))
        return;   // no limit, or the box's filter is there already and reads the new one
    auto *filter = new TypingLimit(box);
    box->installEventFilter(filter);
    if (auto *combo = qobject_cast<QComboBox *>(box); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(filter);
}

int limitOfWidget(const QWidget *box)
{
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
