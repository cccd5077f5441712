/*
 * Both reporters show the error's number and text with an information icon. Only the titled one
 * passes Ok buttons and the program file's title.
 */
#include "resources/window_errors.h"

#include "common/message_box.h"

void ShowTrappedError(const db::Error &e)
{
    msg::show(QStringLiteral("出现错误(%1) %2").arg(e.number()).arg(e.text()), msg::Icon::Information);
}

void ShowTrappedErrorTitled(const db::Error &e)
{
    msg::show(QStringLiteral("%1 %2").arg(e.number()).arg(e.text()), msg::Icon::Information, msg::Buttons::Ok,
              msg::fileTitle());
}
