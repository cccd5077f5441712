#pragma once
// The customer picker panel (Picture9) of the registration window: the
// suite's customers, a search box that completes a typed name, and "确定",
// which hands the chosen customer's name and code to the window.
#include "registration/customer_picker.h"

#include <QFrame>
#include <functional>

class FlexGrid;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CustomerPickerPanel : public QFrame
{
public:
    explicit CustomerPickerPanel(QWidget *parent = nullptr);

    // Fills the list: 0 in the code order, any other value by name. Throws
    // db::Error; the list keeps its rows then.
    void LoadCustomerList(int byName);
    // Opening from "…": the list in the code order, the panel at `topLeft`,
    // shown in front. Throws db::Error before anything is shown.
    void Open(const QPoint &topLeft);

    // Receives the confirmed customer (the owner box's text and tag).
    void setConfirmHandler(std::function<void(const QString &name, const QString &code)> handler)
    {
        m_confirmed = std::move(handler);
    }

    // The code kept with the search box's name (the box's tag).
    const QString &searchTag() const { return m_tag; }
    const QList<customer_picker::Customer> &customers() const { return m_customers; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Text4_Change();
    void MSFlexGrid4_Click(int row);
    void Option1_Click(int index);
    void Command24_Click();
    void selectRow(int row);

    FlexGrid *MSFlexGrid4;
    QLineEdit *Text4;
    QRadioButton *Option1[2];
    QPushButton *Command24;
    QPushButton *Command25;

    QList<customer_picker::Customer> m_customers;
    QString m_tag;
    std::function<void(const QString &, const QString &)> m_confirmed;
};
