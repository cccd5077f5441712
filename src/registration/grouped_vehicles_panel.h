#pragma once
// The grouped-vehicles panel (Picture8) of the registration window: the
// registration's open grouped vehicles and further plates typed into the
// grid. The panel works on the screen only; it stores nothing.
#include <QFrame>

class FlexGrid;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class GroupedVehiclesPanel : public QFrame
{
public:
    explicit GroupedVehiclesPanel(QWidget *parent = nullptr);

    // Lists the grouped vehicles of a registration (its 登记ID as text; with
    // none, only the entry row) and opens the editor on the entry row.
    // Throws db::Error.
    void ListVehicles(const QString &registrationId);
    // Places the panel in the middle of `over` (the entry panel) and shows it in front.
    void ShowOver(const QWidget *over);

    FlexGrid *grid() const { return MSFlexGrid5; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void MSFlexGrid5_Click();
    void Text6_Change();
    void Text6_Enter();
    void Command18_Click();
    void placeOverCell(QWidget *w);

    QLabel *Label4_6;
    QToolButton *Picture10;
    FlexGrid *MSFlexGrid5;
    QLineEdit *Text6;
    QPushButton *Command19;
    QPushButton *Command18;
    QPushButton *Command20;
};
