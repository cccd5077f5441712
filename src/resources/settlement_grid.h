#pragma once
// The layout of a receivable grid under settlement: "序", "项目", "年月",
// "金额" ("#0.00"), "收款日期" (empty while unpaid), "处理" ("Ok" for a row
// settled earlier, else the row's action word), optional further columns,
// and the key ZJ_ID in a last, hidden column.
#include "resources/settlement_action.h"

class FlexGrid;

namespace settlement {

enum SettlementGridColumn { kColNumber = 0, kColItem, kColMonth, kColAmount, kColCollected, kColAction };

// Headers, alignments and widths; `extraColumns` columns stand between
// "处理" and the key column. Leaves the header row only.
void SetupSettlementGrid(FlexGrid *grid, int extraColumns = 0);
int keyColumn(const FlexGrid *grid);

// Replaces the grid's rows with `rows`, numbered from 1.
void FillSettlementGrid(FlexGrid *grid, const QList<SettlementRow> &rows);
// Writes each row's action word into "处理" (rows in grid order).
void ShowSettlementActions(FlexGrid *grid, const QList<SettlementRow> &rows);

// The collection date as the grid shows it.
QString collectedText(const QDate &date);

} // namespace settlement
