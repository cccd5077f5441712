/*
 * Test helpers that find widgets and actions by object name under a root and drive them as a user
 * would. Pending events are processed after clicks, double clicks and triggers, so their effects
 * show at once. ModalCloser polls for a modal dialog and rejects it.
 */
#include "support/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QTextEdit>

namespace ui {

// The root itself is checked before its descendants, so the name may denote the window that was
// passed in.
QObject *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    return root->findChild<QObject *>(name, Qt::FindChildrenRecursively);
}

void click(QObject *root, const QString &name)
{
    // A disabled button is reported as a failure but is still clicked.
    if (auto *b = control<QAbstractButton>(root, name)) {
        EXPECT_TRUE(b->isEnabled()) << name.toStdString() << " is disabled";
        b->click();
    }
    QCoreApplication::processEvents();
}

void doubleClickRow(QObject *root, const QString &name, int row)
{
    auto *list = control<QListWidget>(root, name);
    if (!list)
        return;
    list->setCurrentRow(row);
    // Emitting itemDoubleClicked runs its handlers without mouse events; a row out of range passes
    // a null item.
    Q_EMIT list->itemDoubleClicked(list->item(row));
    QCoreApplication::processEvents();
}

void setText(QObject *root, const QString &name, const QString &text)
{
    QObject *o = findNamed(root, name);
    // ASSERT and FAIL here return only from this helper, not from the calling test.
    ASSERT_NE(o, nullptr) << "no control named " << name.toStdString();
    if (auto *e = qobject_cast<QLineEdit *>(o))
        e->setText(text);
    else if (auto *t = qobject_cast<QTextEdit *>(o))
        t->setPlainText(text);
    else if (auto *c = qobject_cast<QComboBox *>(o))
        c->setCurrentText(text);
    else
        FAIL() << name.toStdString() << " takes no text";
}

void pressKey(QWidget *w, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void trigger(QObject *root, const QString &actionName)
{
    auto *a = control<QAction>(root, actionName);
    if (a) {
        EXPECT_TRUE(a->isEnabled()) << actionName.toStdString() << " is disabled";
        a->trigger();
    }
    QCoreApplication::processEvents();
}

// An unknown name, or a control of any other type, yields an empty string.
QString text(QObject *root, const QString &name)
{
    QObject *o = findNamed(root, name);
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *c = qobject_cast<QComboBox *>(o))
        return c->currentText();
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *t = qobject_cast<QTextEdit *>(o))
        return t->toPlainText();
    return {};
}

// Every 20 ms, rejects whatever modal dialog is active and records that one appeared. The
// connection to context stops the slot once context is destroyed.
ModalCloser::ModalCloser(QObject *context)
{
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, context, [this] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened = true;
            d->done(QDialog::Rejected);
        }
    });
    timer.start();
}

} // namespace ui
