/*
 * Maps each stored text box of the vehicle-type, garage and space windows, by its control name, to
 * the table and column whose schema limit applies to it. Each list is built once, on its first
 * call, and returned by reference afterwards.
 */
#include "resources/text_limits.h"

namespace resources {

const textlimits::Boxes &VehicleTypeTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"Text1", u"车型", u"车型"},
    };
    return boxes;
}

const textlimits::Boxes &GarageTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"Text3", u"车库名", u"车库编号"},
        {u"Text1", u"车库名", u"车库名"},
        {u"Text5", u"车库名", u"车位编号字"},
        {u"Text2", u"车库名", u"说明"},
    };
    return boxes;
}

const textlimits::Boxes &SpaceTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"Text1(2)", u"车位说明表", u"车位名称"},
        {u"Combo2", u"车位说明表", u"车型"},
        {u"Text1(1)", u"车位说明表", u"位置说明"},
        {u"ImageCombo1", u"车位说明表", u"产权类别"},
        {u"Text6", u"车位说明表", u"产权人"},
        {u"Text5", u"车位说明表", u"车牌号"},
        {u"Text13", u"车位说明表", u"联系电话"},
        {u"Text3", u"车位产权类别", u"类别"},
    };
    return boxes;
}

} // namespace resources
