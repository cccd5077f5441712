#pragma once
// Small routines that windows of every subsystem share.
#include <QByteArray>
#include <QString>

class QLineEdit;
class QWidget;
class FlexGrid;

// Places a window (an MDI child) in the middle of the main window's client area.
void CenterInMdi(QWidget *window);
// A window in an MDI frame fills the work area when it opens. After that it
// keeps the state and size the user gives it: a frame the user restored
// stays restored when it is clicked or comes to the front again. Call from
// showEvent; only the first call for a frame does anything.
void MaximiseWhenActivated(QWidget *window);
// Widens each column (not those whose header alignment is 9) to its widest
// cell text + 90 twips, measured in the window's font.
void AutoFitGridColumns(FlexGrid *grid, QWidget *window);
// Key filters on character codes (8 Backspace, 13 Enter, 45 "-", 46 ".",
// 48-57 digits); 0 swallows the key.
int FilterDigitKey(int keyAscii, QLineEdit *box);     // shows "只能输入数字" for others
int FilterDecimalKey(int keyAscii, QLineEdit *box);
// Installs the filters on a box so typed keys go through them.
void InstallDigitFilter(QLineEdit *box);
void InstallDecimalFilter(QLineEdit *box);
// One audit row in 事务记录 (operator, server time, operation, table, window
// caption); never reports a failure.
void LogTransaction(const QString &operation, const QString &table, const QString &caption);
// Replaces `field` with the file's bytes; an empty file leaves it as it is.
// On failure shows the description under a title naming the fault ("文件不存在",
// "文件无法读取") and returns false. The database file is refused unread.
bool LoadFileIntoField(QByteArray &field, const QString &path);
