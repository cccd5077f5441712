#include "common/message_box.h"

#include "platform/file_locations.h"

#include <QApplication>
#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>

namespace msg {
namespace {
Recorder *gRecorder = nullptr;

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

QString programTitle() { return QStringLiteral("Ostrand"); }
QString fileTitle() { return locations::programBaseName(); }

Recorder::Recorder() : m_previous(gRecorder) { gRecorder = this; }
Recorder::~Recorder() { gRecorder = m_previous; }

QStringList Recorder::texts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.text;
    return out;
}

Answer show(const QString &text, Icon icon, Buttons buttons, const QString &title, QWidget *parent)
{
    const QString caption = title.isEmpty() ? programTitle() : title;
    if (gRecorder) {
        gRecorder->m_shown.append({text, caption, icon, buttons, false});
        if (!gRecorder->m_answers.isEmpty())
            return gRecorder->m_answers.takeFirst();
        return firstButton(buttons);
    }
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    struct Map { QMessageBox::StandardButton button; Answer answer; };
    QList<Map> map;
    switch (buttons) {
    case Buttons::Ok: map = {{QMessageBox::Ok, Ok}}; break;
    case Buttons::OkCancel: map = {{QMessageBox::Ok, Ok}, {QMessageBox::Cancel, Cancel}}; break;
    case Buttons::YesNo: map = {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}}; break;
    case Buttons::YesNoCancel:
        map = {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}};
        break;
    case Buttons::RetryCancel: map = {{QMessageBox::Retry, Retry}, {QMessageBox::Cancel, Cancel}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const Map &m : map)
        set |= m.button;
    box.setStandardButtons(set);
    // The buttons speak the program's language whatever the desktop's is.
    const struct { QMessageBox::StandardButton button; const char *text; } captions[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是(&Y)"},
        {QMessageBox::No, "否(&N)"}, {QMessageBox::Retry, "重试(&R)"}};
    for (const auto &c : captions)
        if (QAbstractButton *b = box.button(c.button))
            b->setText(QString::fromUtf8(c.text));
    box.setDefaultButton(map.first().button);
    const int pressed = box.exec();
    for (const Map &m : map)
        if (m.button == pressed)
            return m.answer;
    return buttons == Buttons::Ok ? Ok : (map.size() > 1 ? map.last().answer : Ok);
}

std::optional<QString> input(const QString &prompt, const QString &title, const QString &initial,
                             QWidget *parent)
{
    const QString caption = title.isEmpty() ? programTitle() : title;
    if (gRecorder) {
        gRecorder->m_shown.append({prompt, caption, Icon::None, Buttons::OkCancel, true});
        if (!gRecorder->m_inputs.isEmpty())
            return gRecorder->m_inputs.takeFirst();
        return std::nullopt;
    }
    QInputDialog dialog(parent ? parent : QApplication::activeWindow());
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
