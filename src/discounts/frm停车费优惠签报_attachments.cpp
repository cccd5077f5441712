/*
 * Keeps a request's attachments in MSFlexGrid3, whose row 0 is a header. Each further row holds
 * its number in column 0, the name or path in column 1, a "浏览" open link in column 2 and the
 * stored id in column 3. An empty id marks a file that was picked but is not stored yet. Deleting
 * a stored row removes it from the database at once, while an unstored row only leaves the grid.
 * The approval status panel fills MSFlexGrid2 from the request's tickets and covers the window
 * until Command11 hides it.
 */
#include "discounts/frm停车费优惠签报.h"
#include "discounts/window_parts.h"

// The request sheet's attachments and the approval status view.

#include "common/database_file.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/message_box.h"
#include "discounts/attachment_files.h"

#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

using namespace discounts;

namespace {
using discounts::parts::showError;
} // namespace

void frm停车费优惠签报::addAttachmentRow(const QString &text, const QString &key)
{
    // The new row's index is the current row count, so a grid with a header and two rows gets row
    // 3, labelled "3". That row then becomes the current one.
    const int row = MSFlexGrid3->rows();
    MSFlexGrid3->setRows(row + 1);
    MSFlexGrid3->setTextMatrix(row, 0, QString::number(row));
    MSFlexGrid3->setTextMatrix(row, 1, text);
    MSFlexGrid3->setTextMatrix(row, 2, QStringLiteral("浏览"));
    MSFlexGrid3->setTextMatrix(row, 3, key);
    MSFlexGrid3->setRow(row);
}

void frm停车费优惠签报::renumberAttachments()
{
    for (int r = 1; r < MSFlexGrid3->rows(); ++r)
        MSFlexGrid3->setTextMatrix(r, 0, QString::number(r));
}

void frm停车费优惠签报::listAttachments(const QString &number)
{
    // setRows(1) keeps only the header row, and painting is paused while the rows are refilled.
    MSFlexGrid3->setRows(1);
    MSFlexGrid3->setUpdatesEnabled(false);
    for (const StoredAttachment &a : attachmentsOf(number))
        addAttachmentRow(a.name, QString::number(a.id));
    MSFlexGrid3->setUpdatesEnabled(true);
}

void frm停车费优惠签报::Command3_Click()
{
    if (!m_state.isEditable())
        return;
    const QString path = fileChooser()(this);
    if (path.isEmpty())
        return;
    // Database files are refused, and so are files larger than kMaxAttachmentBytes. An accepted
    // file enters with an empty key, so it exists only in the grid until it is saved.
    if (const QString refusal = db::databaseFileRefusal(path); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Warning);
        return;
    }
    const QFileInfo info(path);
    if (info.size() > kMaxAttachmentBytes) {
        msg::show(attachmentTooLargeMessage(info.fileName(), info.size()));
        return;
    }
    addAttachmentRow(info.absoluteFilePath(), {});
}

void frm停车费优惠签报::Command7_Click()
{
    if (MSFlexGrid3->rows() <= 1 || !m_state.isEditable())
        return;
    int row = MSFlexGrid3->row();
    // When there is no valid current row, the last row is the one offered for deletion.
    if (row < 1 || row >= MSFlexGrid3->rows())
        row = MSFlexGrid3->rows() - 1;
    if (msg::askDefaultNo(QStringLiteral("确认要删除 ") + MSFlexGrid3->textMatrix(row, 1) + QStringLiteral(" 附件?"))
        != msg::Yes)
        return;
    const QString key = MSFlexGrid3->textMatrix(row, 3);
    if (!key.isEmpty()) {
        try {
            // With no stored request, an empty number is passed along with the id.
            deleteAttachment(key.toLongLong(), m_state.shown ? m_state.shown->number : QString());
        } catch (const Refused &r) {
            msg::show(r.message());
            if (m_state.shown)
                显示签报单(QStringLiteral("Y|") + m_state.shown->number);
            return;
        } catch (const db::Error &e) {
            showError(e);
            return;
        }
    }
    MSFlexGrid3->removeRow(row);
    // Renumbering keeps column 0 at 1..n after a removal. The selection stays at the same index or
    // moves to the last row, so deleting row 3 of 3 selects row 2.
    renumberAttachments();
    if (MSFlexGrid3->rows() > 1)
        MSFlexGrid3->setRow(std::min(row, MSFlexGrid3->rows() - 1));
}

void frm停车费优惠签报::MSFlexGrid3_Click(int row, int col)
{
    // The delete button starts disabled, so a click on the header or on an empty grid leaves it
    // off.
    Command7->setEnabled(false);
    if (MSFlexGrid3->rows() <= 1 || row < 1)
        return;
    MSFlexGrid3->setRow(row);
    // A click in the "浏览" column opens the file as well as selecting the row.
    if (col == 2)
        OpenAttachment();
    MSFlexGrid3->selectRow(row);
    // Only a request that may still change may lose an attachment.
    Command7->setEnabled(m_state.isEditable());
}

void frm停车费优惠签报::MSFlexGrid3_DblClick()
{
    if (MSFlexGrid3->rows() > 1)
        OpenAttachment();
}

void frm停车费优惠签报::OpenAttachment()
{
    const int row = MSFlexGrid3->row();
    if (row < 1 || row >= MSFlexGrid3->rows())
        return;
    const QString key = MSFlexGrid3->textMatrix(row, 3);
    // An unstored row's column 1 holds the absolute path chosen in Command3_Click.
    if (key.isEmpty()) {
        // Not stored yet: the chosen file itself.
        const QString path = MSFlexGrid3->textMatrix(row, 1);
        if (!QFileInfo(path).isFile()) {
            msg::show(QStringLiteral("文件不存在：") + path);
            return;
        }
        openWithDesktop(path);
        return;
    }
    try {
        // A stored attachment is opened through its id from column 3.
        openStoredAttachment(key.toLongLong());
    } catch (const db::Error &e) {
        showError(e);
    }
}

// ---------------------------------------------------------------- approval status

void frm停车费优惠签报::Command10_Click()
{
    if (!m_state.shown)
        return;
    QList<TicketRow> tickets;
    try {
        tickets = ticketsOf(m_state.shown->number);
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    MSFlexGrid2->setRows(1);
    for (const TicketRow &t : tickets) {
        const int row = MSFlexGrid2->rows();
        MSFlexGrid2->setRows(row + 1);
        MSFlexGrid2->setRow(row);
        MSFlexGrid2->setTextMatrix(row, 0, QString::number(row));
        MSFlexGrid2->setTextMatrix(row, 1, t.approver);
        MSFlexGrid2->setTextMatrix(row, 2, t.opinion);
        // Undecided tickets leave the time and result columns empty. A result of 1 shows √, and
        // any other value shows ×.
        if (t.decidedAt.isValid()) {
            MSFlexGrid2->setTextMatrix(row, 3, t.decidedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            MSFlexGrid2->setTextMatrix(row, 4, t.result == 1 ? QStringLiteral("√") : QStringLiteral("×"));
        }
    }
    // The panel is at least 400 wide, and its height is kept between 200 and 340, so a window 600
    // high gives 340.
    Picture3->setGeometry(4, 2, std::max(width() - 8, 400), std::clamp(height() - 8, 200, 340));
    Picture3->show();
    Picture3->raise();
}

void frm停车费优惠签报::Command11_Click()
{
    Picture3->hide();
}
