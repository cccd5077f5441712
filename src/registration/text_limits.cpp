/*
 * Builds, once on the first call, the list of the window's stored text boxes: each names its
 * control, the table and column it is written to, and for some a fourth text.
 */
#include "registration/text_limits.h"

namespace registration {

const textlimits::Boxes &RegistrationTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"Text1(0)", u"车位申请登记表", u"停车证编号"},
        {u"Text1(1)", u"车位申请登记表", u"牌照号", u"车牌号"},
        {u"Text1(2)", u"车位申请登记表", u"车主姓名", u"车主姓名（单位）"},
        {u"Text1(9)", u"车位申请登记表", u"联系人"},
        {u"Text1(3)", u"车位申请登记表", u"联系电话"},
        {u"Text1(4)", u"车位申请登记表", u"身份证", u"身份证号"},
        {u"Text1(5)", u"车位申请登记表", u"地址"},
        {u"Text1(7)", u"车位申请登记表", u"备注"},
        {u"Text6", u"车辆分组信息", u"牌照", u"车牌号"},
    };
    return boxes;
}

} // namespace registration
