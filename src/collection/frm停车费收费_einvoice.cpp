#include "collection/frm停车费收费.h"

// The e-invoice way of the confirmation and the white list offered after a
// collection.

#include "common/message_box.h"

#include <QFrame>

bool frm停车费收费::电子发票处理()
{
    msg::show(QStringLiteral("电子发票服务没有设置，请改用纸质发票开具"), msg::Icon::Information);
    return false;
}

void frm停车费收费::白名单处理()
{
    if (m_state.barrier.port().isEmpty())
        return;
    fillWhiteList();
    Picture3->show();
    Picture3->raise();
}
