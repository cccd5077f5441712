#include "discounts/text_limits.h"

namespace discounts {

const textlimits::Boxes &RequestTextBoxes()
{
    // The registration's boxes are filled from the chosen registration and
    // written with the request; only 事由 takes typing.
    static const textlimits::Boxes boxes = {
        {u"Text4(0)", u"停车费优惠签报记录", u"车库"},
        {u"Text4(1)", u"停车费优惠签报记录", u"车位"},
        {u"Text4(2)", u"停车费优惠签报记录", u"车牌号"},
        {u"Text4(3)", u"停车费优惠签报记录", u"登记人"},
        {u"Text4(4)", u"停车费优惠签报记录", u"地址", u"地址（单位）"},
        {u"Text1", u"停车费优惠签报记录", u"事由"},
    };
    return boxes;
}

const textlimits::Boxes &ApprovalTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"Text2", u"停车费优惠签报审批单", u"审批意见"},
    };
    return boxes;
}

const textlimits::Boxes &ApprovalPathTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"Text2(0)", u"停车费优惠签报审批路径设置", u"编号", u"审批路径编号"},
        {u"Text2(1)", u"停车费优惠签报审批路径设置", u"名称", u"审批路径名称"},
    };
    return boxes;
}

} // namespace discounts
