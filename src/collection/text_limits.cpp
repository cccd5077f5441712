/*
 * Supplies the stored text boxes of two collection windows and the cell-editor limit of the
 * invoicing items grid, that limit read from the schema's column lengths.
 */
#include "collection/text_limits.h"

#include "common/db_text.h"

namespace collection {

const textlimits::Boxes &FeeCollectionTextBoxes()
{
    // Built once on the first call and handed out by reference after that; each entry names the
    // box, then the table and column it is written to, and some entries carry a fourth text.
    static const textlimits::Boxes boxes = {
        {u"Text5(0)", u"票据", u"付款人"},
        {u"Text5(1)", u"票据", u"税号"},
        {u"Text5(2)", u"票据", u"地址"},
        {u"Text5(3)", u"票据", u"账号"},
        {u"Text5(4)", u"票据", u"备注"},
    };
    return boxes;
}

const textlimits::Boxes &BarrierSettingsTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"Text1(0)", u"车库接口设置", u"服务器"},
        {u"Text1(1)", u"车库接口设置", u"数据库"},
        {u"Text1(2)", u"车库接口设置", u"用户名"},
        {u"Text1(3)", u"车库接口设置", u"口令"},
        {u"Text2(0)", u"停车场系统名称", u"名称", u"停车系统名称"},
        {u"Text2(1)", u"停车场系统名称", u"说明", u"端口号"},
        {u"Text2(2)", u"停车场系统名称", u"接口", u"接口系统"},
    };
    return boxes;
}

int InvoicingItemsCellLimit(int column)
{
    int limit = 0;
    if (column == 4)
        limit = dbtext::columnLength(QStringLiteral("税控盘收费项目设置"), QStringLiteral("SKDH"));
    else if (column == 5)
        limit = dbtext::columnLength(QStringLiteral("税控盘收费项目设置"), QStringLiteral("SKXM"));
    // Column 4 takes the length of SKDH and column 5 that of SKXM; any other column, or a length
    // read as 0 or less, falls back to 32767.
    return limit > 0 ? limit : 32767;
}

} // namespace collection
