#include "support/file_dialog_listing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace dialog_listing {

namespace {

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every entry's icon, type and texts, as the views ask for them (the
// listing keeps the entries a name filter hides as well).
void askForEverything(QFileSystemModel *model, const QString &folder)
{
    const QModelIndex root = model->index(folder);
    for (int r = 0; r < model->rowCount(root); ++r)
        for (int c = 0; c < model->columnCount(root); ++c) {
            const QModelIndex i = model->index(r, c, root);
            model->data(i, Qt::DecorationRole);
            model->data(i, Qt::DisplayRole);
            model->data(i, Qt::ToolTipRole);
        }
}

} // namespace

void waitListed(QFileDialog *dialog, const QString &folder)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr) << "the dialog has no listing of its own";
    // The listing's thread reports the folder's entries a moment later.
    settle(1500);
    askForEverything(model, folder);
    settle(200);
}

void browse(QFileDialog *dialog, const QString &folder)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr) << "the dialog has no listing of its own";
    for (const QFileDialog::ViewMode mode : {QFileDialog::List, QFileDialog::Detail}) {
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog->setDirectory(folder);
        dialog->setViewMode(mode);
        QElapsedTimer t;
        t.start();
        // Reported once: a folder listed before is not reported again.
        while (t.elapsed() < 1500 && !loaded.contains(QVariantList{QDir(folder).absolutePath()}))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        askForEverything(model, folder);
        settle(300);
    }
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder).absolutePath());
}

} // namespace dialog_listing
