#pragma once
// A date box that takes a typed date whole: digits and separators typed into
// it replace the whole text ("2025-06-30", "2025/6/30", "20250630"), and the
// date is taken when the box is left or Enter is pressed; a text that is no
// date is refused with a message and the box keeps its date. The arrows and
// the calendar work as in any date box. A read-only box takes no typing.
#include <QDateEdit>

class TypedDateEdit : public QDateEdit   // no Q_OBJECT: no signals of its own
{
public:
    // invalidMessage: what a text that is no date is refused with.
    TypedDateEdit(QString invalidMessage, QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;

    // The date of a typed text, invalid when it is none.
    static QDate parseTyped(const QString &text);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void showTyped();
    // Takes what was typed; false when it was refused.
    bool commitTyped();

    QString m_invalidMessage;
    QString m_typed;
    bool m_typing = false;
};
