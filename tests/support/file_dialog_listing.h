#pragma once
// Browsing a folder with a file dialog as a user would: the listing loaded,
// both views shown, every entry's icon and type asked for.
#include <QString>

class QFileDialog;

namespace dialog_listing {

// Waits (up to five seconds) until the dialog's listing holds the folder's
// entries, and asks for every entry's icon and type as the views do.
void waitListed(QFileDialog *dialog, const QString &folder);
// Goes to the folder, shows it in the list and the detail view, waits for
// the listing each time.
void browse(QFileDialog *dialog, const QString &folder);

} // namespace dialog_listing
