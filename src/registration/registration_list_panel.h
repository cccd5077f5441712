#pragma once
// The registration list panel (Picture4) of the registration window: the
// registrations of the chosen garage, the cancelled ones in red on request,
// and their export to a workbook.
#include <QFrame>
#include <functional>

class FlexGrid;
class QCheckBox;
class QLabel;
class QPushButton;

class RegistrationListPanel : public QFrame
{
public:
    explicit RegistrationListPanel(QWidget *parent = nullptr);

    // The garage whose registrations the list shows.
    void setGarage(const QString &officeCode, const QString &garageCode);
    // Fills the list (LoadRegistrationList), then shows the panel in front.
    // A failed fill is reported and the panel shown all the same.
    void Open();
    // Replaces the list's rows; widths only grow. False after a reported failure.
    bool LoadRegistrationList();
    // "输出一栏表": hands the grid to the export window and shows it.
    void Export();

    // What "显示已注销信息" runs: the window's "登记一栏表" (which also hides
    // its other panels); Open() when none is set.
    void setOpenHandler(std::function<void()> handler) { m_openHandler = std::move(handler); }
    // What "输出一栏表" runs: the window's dispatcher; Export() when none is set.
    void setExportHandler(std::function<void()> handler) { m_exportHandler = std::move(handler); }

    FlexGrid *grid() const { return MSFlexGrid1; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Check1_Click();
    void Command11_Click();

    FlexGrid *MSFlexGrid1;
    QCheckBox *Check1;
    QPushButton *Command1_1;
    QPushButton *Command11;
    QLabel *Label1_12;

    QString m_office;
    QString m_garage;
    QList<int> m_headingTwips;   // each column's width from its heading
    std::function<void()> m_openHandler;
    std::function<void()> m_exportHandler;
};
