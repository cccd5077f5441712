#pragma once
// The settlement window: choose a registration (office, garage and space; a
// search by owner or plate; or its key), list its receivables, run the
// settlement ("结账处理": classification, bill lines, voucher lines, totals)
// and confirm it ("结账确定"), which leads through the settlement steps.
#include "settlement/settlement_run.h"
#include "settlement/settlement_store.h"
#include "settlement/frm结账步骤.h"

#include <QWidget>

class FlexGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;

class CW结帐 : public QWidget   // no Q_OBJECT: moc reads only ASCII names
{
public:
    explicit CW结帐(QWidget *parent = nullptr);

    // The hand-over of a registration to settle: chooses the office, the
    // garage and the space by their codes and lists the registration; when it
    // has no fixed space (or the space is not found) lists its receivables by
    // its key. False when the registration does not exist.
    bool SelectRegistration(const QString &officeCode, const QString &garageCode, const QString &spaceNumber,
                            qint64 登记ID);
    // Lists a registration by its key, with or without a space.
    void 应收列表(qint64 登记ID);

    void Combo1_Click();
    void Combo2_Click();
    void Combo3_Click();
    void Combo4_Click();
    void Check4_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    qint64 listedRegistration() const { return m_registrationId; }

private:
    void buildControls();
    void Form_Load();
    void clearGrid();
    void showRegistration(const settlement::Registration &r, bool bySpace);
    void disableRun();
    QString officeCode() const;
    QString garageCode() const;
    settlement::SettlementPlan plan() const;

    QString officeDeptCode;
    QString summaryName;
    QString summaryPlate;
    QString m_payerProposal;   // Text6's tag
    qint64 m_registrationId = 0;
    QDate m_registeredOn;            // 登记日期 of the listed registration
    QDate m_listedSettledOn;         // its 结账日期 as listed
    QDate m_cancelledOn;             // its 注销日期 as listed
    bool m_bySpace = false;
    QList<settlement::LedgerRow> m_rows;
    settlement::RunResult m_run;
    // The dates the last run classified the months with; the confirmation
    // settles as of these, never as of dates changed since.
    QDate m_runSettledOn, m_runAdjustedOn;

public:
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *Combo3 = nullptr;
    QDateEdit *DTPicker1[2] = {};
    FlexGrid *MSFlexGrid1 = nullptr;
    QLineEdit *Text2[3] = {};
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr;
    QLabel *Picture1[2] = {};
    QStatusBar *StatusBar1 = nullptr;
    QLabel *statusPanel[2] = {};
    QGroupBox *Frame1 = nullptr;
    QCheckBox *Check2 = nullptr, *Check3 = nullptr, *Check4 = nullptr;
    QLineEdit *Text7 = nullptr, *Text8 = nullptr, *Text6 = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QComboBox *Combo4 = nullptr, *Combo5 = nullptr, *Combo6 = nullptr, *Combo7 = nullptr, *Combo8 = nullptr,
              *Combo9 = nullptr, *Combo10 = nullptr;
    QLabel *bookLabel = nullptr, *numberLabel = nullptr;
    FlexGrid *MSFlexGrid2 = nullptr;
    QDateEdit *DTPicker2 = nullptr;
    QRadioButton *Option1[2] = {};
    QLineEdit *Text1[7] = {}, *Text3[7] = {}, *Text4[7] = {}, *Text5[7] = {};
};
