/*
 * Shows a db::Error in one of three message layouts; the number shown is the driver's native code
 * when it has one, otherwise the numeric error code.
 */
#include "registration/window_messages.h"

#include "common/message_box.h"

namespace registration {
namespace {
QString number(const db::Error &e)
{
    return e.nativeCode().isEmpty() ? QString::number(e.number()) : e.nativeCode();
}
} // namespace

void showErrorInParentheses(const db::Error &e)
{
    msg::show(QStringLiteral("出现错误 (") + number(e) + QStringLiteral(") ") + e.text(), msg::Icon::Information);
}

void showNumberedError(const db::Error &e)
{
    msg::show(number(e) + u' ' + e.text(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle());
}

void showDescription(const db::Error &e)
{
    msg::show(e.text());
}

} // namespace registration
