/*
 * Runs small Python scripts in a separate interpreter to inspect a workbook file and hands back
 * what they print as JSON. read and partHashes each pass a fixed script to runJson, which calls
 * run and then parses standard output. run starts the process with the script as -c and the file
 * path as its only argument. Failures come back as an empty object or false, with the reason
 * written into the optional error string.
 */
#include "xlsx_reader.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace xlsx_reader {
namespace {

// The system's python, which has the Debian openpyxl (a python of a
// developer's own on PATH may not).
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                               : QStringLiteral("python3");
}

// Skips merged-cell placeholders and cells with neither a value nor a style. default=str turns
// values JSON cannot hold, such as dates, into strings; ensure_ascii=False keeps non-ASCII text
// unescaped.
const char *kDump = R"PY(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "data": {}}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if type(c).__name__ == "MergedCell":
                continue
            if c.value is None and not c.has_style:
                continue
            b = c.border
            cells[c.coordinate] = {
                "v": c.value, "t": type(c.value).__name__, "fmt": c.number_format,
                "size": c.font.sz if c.font else None,
                "h": c.alignment.horizontal, "vert": c.alignment.vertical,
                "border": [b.left.style, b.right.style, b.top.style, b.bottom.style]}
    widths = {k: [d.min, d.max, d.width] for k, d in ws.column_dimensions.items() if d.customWidth}
    out["data"][ws.title] = {"cells": cells, "merged": sorted(str(r) for r in ws.merged_cells.ranges),
                             "widths": widths, "state": ws.sheet_state,
                             "heights": {str(k): d.height for k, d in ws.row_dimensions.items() if d.height}}
print(json.dumps(out, default=str, ensure_ascii=False))
)PY";

// Hashes the raw bytes of each member of the zip package, so identical parts give identical
// digests.
const char *kHashes = R"PY(
import sys, json, zipfile, hashlib
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({n: hashlib.sha256(z.read(n)).hexdigest() for n in z.namelist()}))
)PY";

// An empty object comes back both when the process fails and when its output is not a JSON object;
// only the second case appends the raw output to the error.
QJsonObject runJson(const char *script, const QString &path, QString *error)
{
    QString out;
    if (!run(QString::fromUtf8(script), path, &out, error))
        return {};
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &e);
    if (!doc.isObject() && error)
        *error = QStringLiteral("not JSON: ") + e.errorString() + u'\n' + out;
    return doc.object();
}

} // namespace

bool run(const QString &script, const QString &path, QString *output, QString *error)
{
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), script, path});
    // Waits at most 60 seconds. A timeout, a crash or a nonzero exit code all count as failure,
    // and the error then carries the process error text plus its standard error.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("python3 failed: ") + p.errorString() + u'\n'
                     + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

QJsonObject read(const QString &path, QString *error) { return runJson(kDump, path, error); }
QJsonObject partHashes(const QString &path, QString *error) { return runJson(kHashes, path, error); }

} // namespace xlsx_reader
