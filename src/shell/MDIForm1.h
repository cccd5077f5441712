#pragma once
#include <QMainWindow>

class QMdiArea;

// The main window: the frame of every working window.
class MDIForm1 : public QMainWindow
{
public:
    explicit MDIForm1(QWidget *parent = nullptr);
    QMdiArea *mdiArea() const { return m_mdi; }

    // The window's load: runs when the log-in shows it.
    void Form_Load();

private:
    QMdiArea *m_mdi;
};

// The single main window of the process, or null when none is open.
MDIForm1 *mainWindow();
