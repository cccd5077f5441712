#pragma once
// Which management offices a staff member may work on, and the office lists
// of the windows.
#include <QList>
#include <QString>

class QComboBox;

struct AuthorisedOffice
{
    QString 管理处代号;
    QString GYD_Name;
    int 商用物业 = 0;
};

extern bool gHasSpecialAudit;
// Entries numbered from 1 as the suite does; entry 0 stays empty.
extern QList<AuthorisedOffice> gAuthorisedOffices;

void LoadSpecialAuditFlag();
void LoadAuthorisedOffices(const QString &staffNumber);

// The variants of the office-list rule.
enum class OfficeListRule {
    Standard,            // all with the special-audit flag, else the department's + authorised
    AllPostDepartments,  // receivable generation: as Standard, with the departments of all the
                         // posts gUserId holds now in place of gDeptCode
    FeeCollection,       // always the department's (unsorted), authorised ones without the flag
    DiscountRequest,     // always the department's, authorised ones without the flag
    InvoicingItems,      // all with the flag, else those of the departments of the posts gUserId
                         // holds now; unsorted, never authorised ones
    AllOffices,          // barrier-interface settings: every office, whatever the rights
};

// Fills the list (emptied first) by the rule; no item is chosen.
void LoadOfficeList(QComboBox *list, OfficeListRule rule = OfficeListRule::Standard);
// Appends the authorised, non-commercial offices of gUserId (reloading
// gAuthorisedOffices), also those listed already. An office whose 商用物业 is
// Null counts as commercial.
void AddAuthorisedOffices(QComboBox *list);

// "code name"; the code is the text before the first blank.
QString OfficeItemText(const QString &code, const QString &name);
QString OfficeCodeOf(const QString &itemText);
