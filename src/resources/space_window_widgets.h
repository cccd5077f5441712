#pragma once
// Small widget helpers of the space window's two source files.
#include "common/grid.h"
#include "resources/plan_geometry.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

namespace space_widgets {

inline const QColor kWhite(255, 255, 255);
inline constexpr int kCellPixels = plan::kCellTwips / 15;

inline int px(int twips) { return FlexGrid::twipsToPixels(twips); }

inline QLabel *caption(const QString &text, QWidget *parent) { return new QLabel(text, parent); }

// A panel laid over the plan, hidden until its handler shows it.
inline QFrame *panel(const QString &name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    f->hide();
    return f;
}

// The small close picture at a panel's top right.
inline QToolButton *closePicture(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("×"));
    b->setAutoRaise(true);
    b->adjustSize();   // placed by hand on some panels: its own size, not a default one
    return b;
}

// A label's back colour (the colour swatch, the legend).
inline void setSwatch(QLabel *swatch, const QColor &c)
{
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, c);
    swatch->setPalette(p);
}

inline QString hex(const QColor &c) { return c.name(QColor::HexRgb); }

} // namespace space_widgets
