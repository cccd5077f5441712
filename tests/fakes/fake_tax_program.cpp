// A stand-in for the outside tax-control invoicing program, for tests under
// Xvfb: one frameless window at the top left corner of the screen with a
// log-in form and an invoice form (item list, item number, payer, price,
// quantity, amount, remark, print; original number and code, refund) and a
// field holding the number of the last invoice it printed. It writes every
// key and click, every log-in and every printed invoice to a log file.
//
// Environment:
//   VANTREL_FAKE_TAX_LOG       the log file (appended, UTF-8, one event a line)
//   VANTREL_FAKE_TAX_STATE     a file keeping the next invoice number between starts
//                              (default vantrel-fake-taxprog.state in the temporary folder)
//   VANTREL_FAKE_TAX_FIRST     the first invoice number (default 00000001)
//   VANTREL_FAKE_TAX_TITLE     the window title (default 税控发票开票系统)
//   VANTREL_FAKE_TAX_USER, VANTREL_FAKE_TAX_PASSWORD   the log-in it accepts
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextStream>
#include <QWidget>

namespace {

// An empty variable counts as unset.
QString env(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

void log(const QString &line)
{
    // The file is opened for each line and closed on return, so each event is flushed in order;
    // with VANTREL_FAKE_TAX_LOG unset or unopenable nothing is logged.
    QFile f(qEnvironmentVariable("VANTREL_FAKE_TAX_LOG"));
    if (f.fileName().isEmpty() || !f.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream(&f) << line << '\n';
}

QString nameOf(QObject *o)
{
    // Events on unnamed widgets are logged under the nearest named ancestor, or as "?" when there
    // is none.
    while (o && o->objectName().isEmpty())
        o = o->parent();
    return o ? o->objectName() : QStringLiteral("?");
}

// Records keys and clicks as they arrive at their widgets.
class Recorder : public QObject
{
public:
    // Installed on the application, the filter sees events at every object they are delivered to
    // and always lets them through.
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        // Logging only the delivery to the focus widget records each key once.
        if (e->type() == QEvent::KeyPress && obj == QApplication::focusWidget()) {
            auto *k = static_cast<QKeyEvent *>(e);
            QString what = k->text();
            // Example: Ctrl+A is logged as ^A, and Backspace, which has no printable text, as
            // {16777219}.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                what = QStringLiteral("{ENTER}");
            else if (k->key() == Qt::Key_Tab)
                what = QStringLiteral("{TAB}");
            else if (k->modifiers() & Qt::ControlModifier)
                what = QStringLiteral("^") + QKeySequence(k->key()).toString();
            else if (what.isEmpty() || !what.at(0).isPrint())
                what = QStringLiteral("{%1}").arg(k->key());
            // The password is recorded as stars: the log shows a key arrived.
            if (obj->objectName() == u"password")
                what = QStringLiteral("*");
            // Lines read like "key payer a"; since the star is applied after mapping, Enter and
            // Tab in the password field also appear as "*".
            log(QStringLiteral("key %1 %2").arg(nameOf(obj), what));
        } else if (e->type() == QEvent::MouseButtonPress && obj->isWidgetType() && e != m_last) {
            m_last = e;
            auto *m = static_cast<QMouseEvent *>(e);
            // Global positions equal window positions here because the frameless window sits at
            // 0,0.
            const QPoint p = m->globalPosition().toPoint();
            log(QStringLiteral("click %1 %2,%3").arg(nameOf(obj)).arg(p.x()).arg(p.y()));
        }
        return false;
    }

private:
    QEvent *m_last = nullptr;
};

// The label at x 10 on the edit's row is unnamed, so clicks on it are logged under the page's
// name.
QLineEdit *field(QWidget *parent, const QString &name, const QString &label, const QRect &r)
{
    auto *l = new QLabel(label, parent);
    l->setGeometry(10, r.y(), 100, r.height());
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    return e;
}

class FakeProgram : public QWidget
{
public:
    FakeProgram()
    {
        // Naming the window makes "main" the fallback name for its unnamed widgets, such as the
        // stack.
        setObjectName(QStringLiteral("main"));
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setWindowTitle(env("VANTREL_FAKE_TAX_TITLE", QStringLiteral("税控发票开票系统")));
        // A fixed position and size give every control below a fixed screen position.
        setGeometry(0, 0, 640, 420);
        // The login page is added first and so is shown first; the invoice page appears only after
        // a successful log-in.
        auto *stack = new QStackedWidget(this);
        stack->setGeometry(0, 0, 640, 420);

        auto *loginPage = new QWidget;
        loginPage->setObjectName(QStringLiteral("loginPage"));
        auto *user = field(loginPage, QStringLiteral("user"), QStringLiteral("用户名"), {120, 40, 200, 26});
        auto *password = field(loginPage, QStringLiteral("password"), QStringLiteral("密码"), {120, 80, 200, 26});
        password->setEchoMode(QLineEdit::Password);
        auto *loginButton = new QPushButton(QStringLiteral("登录"), loginPage);
        loginButton->setObjectName(QStringLiteral("login"));
        loginButton->setGeometry(120, 120, 100, 30);
        stack->addWidget(loginPage);

        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("invoicePage"));
        m_number = field(page, QStringLiteral("number"), QStringLiteral("发票号码"), {120, 10, 200, 26});
        m_number->setReadOnly(true);
        new QLabel(QStringLiteral("经营项目"), page);
        m_items = new QListWidget(page);
        m_items->setObjectName(QStringLiteral("items"));
        m_items->setGeometry(120, 50, 250, 104);
        m_items->setUniformItemSizes(true);
        // With no border or padding and 20-pixel rows, the five items sit at 20-pixel steps from
        // the list's top.
        m_items->setStyleSheet(QStringLiteral("QListWidget { border: 0; padding: 0; } QListWidget::item { height: 20px; padding: 0; margin: 0; }"));
        for (const QString &item : {QStringLiteral("101 停车服务"), QStringLiteral("102 车位月租"),
                                    QStringLiteral("103 临时停车"), QStringLiteral("104 停车卡工本费"),
                                    QStringLiteral("105 其他")})
            m_items->addItem(item);
        auto *itemNumber = new QLineEdit(page);
        itemNumber->setObjectName(QStringLiteral("itemNumber"));
        itemNumber->setGeometry(400, 50, 100, 26);
        m_payer = field(page, QStringLiteral("payer"), QStringLiteral("付款单位"), {120, 160, 300, 26});
        m_price = field(page, QStringLiteral("price"), QStringLiteral("单价/数量/金额"), {120, 195, 100, 26});
        m_quantity = new QLineEdit(page);
        m_quantity->setObjectName(QStringLiteral("quantity"));
        m_quantity->setGeometry(230, 195, 100, 26);
        m_amount = new QLineEdit(page);
        m_amount->setObjectName(QStringLiteral("amount"));
        m_amount->setGeometry(340, 195, 100, 26);
        m_remark = field(page, QStringLiteral("remark"), QStringLiteral("备注"), {120, 230, 400, 26});
        auto *print = new QPushButton(QStringLiteral("打印"), page);
        print->setObjectName(QStringLiteral("print"));
        print->setGeometry(120, 270, 100, 30);
        m_original = field(page, QStringLiteral("origNumber"), QStringLiteral("原发票号码/代码"), {120, 320, 150, 26});
        m_code = new QLineEdit(page);
        m_code->setObjectName(QStringLiteral("origCode"));
        m_code->setGeometry(280, 320, 150, 26);
        auto *refund = new QPushButton(QStringLiteral("红冲"), page);
        refund->setObjectName(QStringLiteral("refund"));
        refund->setGeometry(440, 320, 100, 30);
        stack->addWidget(page);

        // Credentials come from the environment on each attempt, with the defaults shown; success
        // shows the invoice page with the payer field focused, and failure clears only the
        // password.
        auto tryLogin = [=] {
            if (user->text() == env("VANTREL_FAKE_TAX_USER", QStringLiteral("op01"))
                && password->text() == env("VANTREL_FAKE_TAX_PASSWORD", QStringLiteral("123456"))) {
                log(QStringLiteral("login ok ") + user->text());
                stack->setCurrentWidget(page);
                m_payer->setFocus();
            } else {
                log(QStringLiteral("login failed ") + user->text());
                password->clear();
            }
        };
        connect(loginButton, &QPushButton::clicked, this, tryLogin);
        connect(password, &QLineEdit::returnPressed, this, tryLogin);
        // Selects the row that starts with the typed number and a space: "103" selects the third
        // row, while "10" matches none and keeps the selection; the field is cleared either way.
        connect(itemNumber, &QLineEdit::returnPressed, this, [=] {
            for (int i = 0; i < m_items->count(); ++i)
                if (m_items->item(i)->text().startsWith(itemNumber->text() + u' '))
                    m_items->setCurrentRow(i);
            itemNumber->clear();
        });
        // Printing takes a number and logs every field, with an empty item when no row is
        // selected, then clears the five inputs; the selected row and the shown number stay.
        connect(print, &QPushButton::clicked, this, [this] {
            const QString number = takeNumber();
            const QString item = m_items->currentItem() ? m_items->currentItem()->text() : QString();
            log(QStringLiteral("print number=%1 item=%2 payer=%3 price=%4 quantity=%5 amount=%6 remark=%7")
                    .arg(number, item, m_payer->text(), m_price->text(), m_quantity->text(), m_amount->text(),
                         m_remark->text()));
            for (QLineEdit *e : {m_payer, m_price, m_quantity, m_amount, m_remark})
                e->clear();
        });
        // Refunds draw from the same counter as printing.
        connect(refund, &QPushButton::clicked, this, [this] {
            const QString number = takeNumber();
            log(QStringLiteral("refund number=%1 original=%2 code=%3").arg(number, m_original->text(), m_code->text()));
            m_original->clear();
            m_code->clear();
        });
        user->setFocus();
    }

private:
    // The next number, shown in the number field once printed; kept in the
    // state file so that a new start goes on from there.
    QString takeNumber()
    {
        // The state file is read and rewritten on each call, so numbers continue across restarts
        // and across any runs sharing the default file.
        QFile state(env("VANTREL_FAKE_TAX_STATE", QDir::temp().filePath(QStringLiteral("vantrel-fake-taxprog.state"))));
        QString next = env("VANTREL_FAKE_TAX_FIRST", QStringLiteral("00000001"));
        if (state.open(QIODevice::ReadOnly)) {
            const QString kept = QString::fromUtf8(state.readAll()).trimmed();
            // A missing or empty state file falls back to VANTREL_FAKE_TAX_FIRST, default
            // 00000001.
            if (!kept.isEmpty())
                next = kept;
            state.close();
        }
        const QString number = next;
        // The following number keeps the width with leading zeros: 00000041 gives 00000042, while
        // 99 gives 100 since the width is only a minimum.
        const QString following = QStringLiteral("%1").arg(number.toLongLong() + 1, number.size(), 10, QChar(u'0'));
        if (state.open(QIODevice::WriteOnly | QIODevice::Truncate))
            state.write(following.toUtf8());
        // The issued number stays in the read-only field until the next one is taken.
        m_number->setText(number);
        return number;
    }

    QLineEdit *m_number, *m_payer, *m_price, *m_quantity, *m_amount, *m_remark, *m_original, *m_code;
    QListWidget *m_items;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Recorder recorder;
    // The filter is installed before the window exists, so it sees events of every widget.
    app.installEventFilter(&recorder);
    FakeProgram w;
    w.show();
    // "started" is logged after show() is called, before the event loop runs.
    log(QStringLiteral("started"));
    return app.exec();
}
