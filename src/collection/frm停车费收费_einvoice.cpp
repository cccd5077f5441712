#include "collection/frm停车费收费.h"

// The e-invoice way of the confirmation and the white list offered after a
// collection; both live with the online steps in frm停车费收费_online.cpp.

bool frm停车费收费::电子发票处理()
{
    return RunEInvoice();
}

void frm停车费收费::白名单处理()
{
    OfferWhiteList();
}
