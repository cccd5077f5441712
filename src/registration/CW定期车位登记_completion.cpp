#include "CW定期车位登记.h"

// Modifying and cancelling a registration, the registration list and its
// export, the owner pickers and the grouped vehicles. The buttons are wired;
// these handlers do nothing yet.

void CW定期车位登记::修改处理() {}

void CW定期车位登记::注销处理() {}

void CW定期车位登记::输出一栏表() {}

void CW定期车位登记::分组车辆列表() {}

// "登记一栏表"
void CW定期车位登记::Command10_Click() {}

// "…": the customer picker for "本管理处客户", the address picker for "本小区业户".
void CW定期车位登记::Command2_Click() {}

// "分组车辆信息"
void CW定期车位登记::Command16_Click()
{
    分组车辆列表();
}
