#pragma once
// Driving windows through their named controls, as a user would.
#include <QAction>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace ui {

QObject *findNamed(QObject *root, const QString &name);

template <class T = QWidget>
T *control(QObject *root, const QString &name)
{
    auto *o = findNamed(root, name);
    EXPECT_NE(o, nullptr) << "no control named " << name.toStdString();
    auto *t = qobject_cast<T *>(o);
    EXPECT_NE(t, nullptr) << "control " << name.toStdString() << " has another type";
    return t;
}

void click(QObject *root, const QString &name);          // a button
void doubleClickRow(QObject *root, const QString &name, int row);  // a list
void setText(QObject *root, const QString &name, const QString &text);
void pressKey(QWidget *w, int key, const QString &text = {});
void trigger(QObject *root, const QString &actionName);  // a menu entry
QString text(QObject *root, const QString &name);

// While it lives, a modal dialog that opens (one a refusal must not reach,
// the VAT dialog of a paper bill) is closed at once and noted, so that the
// test fails instead of waiting for ever.
struct ModalCloser
{
    explicit ModalCloser(QObject *context);
    QTimer timer;
    bool opened = false;
};

} // namespace ui
