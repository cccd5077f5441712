#include "common/helpers.h"
#include "common/database_file.h"

#include "common/db.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace {
// The MDI area of a main window: the program's main window keeps it below
// its banner, inside the central widget, not as the central widget itself.
QMdiArea *mdiAreaOf(QMainWindow *main)
{
    if (!main)
        return nullptr;
    if (auto *area = qobject_cast<QMdiArea *>(main->centralWidget()))
        return area;
    return main->findChild<QMdiArea *>();
}

// The MDI area of the program's main window, if one is open.
QMdiArea *mainMdiArea(QWidget *near)
{
    if (near && near->parentWidget())
        if (QMdiArea *area = mdiAreaOf(qobject_cast<QMainWindow *>(near->parentWidget()->window())))
            return area;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QMdiArea *area = mdiAreaOf(qobject_cast<QMainWindow *>(w)))
            return area;
    return nullptr;
}
} // namespace

void CenterInMdi(QWidget *window)
{
    if (!window)
        return;
    for (QWidget *w = window; w; w = w->parentWidget()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            // An MDI child: positions are in the client area's coordinates.
            if (QMdiArea *area = sub->mdiArea()) {
                const QSize client = area->viewport()->size();
                sub->move((client.width() - sub->width()) / 2, (client.height() - sub->height()) / 2);
            }
            return;
        }
    }
    // A window of its own (a dialog): the same place, on the screen.
    QMdiArea *area = mainMdiArea(window);
    if (!area || !window->isWindow())
        return;
    const QSize client = area->viewport()->size();
    const QSize outer = window->frameGeometry().size();
    const QPoint origin = area->viewport()->mapToGlobal(QPoint(0, 0));
    window->move(origin.x() + (client.width() - outer.width()) / 2,
                 origin.y() + (client.height() - outer.height()) / 2);
}

void MaximiseWhenActivated(QWidget *window)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!sub || sub->property("vt_maximiseWhenActivated").toBool())
        return;
    sub->setProperty("vt_maximiseWhenActivated", true);
    // The size it takes when the user restores it: most of the work area,
    // centred (a frame maximised at once has no size of its own yet).
    if (QMdiArea *area = sub->mdiArea(); area && !sub->isMaximized()) {
        const QSize room = area->viewport()->size();
        if (sub->width() < room.width() / 2 || sub->height() < room.height() / 2) {
            const QSize normal = room * 0.8;
            sub->setGeometry((room.width() - normal.width()) / 2, (room.height() - normal.height()) / 2,
                             normal.width(), normal.height());
        }
    }
    QTimer::singleShot(0, sub, [sub] { sub->showMaximized(); });
}

void AutoFitGridColumns(FlexGrid *grid, QWidget *window)
{
    if (!grid)
        return;
    const QFontMetricsF fm(window ? window->font() : grid->font());
    for (int c = 0; c < grid->cols(); ++c) {
        if (grid->fixedAlignment(c) == 9)
            continue;
        qreal widest = 0;
        for (int r = 0; r < grid->rows(); ++r) {
            const qreal w = fm.horizontalAdvance(grid->textMatrix(r, c)) * 15.0 + 90;
            widest = std::max(widest, w);
        }
        if (widest != 0)
            grid->setColWidth(c, qRound(widest));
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

// Text that arrives other than by a typed key (pasted, dropped, committed
// by an input method) is held to what the key filters allow: a validator
// refuses the whole change when it would let anything else into the box.
void InstallDigitFilter(QLineEdit *box)
{
    box->installEventFilter(new KeyFilter(box, &FilterDigitKey));
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    QObject::connect(box, &QLineEdit::inputRejected, box, [] { msg::show(QStringLiteral("只能输入数字")); });
}

void InstallDecimalFilter(QLineEdit *box)
{
    box->installEventFilter(new KeyFilter(box, &FilterDecimalKey));
    // Digits and "-" anywhere, at most one ".".
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]*\\.?[0-9-]*")), box));
}

void LogTransaction(const QString &operation, const QString &table, const QString &caption)
{
    // The audit row is a trace, not part of the caller's change: every step
    // that fails is skipped and nothing is reported.
    QDateTime stamp;
    try {
        // The server's clock, whatever time zone the session reads, as
        // this workstation reads the time.
        stamp = db::serverTime();
    } catch (...) {
    }
    if (!stamp.isValid())
        stamp = clock_::now();
    // Inside the caller's transaction a failed insert must not spoil it
    // (PostgreSQL refuses every later statement of a failed transaction).
    bool savepoint = false;
    try {
        if (db::inTransaction()) {
            db::exec(QStringLiteral("SAVEPOINT vt_audit"));
            savepoint = true;
        }
    } catch (...) {
    }
    try {
        db::exec(QStringLiteral("INSERT INTO 事务记录 (代号, 日期, 操作, 表名, 窗体) VALUES (?, ?, ?, ?, ?)"),
                 {gUserId, stamp, operation, table, caption});
        if (savepoint)
            db::exec(QStringLiteral("RELEASE SAVEPOINT vt_audit"));
    } catch (...) {
        if (savepoint) {
            try {
                db::exec(QStringLiteral("ROLLBACK TO SAVEPOINT vt_audit"));
            } catch (...) {
            }
        }
    }
}

bool LoadFileIntoField(QByteArray &field, const QString &path)
{
    // The title says what is wrong with the file.
    const QString title = QStringLiteral("文件无法读取");
    QFile f(path);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        msg::show(QStringLiteral("文件未找到：") + path, msg::Icon::Information, msg::Buttons::Ok,
                  QStringLiteral("文件不存在"));
        return false;
    }
    if (const QString refusal = db::databaseFileRefusal(path); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Warning, msg::Buttons::Ok, title);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        msg::show(QStringLiteral("无法读取文件：") + path + QStringLiteral("（") + f.errorString() + QStringLiteral("）"),
                  msg::Icon::Information, msg::Buttons::Ok, title);
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        msg::show(QStringLiteral("无法读取文件：") + path + QStringLiteral("（") + f.errorString() + QStringLiteral("）"),
                  msg::Icon::Information, msg::Buttons::Ok, title);
        return false;
    }
    if (bytes.isEmpty())
        return true;
    // The field gets exactly the file's bytes, also when it held something.
    field = bytes;
    return true;
}
