#include "common/helpers.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

void CenterInMdi(QWidget *window)
{
    if (!window)
        return;
    QWidget *frame = window;
    QMdiArea *area = nullptr;
    for (QWidget *w = window; w; w = w->parentWidget()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            frame = sub;
            area = sub->mdiArea();
            break;
        }
    }
    if (!area)
        return;
    const QSize client = area->viewport()->size();
    frame->move((client.width() - frame->width()) / 2, (client.height() - frame->height()) / 2);
}

void AutoFitGridColumns(FlexGrid *grid, QWidget *window)
{
    if (!grid)
        return;
    const QFontMetrics fm(window ? window->font() : grid->font());
    for (int c = 0; c < grid->cols(); ++c) {
        if (grid->fixedAlignment(c) == 9)
            continue;
        int widest = 0;
        for (int r = 0; r < grid->rows(); ++r) {
            const int w = FlexGrid::pixelsToTwips(fm.horizontalAdvance(grid->textMatrix(r, c))) + 90;
            widest = std::max(widest, w);
        }
        if (widest != 0)
            grid->setColWidth(c, widest);
    }
}

int FilterDigitKey(int keyAscii, QLineEdit *)
{
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == 8 || keyAscii == 13)
        return keyAscii;
    msg::show(QStringLiteral("只能输入数字"));
    return 0;
}

int FilterDecimalKey(int keyAscii, QLineEdit *box)
{
    if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == 8 || keyAscii == 13 || keyAscii == '-')
        return keyAscii;
    if (keyAscii == '.')
        return box && box->text().contains(u'.') ? 0 : keyAscii;
    return 0;
}

namespace {
class KeyFilter : public QObject
{
public:
    KeyFilter(QObject *parent, int (*filter)(int, QLineEdit *)) : QObject(parent), m_filter(filter) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        int code = 0;
        if (key->key() == Qt::Key_Backspace)
            code = 8;
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            code = 13;
        else if (!key->text().isEmpty() && key->text().at(0).isPrint())
            code = key->text().at(0).unicode();
        else
            return false;   // arrows, Delete, Tab and the like are not typed characters
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;   // shortcuts such as copy and paste
        return m_filter(code, qobject_cast<QLineEdit *>(watched)) == 0;
    }

private:
    int (*m_filter)(int, QLineEdit *);
};
} // namespace

void InstallDigitFilter(QLineEdit *box)
{
    box->installEventFilter(new KeyFilter(box, &FilterDigitKey));
}

void InstallDecimalFilter(QLineEdit *box)
{
    box->installEventFilter(new KeyFilter(box, &FilterDecimalKey));
}

void LogTransaction(const QString &operation, const QString &table, const QString &caption)
{
    QVariant when;
    try {
        when = db::scalar(QStringLiteral("SELECT ") + db::dialect::currentTimestamp());
    } catch (const db::Error &) {
    }
    QDateTime stamp;
    if (when.typeId() == QMetaType::QDateTime)
        stamp = when.toDateTime();
    else if (when.isValid())
        stamp = QDateTime::fromString(when.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!stamp.isValid())
        stamp = clock_::now();
    try {
        db::exec(QStringLiteral("INSERT INTO 事务记录 (代号, 日期, 操作, 表名, 窗体) VALUES (?, ?, ?, ?, ?)"),
                 {gUserId, stamp, operation, table, caption});
    } catch (const db::Error &) {
        // The audit row is a trace, not part of the change: its failure is not reported.
    }
}

bool LoadFileIntoField(QByteArray &field, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        msg::show(f.errorString(), msg::Icon::Information, msg::Buttons::Ok,
                  QStringLiteral("写图像数据出错!"));
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return true;
    field = bytes;
    return true;
}
