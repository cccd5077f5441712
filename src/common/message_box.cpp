#include "common/message_box.h"

#include "common/db.h"
#include "platform/file_locations.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>

namespace msg {
namespace {
Recorder *gRecorder = nullptr;
quint64 gWaits = 0;

// A box is about to be shown, or answered by a test.
void waited() { ++gWaits; }

bool hourglassUp()
{
    const QCursor *c = QApplication::overrideCursor();
    return c && (c->shape() == Qt::WaitCursor || c->shape() == Qt::BusyCursor);
}

Answer firstButton(Buttons b)
{
    switch (b) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Yes;
    case Buttons::RetryCancel:
        return Retry;
    default:
        return Ok;
    }
}
} // namespace

quint64 waits()
{
    // Counted from the first look on, which is as good as from the start:
    // only a change of the count is ever compared.
    static bool watching = false;
    if (!watching && qApp) {
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(qApp->thread())) {
            QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [] { waited(); });
            watching = true;
        }
    }
    return gWaits;
}

QString programTitle() { return QStringLiteral("Ostrand"); }
QString fileTitle() { return locations::programBaseName(); }

Recorder::Recorder() : m_previous(gRecorder) { gRecorder = this; }
Recorder::~Recorder() { gRecorder = m_previous; }

void Recorder::record(const Shown &s)
{
    m_shown.append(s);
    m_shown.last().inTransaction = db::inTransaction();
    if (m_whenShown)
        m_whenShown(s.text);
}

QStringList Recorder::texts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.text;
    return out;
}

namespace {
struct ButtonMap { QMessageBox::StandardButton button; Answer answer; };

QList<ButtonMap> buttonMap(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return {{QMessageBox::Ok, Ok}};
    case Buttons::OkCancel: return {{QMessageBox::Ok, Ok}, {QMessageBox::Cancel, Cancel}};
    case Buttons::YesNo: return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}};
    case Buttons::YesNoCancel: return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}};
    case Buttons::RetryCancel: return {{QMessageBox::Retry, Retry}, {QMessageBox::Cancel, Cancel}};
    }
    return {{QMessageBox::Ok, Ok}};
}

// A box is a child of the window it opens over, so that window's style
// sheet would style it too (the log-in window's white labels on the box's
// light background). The box sets the program's own colours for what it
// shows; its own style sheet wins over any inherited one.
void keepReadable(QDialog *box)
{
    const QPalette p = QApplication::palette();
    box->setStyleSheet(QStringLiteral(
        "QMessageBox, QInputDialog { background-color: %1; }"
        "QMessageBox QLabel, QInputDialog QLabel, QMessageBox QCheckBox { color: %2; background: transparent; }"
        "QMessageBox QPushButton, QInputDialog QPushButton { color: %3; }"
        "QInputDialog QLineEdit { color: %4; background-color: %5; }")
        .arg(p.color(QPalette::Window).name(), p.color(QPalette::WindowText).name(),
             p.color(QPalette::ButtonText).name(), p.color(QPalette::Text).name(),
             p.color(QPalette::Base).name()));
}
// A run of characters no line may break inside (a payment number of up to
// a hundred digits, an address) is wider than a box may grow: the box would
// cut it off at its edge, and the text after it. Such a run gets a place to
// break (a zero-width space, which shows nothing) every 16 characters, so
// that it wraps inside the box and reads whole. Chinese text and blanks
// break by themselves.
QString wrappable(const QString &text)
{
    constexpr int kRun = 16;
    QString out;
    out.reserve(text.size() + text.size() / kRun);
    int run = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c.isSpace()) {
            run = 0;
        } else if (++run > kRun) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}
} // namespace

std::unique_ptr<QMessageBox> buildBox(const QString &text, Icon icon, Buttons buttons, const QString &title,
                                      QWidget *parent)
{
    const QString caption = title.isEmpty() ? programTitle() : title;
    auto box = std::make_unique<QMessageBox>(parent ? parent : QApplication::activeWindow());
    keepReadable(box.get());
    box->setWindowTitle(caption);
    // Messages quote what was typed or stored: shown as text, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(wrappable(text));
    switch (icon) {
    case Icon::Information: box->setIcon(QMessageBox::Information); break;
    case Icon::Warning: box->setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box->setIcon(QMessageBox::Critical); break;
    case Icon::Question: box->setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    const QList<ButtonMap> map = buttonMap(buttons);
    QMessageBox::StandardButtons set;
    for (const ButtonMap &m : map)
        set |= m.button;
    box->setStandardButtons(set);
    // The buttons speak the program's language whatever the desktop's is.
    const struct { QMessageBox::StandardButton button; const char *text; } captions[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是(&Y)"},
        {QMessageBox::No, "否(&N)"}, {QMessageBox::Retry, "重试(&R)"}};
    for (const auto &c : captions)
        if (QAbstractButton *b = box->button(c.button))
            b->setText(QString::fromUtf8(c.text));
    box->setDefaultButton(map.first().button);
    return box;
}

Answer show(const QString &text, Icon icon, Buttons buttons, const QString &title, QWidget *parent)
{
    waited();
    const QString caption = title.isEmpty() ? programTitle() : title;
    if (gRecorder) {
        const Shown s{text, caption, icon, buttons, false, hourglassUp()};
        gRecorder->record(s);
        if (!gRecorder->m_answers.isEmpty())
            return gRecorder->m_answers.takeFirst();
        if (gRecorder->m_answerer)
            return gRecorder->m_answerer(s);
        return firstButton(buttons);
    }
    const std::unique_ptr<QMessageBox> box = buildBox(text, icon, buttons, title, parent);
    const QList<ButtonMap> map = buttonMap(buttons);
    const int pressed = box->exec();
    for (const ButtonMap &m : map)
        if (m.button == pressed)
            return m.answer;
    return buttons == Buttons::Ok ? Ok : (map.size() > 1 ? map.last().answer : Ok);
}

Answer askDefaultNo(const QString &text, Icon icon, const QString &title, QWidget *parent, Buttons buttons)
{
    waited();
    const bool okCancel = buttons == Buttons::OkCancel;
    if (gRecorder) {
        Shown s{text, title.isEmpty() ? programTitle() : title, icon, okCancel ? Buttons::OkCancel : Buttons::YesNo,
                false, hourglassUp()};
        s.defaultNo = true;
        gRecorder->record(s);
        if (!gRecorder->m_answers.isEmpty())
            return gRecorder->m_answers.takeFirst();
        if (gRecorder->m_answerer)
            return gRecorder->m_answerer(s);
        return okCancel ? Cancel : No;
    }
    const std::unique_ptr<QMessageBox> box =
        buildBox(text, icon, okCancel ? Buttons::OkCancel : Buttons::YesNo, title, parent);
    box->setDefaultButton(okCancel ? QMessageBox::Cancel : QMessageBox::No);
    const int pressed = box->exec();
    if (okCancel)
        return pressed == QMessageBox::Ok ? Ok : Cancel;
    return pressed == QMessageBox::Yes ? Yes : No;
}

Answer askOrCancel(const QString &text, const QString &yesText, const QString &noText, const QString &cancelText, Icon icon,
                   const QString &title, QWidget *parent)
{
    waited();
    if (gRecorder) {
        Shown s{text, title.isEmpty() ? programTitle() : title, icon, Buttons::YesNoCancel, false, hourglassUp()};
        s.defaultCancel = true;
        s.buttonTexts = {yesText, noText, cancelText};
        gRecorder->record(s);
        if (!gRecorder->m_answers.isEmpty())
            return gRecorder->m_answers.takeFirst();
        if (gRecorder->m_answerer)
            return gRecorder->m_answerer(s);
        return Cancel;
    }
    const std::unique_ptr<QMessageBox> box = buildBox(text, icon, Buttons::YesNoCancel, title, parent);
    box->button(QMessageBox::Yes)->setText(yesText);
    box->button(QMessageBox::No)->setText(noText);
    box->button(QMessageBox::Cancel)->setText(cancelText);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    switch (box->exec()) {
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    default: return Cancel;
    }
}

std::optional<QString> input(const QString &prompt, const QString &title, const QString &initial,
                             QWidget *parent)
{
    waited();
    const QString caption = title.isEmpty() ? programTitle() : title;
    if (gRecorder) {
        const Shown s{prompt, caption, Icon::None, Buttons::OkCancel, true, hourglassUp()};
        gRecorder->record(s);
        if (!gRecorder->m_inputs.isEmpty())
            return gRecorder->m_inputs.takeFirst();
        if (gRecorder->m_inputAnswerer)
            return gRecorder->m_inputAnswerer(s);
        return std::nullopt;
    }
    QInputDialog dialog(parent ? parent : QApplication::activeWindow());
    keepReadable(&dialog);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace msg
