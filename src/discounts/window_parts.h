#pragma once
// Pieces the discount windows share: the error box of their handlers and the
// named controls they build.
#include "common/db.h"
#include "common/message_box.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace discounts::parts {

// A database failure in a handler: "出现错误(n) text"; the window stays.
inline void showError(const db::Error &e)
{
    msg::show(QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text()), msg::Icon::Information);
}

inline QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

inline QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// A box that shows a value but takes no typing is greyed and skipped by Tab.
inline QLineEdit *lockedBox(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, QColor(240, 240, 240));
    e->setPalette(p);
    return e;
}

// The request sheet's title bar: the frame Picture1 holding the centred,
// bold title Label2 (the font scaled by `scale`), to which a window may add
// more at the right of its row.
struct SheetTitle
{
    QFrame *frame;
    QLabel *title;
    QHBoxLayout *row;
};
inline SheetTitle sheetTitle(QWidget *parent, qreal scale)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("Picture1"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setMinimumHeight(40);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 4, 6, 4);
    QLabel *title = label(QStringLiteral("Label2"), {}, frame);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(true);
    title->setFont(font);
    row->addWidget(title, 1);
    return {frame, title, row};
}

} // namespace discounts::parts
