#pragma once
// The program's file and folder dialogs. Every one is built here: Qt's own
// dialog (never the desktop's) over a listing that never opens a file of the
// folder it shows. The icons and the type column come from the name alone;
// neither an icon theme nor a mime type is looked up by content.
//
// Why: on Linux a process loses every POSIX lock it holds on a file as soon
// as it closes any descriptor of that file. The SQLite database (and its
// -wal and -shm files) often sits in a folder the user browses; a dialog that
// opened them to pick an icon would drop the locks of the program's own
// connection, and another program could then take the database for unused
// and delete its -wal file under it.
#include <QString>

class QFileDialog;
class QWidget;

namespace file_dialogs {

// A dialog of Qt's own widgets with the listing described above; the caller
// sets its mode, filters and folder.
QFileDialog *create(QWidget *parent, const QString &caption = {});

// "Open a file": the chosen file, or an empty text when cancelled. The
// database file (or one of its -wal, -shm, -journal files) is refused with
// a message and gives the empty text.
QString openFileName(QWidget *parent, const QString &caption, const QString &folder = {},
                     const QString &filter = {});

} // namespace file_dialogs
