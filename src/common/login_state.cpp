/*
 * Holds the log-in globals and reads or writes them as one list of ten texts through a table of
 * pointers. values and set use the same order, so passing what values returned back to set
 * restores every field.
 */
#include "common/login_state.h"

QString gUserId, gUserName, gDeptCode, gDeptName, gPostCode, gPostName, gDeptCategoryCode,
    gDeptCategoryName, gPostCategoryCode, gPostCategoryName;
QString gCommandLine;
QString gConnectionString;

namespace login_state {
namespace {
QString *const kFields[] = {&gUserId,           &gUserName,         &gDeptCode, &gDeptName,
                            &gPostCode,         &gPostName,         &gDeptCategoryCode,
                            &gDeptCategoryName, &gPostCategoryCode, &gPostCategoryName};
}

QStringList values()
{
    QStringList out;
    for (QString *f : kFields)
        out << *f;
    return out;
}

void set(const QStringList &tenTexts)
{
    // Entries past the list's end become empty; any past the tenth are ignored.
    for (int i = 0; i < 10; ++i)
        *kFields[i] = i < tenTexts.size() ? tenTexts.at(i) : QString();
}

void clear() { set({}); }

bool isSuperUser() { return gUserId == kSuperUserId; }

} // namespace login_state
