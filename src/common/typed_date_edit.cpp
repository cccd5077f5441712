/*
 * Lets a QDateEdit take a whole typed date. keyPressEvent gathers digits and separators into
 * m_typed and shows it while m_typing is set, and validate answers Intermediate meanwhile so the
 * base class leaves that text alone. commitTyped parses the text and applies it on Enter, Tab,
 * focus loss or any other key. A text that is refused shows m_invalidMessage and puts the box's
 * current date back.
 */
#include "common/typed_date_edit.h"

#include "common/message_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

TypedDateEdit::TypedDateEdit(QString invalidMessage, QWidget *parent)
    : QDateEdit(parent), m_invalidMessage(std::move(invalidMessage))
{
}

// The year takes four digits, and the month and day one or two each, joined by "-", "/" or "."
// (the separators may be mixed). The other form is exactly eight digits. A text that matches but
// names no real day, such as "2025/6/31", gives an invalid QDate.
QDate TypedDateEdit::parseTyped(const QString &text)
{
    static const QRegularExpression separated(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = separated.match(t);
    if (!m.hasMatch())
        m = compact.match(t);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QValidator::State TypedDateEdit::validate(QString &input, int &pos) const
{
    // While a date is being typed the text is taken as it stands, whole.
    if (m_typing)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

void TypedDateEdit::showTyped()
{
    lineEdit()->setText(m_typed);
    lineEdit()->setCursorPosition(int(m_typed.size()));
}

bool TypedDateEdit::commitTyped()
{
    if (!m_typing)
        return true;
    m_typing = false;
    const QDate d = parseTyped(m_typed);
    // A date outside the box's minimum and maximum is refused in the same way as a text that is no
    // date.
    const bool ok = d.isValid() && d >= minimumDate() && d <= maximumDate();
    if (ok)
        setDate(d);
    // The text is rewritten in the display format in both cases, so the raw typed text never stays
    // once typing mode is off.
    lineEdit()->setText((ok ? d : date()).toString(displayFormat()));
    if (!ok)
        msg::show(m_invalidMessage, msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle(), this);
    return ok;
}

void TypedDateEdit::keyPressEvent(QKeyEvent *e)
{
    const QString t = e->text();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!isReadOnly() && plain && t.size() == 1 && (t.at(0).isDigit() || t == u"-" || t == u"/" || t == u".")) {
        if (!m_typing) {
            m_typing = true;
            m_typed.clear();
        }
        m_typed += t;
        showTyped();
        e->accept();
        return;
    }
    if (m_typing) {
        switch (e->key()) {
        case Qt::Key_Backspace:
            // Backspace on an empty typed text changes nothing, and typing mode stays on.
            m_typed.chop(1);
            showTyped();
            e->accept();
            return;
        case Qt::Key_Escape:
            m_typing = false;
            lineEdit()->setText(date().toString(displayFormat()));
            e->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!commitTyped()) {
                e->accept();
                return;
            }
            break;
        // Any other key, such as an arrow or Delete, first takes the typed date. The key reaches
        // QDateEdit only when that date was accepted.
        default:
            if (!commitTyped()) {
                e->accept();
                return;
            }
        }
    }
    QDateEdit::keyPressEvent(e);
}

bool TypedDateEdit::event(QEvent *e)
{
    // Tab leaves the box before any key handler sees it.
    if (e->type() == QEvent::KeyPress && m_typing) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // A refused date swallows the Tab, so focus stays in the box.
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !commitTyped())
            return true;
    }
    return QDateEdit::event(e);
}

void TypedDateEdit::focusOutEvent(QFocusEvent *e)
{
    commitTyped();
    QDateEdit::focusOutEvent(e);
}
