#pragma once
// Reading workbooks back with an independent reader (python3-openpyxl), and
// making workbooks with it, for the export tests.
#include <QJsonObject>
#include <QString>

namespace xlsx_reader {

// The workbook as openpyxl sees it:
// {"sheets": [names], "data": {sheet: {"cells": {"A1": {"v", "t", "fmt",
//  "size", "h", "vert", "border": [l, r, t, b]}}, "merged": ["A1:D1"],
//  "widths": {"A": [min, max, width]}, "heights": {"1": points},
//  "state": "visible"}}}.
// Empty on failure, with the reason in `error`.
QJsonObject read(const QString &path, QString *error = nullptr);
// SHA-256 of every part of the package: {"xl/worksheets/sheet1.xml": "..."}.
QJsonObject partHashes(const QString &path, QString *error = nullptr);
// Runs a python script with openpyxl imported and `path` as sys.argv[1].
bool run(const QString &script, const QString &path, QString *output, QString *error);

} // namespace xlsx_reader
