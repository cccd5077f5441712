#include "common/file_dialogs.h"

#include "common/database_file.h"
#include "common/message_box.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

namespace file_dialogs {

namespace {

// Icons and type names from what the listing already knows of an entry (its
// name and whether it is a folder), never from its contents: Qt's own
// providers look a file's mime type up, which opens and reads the file.
class NameOnlyIconProvider : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override
    {
        QStyle *style = QApplication::style();
        switch (type) {
        case Computer:
            return style->standardIcon(QStyle::SP_ComputerIcon);
        case Desktop:
            return style->standardIcon(QStyle::SP_DesktopIcon);
        case Trashcan:
            return style->standardIcon(QStyle::SP_TrashIcon);
        case Network:
            return style->standardIcon(QStyle::SP_DriveNetIcon);
        case Drive:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
        case Folder:
            return style->standardIcon(QStyle::SP_DirIcon);
        case File:
            break;
        }
        return style->standardIcon(QStyle::SP_FileIcon);
    }

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

QAbstractFileIconProvider *nameOnlyProvider()
{
    // Lives as long as the process: a listing may ask it until its dialog is gone.
    static auto *provider = new NameOnlyIconProvider;
    return provider;
}

} // namespace

QFileDialog *create(QWidget *parent, const QString &caption)
{
    auto *dialog = new QFileDialog(parent, caption);
    // Qt's own dialog: a desktop's dialog would list the folder its own way.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
    // Before the event loop runs again: the entries of the folder shown at
    // construction (the one last visited) are described when the listing's
    // thread reports them, which is then through this provider.
    dialog->setIconProvider(nameOnlyProvider());
    // The detail view's size, type and date columns are as wide as what they
    // show: Qt sizes them for short Latin texts ("128.88 GB", "mp3Folder"), so
    // "864 KiB", "SQLITE 文件" and a date with its time were cut. The dialog
    // opens wide enough for them beside the names.
    if (auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        for (int column = 1; column <= 3; ++column)
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog->resize(dialog->size().expandedTo(QSize(820, 480)));
    return dialog;
}

QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    QFileDialog *dialog = create(parent, caption);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
    QString chosen;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog;
    // The database file is never handed on to be opened.
    if (const QString refusal = db::databaseFileRefusal(chosen); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Warning);
        return {};
    }
    return chosen;
}

} // namespace file_dialogs
