#pragma once
// Batch changes of the spaces of one garage from the edit panel of the space
// window: copying the vehicle type, the ownership category and the ownership
// data to a range of spaces, and one fee standard for the whole garage.
#include "common/money.h"
#include "common/money_input.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace ownership {

// What the edit panel shows when the copy runs.
struct CopySource
{
    QString vehicleType;   // 车型; Null when empty
    QString category;      // 产权类别
    bool selfUse = false;  // 自用
    QString owner;         // 产权人, trimmed; Null when empty
    QString zhId;          // the picked resident; Null when empty
    QDate ownedOn;         // 购买时间; Null when invalid
    QDate billedFrom;      // 计费日期 of the ownership record; Null when invalid
};

// One plan cell of the range: its index (from 0) and the number of its space.
struct CopyCell
{
    int cell = 0;
    QString number;
};

struct CopyRequest
{
    QString officeCode;
    QString garageCode;
    QList<CopyCell> cells;
    bool categoryOnly = false;      // "只复制产权类别": the vehicle type and the category only
    bool skipCategorised = false;   // "忽略已有类别": leave out spaces whose category is not Null
};

// The cells from space `first` to `last`: cell i stands for space i + 1; its
// number is the space shown there, or the cell's three-digit number.
QList<CopyCell> CopyRangeCells(int first, int last, const std::function<QString(int cell)> &spaceNumberOfCell);

// The message that stops a copy before anything is written, or empty:
// an end beyond the garage's capacity, a start that is no space number.
QString CopyRangeMessage(const QString &startText, const QString &endText, int capacity);
// The whole number a text starts with (0 when none; the largest or smallest
// int when it has too many digits).
int leadingWholeNumber(const QString &text);

// Thrown when another workstation added a space of the range after the copy
// read the garage; nothing of the copy is kept.
struct SpaceNumberTaken
{
    QString number;
};

// Thrown when the garage was deleted after the plan was drawn; nothing is
// copied.
struct GarageGone
{
};

// Copies in one transaction and returns the cells processed (to be painted
// in the category's colour). The garage, vehicle type and category rows the
// copied spaces name are locked first (on PostgreSQL), so that none is
// deleted or renamed under them. Spaces missing from the garage are created
// live (Sc 0). Without `categoryOnly` each space's current ownership record
// is overwritten with the copied owner, or one is created and linked.
// The charge item and the amount are not copied.
QList<int> CopyOwnershipToRange(const CopySource &source, const CopyRequest &request);

// The fee standard of a space as typed (spaces::feeStandardOf): 0 when
// empty, else the number that the text starts with, or refused.
money_input::Checked FeeStandardValue(const QString &text);
// Gives every live space of the garage the fee standard, in one statement
// inside a transaction; returns the number of spaces changed. A standard
// below 0 is refused (db::Error) and nothing is written.
int ApplyUniformFeeStandard(const QString &officeCode, const QString &garageCode, Money standard);

} // namespace ownership
