/*
 * Reads and writes .xlsx packages through libzip and QXmlStreamReader, keeping every part it reads
 * as bytes in Workbook::Data::parts, keyed by part name. open reads the package and workbook
 * relationships, the workbook part, the styles, the shared strings and each sheet part. A sheet is
 * parsed into a Worksheet (rows of cells with values, formula XML and styles, plus columns and
 * merges) only when sheet() first asks for it. save collects the styles that changed sheets use,
 * appends them to the styles part, patches the workbook's sheet list, and rebuilds the
 * cell-bearing elements of each changed sheet while copying its other elements. It writes only
 * changed parts into an existing file, or every part into a new one; the written bytes then become
 * the base of the next save.
 */
#include "common/workbook.h"

#include "common/database_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace xlsx {
namespace {

const QString kMainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kPkgRelNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kWorksheetType = kRelNs + QStringLiteral("/worksheet");
const QString kWorksheetContentType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
const QString kXmlHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");

// Control characters below 0x20 other than tab, newline and carriage return are dropped, since XML
// 1.0 cannot hold them. The characters &, <, > and " become entities, but the apostrophe is kept,
// which fits the double-quoted attributes built in this file.
QString esc(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;   // not allowed in XML
        switch (u) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// Works as bijective base 26: one is subtracted before each division, so there is no zero digit.
// For 28, r = 27 % 26 = 1 gives "B", then col = 1 gives "A", making "AB". For 26, the result is
// just "Z". A column of 0 or less gives an empty text.
QString columnLetters(int col)
{
    QString s;
    while (col > 0) {
        const int r = (col - 1) % 26;
        s.prepend(QChar(u'A' + r));
        col = (col - 1) / 26;
    }
    return s;
}

// For example, row 12 and column 2 give "B12".
QString cellRef(int row, int col) { return columnLetters(col) + QString::number(row); }

// "B12" → (12, 2); false when it is no cell reference.
bool parseRef(const QString &ref, int *row, int *col)
{
    // Leading ASCII letters are read case-insensitively as base 26 with A = 1, and the rest must
    // be a positive integer. "ab3" gives column 1·26 + 2 = 28 and row 3. "12" (no letters), "B"
    // (no digits) and "$B$12" ('$' stops the letters with c = 0) are refused. Row and column are
    // written only on success.
    int c = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1);
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || c == 0 || r <= 0)
        return false;
    *row = r;
    *col = c;
    return true;
}

QString numberText(double d)
{
    // Gives the shortest text that reads back as the same double: 0.1 gives "0.1", not the long
    // binary expansion, and 15 gives "15".
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// A text as a spreadsheet reads typed numbers: optional sign, digits with
// optional thousands separators, an optional decimal part.
std::optional<double> readNumber(const QString &input)
{
    static const QRegularExpression re(
        QStringLiteral("^[+-]?(\\d{1,3}(,\\d{3})+|\\d+)?(\\.\\d*)?([eE][+-]?\\d+)?$"));
    const QString text = input.trimmed();
    if (text.isEmpty() || text == u"-" || text == u"+" || text == u".")
        return std::nullopt;
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(3).isEmpty()))
        return std::nullopt;
    bool ok = false;
    const double d = QString(text).remove(u',').toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// A package part name relative to the folder of `base` ("xl/workbook.xml").
QString resolvePart(const QString &base, const QString &target)
{
    // A target that starts with '/' is absolute within the package. Any other target is relative
    // to the base's folder, where ".." drops a folder and "." or empty steps are ignored. With
    // base "xl/workbook.xml", "worksheets/sheet2.xml" gives "xl/worksheets/sheet2.xml" and
    // "../docProps/x.xml" gives "docProps/x.xml". An empty base (the package's own relationships)
    // resolves against the package root.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/');
    parts.removeLast();
    for (const QString &p : target.split(u'/')) {
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != u"." && !p.isEmpty()) {
            parts << p;
        }
    }
    return parts.join(u'/');
}

// The prefix ("x:" or "") of the element that starts at `offset` in `xml`.
QString prefixAt(const QString &xml, qsizetype offset)
{
    // "<x:worksheet …" gives "x:", and "<worksheet" gives "". Elements built later carry this
    // prefix, so they use the same qualified form as the root they go into.
    static const QRegularExpression re(QStringLiteral("^<([A-Za-z_][\\w.-]*:)?"));
    const auto m = re.match(QStringView(xml).mid(offset));
    return m.captured(1);
}

// The start of the token that ends at `end` (its "<").
qsizetype tagStart(const QString &xml, qsizetype end)
{
    // After a start element, QXmlStreamReader's offset stands just after its '>' or "/>". XML
    // forbids '<' inside attribute values, so the last '<' before that offset is the tag's own.
    return xml.lastIndexOf(u'<', end - 1);
}

QString setCountAttribute(const QString &startTag, int count)
{
    // Replaces an existing count attribute, or inserts one before the closing ">" or "/>".
    // "<fonts>" with 3 gives <fonts count="3">. The \b keeps a longer name that merely ends in
    // "count" from being matched.
    static const QRegularExpression re(QStringLiteral("\\bcount\\s*=\\s*\"[^\"]*\""));
    QString tag = startTag;
    if (re.match(tag).hasMatch())
        return tag.replace(re, QStringLiteral("count=\"%1\"").arg(count));
    const qsizetype close = tag.endsWith(QLatin1String("/>")) ? tag.size() - 2 : tag.size() - 1;
    tag.insert(close, QStringLiteral(" count=\"%1\"").arg(count));
    return tag;
}

// Values not named in this switch give null, and extendStyles then writes no horizontal attribute
// for them.
const char *hName(HAlign h)
{
    switch (h) {
    case HAlign::General: return "general";
    case HAlign::Left: return "left";
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    case HAlign::Distributed: return "distributed";
    default: return nullptr;
    }
}

// As with hName, a null result means no vertical attribute is written.
const char *vName(VAlign v)
{
    switch (v) {
    case VAlign::Top: return "top";
    case VAlign::Center: return "center";
    case VAlign::Bottom: return "bottom";
    case VAlign::Distributed: return "distributed";
    default: return nullptr;
    }
}

// Maps format codes to the spreadsheet format's built-in number format ids, which need no numFmt
// entry in the styles part. Both an empty code and "General" give 0. A result of -1 means the code
// must be added as a custom format.
int builtinFormatId(const QString &code)
{
    static const QHash<QString, int> ids = {
        {QString(), 0}, {QStringLiteral("General"), 0}, {QStringLiteral("0"), 1},
        {QStringLiteral("0.00"), 2}, {QStringLiteral("#,##0"), 3}, {QStringLiteral("#,##0.00"), 4},
        {QStringLiteral("0%"), 9}, {QStringLiteral("0.00%"), 10}, {QStringLiteral("@"), 49}};
    return ids.value(code, -1);
}

// The column width a spreadsheet stores for a width of `characters` of a
// normal font whose digits are 7 pixels wide, with its 5 pixels of padding.
double storedWidth(double characters)
{
    // For example, 10 characters gives (70 + 5) / 7 = 10.714…, times 256 is 2742.86, truncated to
    // 2742, divided by 256 is 10.7109375. Zero or less gives 0, which sheetXml writes as no width
    // attribute.
    if (characters <= 0)
        return 0;
    return std::trunc((characters * 7 + 5) / 7 * 256) / 256;
}

QString newWorkbookXml(const QString &firstSheet)
{
    // The one sheet gets sheetId 1 and relationship rId1, which must match the relationship that
    // create() writes for worksheets/sheet1.xml.
    return kXmlHead + QStringLiteral(
        "<workbook xmlns=\"%1\" xmlns:r=\"%2\"><bookViews><workbookView/></bookViews>"
        "<sheets><sheet name=\"%3\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        .arg(kMainNs, kRelNs, firstSheet.toHtmlEscaped());
}

QString newStylesXml()
{
    // Gives the smallest styles part that extendStyles can extend: one font, two fills, one
    // border, one style format and one cell format, each with a count that matches. Fonts and cell
    // formats added later take the indexes that follow these.
    return kXmlHead + QStringLiteral(
        "<styleSheet xmlns=\"%1\">"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"宋体\"/><family val=\"2\"/><charset val=\"134\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        "</styleSheet>").arg(kMainNs);
}

QString emptySheetXml()
{
    // Used for the first sheet of a new workbook, and as the skeleton that sheetXml fills for a
    // sheet with no file text.
    return kXmlHead + QStringLiteral("<worksheet xmlns=\"%1\" xmlns:r=\"%2\"><sheetData/></worksheet>").arg(kMainNs, kRelNs);
}

// The reason of a file error in the program's language (the library's own
// texts are English).
QString zipErrorText(int zipCode, int systemCode)
{
    // An errno carried by the error takes precedence, and the libzip code is used only when the
    // system code is 0.
    switch (systemCode) {
    case 0: break;
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM: return QStringLiteral("没有写入权限");
    case ENOSPC: return QStringLiteral("磁盘空间不足");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR: return QStringLiteral("这是一个文件夹，不是文件");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    default: return QStringLiteral("系统错误 %1").arg(systemCode);
    }
    switch (zipCode) {
    case ZIP_ER_NOENT: return QStringLiteral("文件不存在");
    case ZIP_ER_EXISTS: return QStringLiteral("文件已经存在");
    case ZIP_ER_OPEN: return QStringLiteral("文件无法打开");
    case ZIP_ER_TMPOPEN: return QStringLiteral("无法建立临时文件");
    case ZIP_ER_RENAME: return QStringLiteral("临时文件无法改名");
    case ZIP_ER_WRITE: return QStringLiteral("写入失败");
    case ZIP_ER_READ: return QStringLiteral("读取失败");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    case ZIP_ER_RDONLY: return QStringLiteral("文件是只读的");
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS: return QStringLiteral("文件不是完整的 Excel 工作簿(.xlsx)");
    default: return QStringLiteral("压缩文件错误 %1").arg(zipCode);
    }
}

int systemCodeOf(const zip_error_t *e)
{
    // Only errors of system type carry an errno; any other error gives 0, so the libzip code names
    // the reason.
    return zip_error_system_type(e) == ZIP_ET_SYS ? zip_error_code_system(e) : 0;
}

QString zipErrorText(int code)
{
    // zip_open reports failure as a bare code, so the code is wrapped in a zip_error_t to read its
    // system part. The wrapper is released before the text is returned.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = zipErrorText(zip_error_code_zip(&e), systemCodeOf(&e));
    zip_error_fini(&e);
    return text;
}

QString zipErrorText(zip_t *za)
{
    // The error object belongs to the archive, so save reads its text before zip_discard frees the
    // archive.
    zip_error_t *e = zip_get_error(za);
    return zipErrorText(zip_error_code_zip(e), systemCodeOf(e));
}

// A top-level child element of a document: its name and where it lies.
struct Child
{
    // The span runs from the '<' of the start tag to just after the element's end tag; these are
    // offsets into the text that was outlined.
    QString name;
    qsizetype start = 0;
    qsizetype end = 0;
};

// The children of the document element, and the document element's own
// start tag span and the start of its end tag.
struct Outline
{
    // rootTagEnd is just after the root's start tag. rootEndStart is the '<' of the root's end
    // tag, and for a self-closing root it is the root tag's own '<'.
    qsizetype rootTagStart = 0, rootTagEnd = 0, rootEndStart = 0;
    QString prefix;
    QList<Child> children;
    bool ok = false;
};

// Walks the document while counting depth. Each depth-2 element is skipped whole with
// skipCurrentElement, so its span covers everything inside it. The offsets are used as indexes
// into the same QString, which lets callers splice whole top-level elements without re-serializing
// them.
Outline outline(const QString &xml)
{
    Outline o;
    QXmlStreamReader r(xml);
    qsizetype before = 0;
    int depth = 0;
    while (!r.atEnd()) {
        before = r.characterOffset();
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 1) {
                o.rootTagStart = tagStart(xml, r.characterOffset());
                // For an empty root the reader stands after "/>".
                o.rootTagEnd = r.characterOffset();
                o.prefix = prefixAt(xml, o.rootTagStart);
            } else if (depth == 2) {
                Child c;
                c.name = r.name().toString();
                c.start = tagStart(xml, r.characterOffset());
                r.skipCurrentElement();
                c.end = r.characterOffset();
                // skipCurrentElement has consumed this child's end element, so the reader will not
                // report it and the depth must be lowered here.
                --depth;
                o.children << c;
            }
        } else if (r.isEndElement()) {
            if (depth == 1)
                o.rootEndStart = xml.lastIndexOf(u'<', r.characterOffset() - 1);
            --depth;
        }
    }
    Q_UNUSED(before);
    // ok stays false when parsing fails or no root start tag was seen, because rootTagEnd then
    // stays 0.
    o.ok = !r.hasError() && o.rootTagEnd > o.rootTagStart;
    return o;
}

} // namespace

// ---------------------------------------------------------------- Worksheet

Cell &Worksheet::cellAt(int row, int col)
{
    // Creates the row and the cell on demand. A new cell in a row that carries a row style takes
    // that style, so a setRowFontSize(3, 14) followed by setText(3, 5, …) gives cell (3, 5) font
    // size 14. Every call marks the sheet changed, even one made only to read the cell.
    RowInfo &r = m_rows[row];
    auto it = r.cells.find(col);
    if (it == r.cells.end()) {
        it = r.cells.emplace(col, Cell{}).first;
        if (r.styled) {
            it->second.style = r.style;
            it->second.styled = true;
        }
    }
    m_changed = true;
    return it->second;
}

// Creates nothing, so reading through value() or numberFormat() never adds rows or cells.
const Cell *Worksheet::findCell(int row, int col) const
{
    const auto r = m_rows.find(row);
    if (r == m_rows.end())
        return nullptr;
    const auto c = r->second.cells.find(col);
    return c == r->second.cells.end() ? nullptr : &c->second;
}

// Counts only rows that hold cells; a row with only a height, style or file attributes does not
// raise the result. An empty sheet gives 0.
int Worksheet::usedRows() const
{
    int last = 0;
    for (const auto &[row, info] : m_rows)
        if (!info.cells.empty())
            last = row;
    return last;
}

// Each row's cells are kept in column order, so rbegin gives that row's highest column, and the
// result is the largest of these.
int Worksheet::usedColumns() const
{
    int last = 0;
    for (const auto &[row, info] : m_rows)
        if (!info.cells.empty())
            last = std::max(last, info.cells.rbegin()->first);
    return last;
}

// m_cleared makes the next save also leave out conditional formatting, data validations,
// hyperlinks, autofilter and sort state. Column widths and the sheet's other elements stay.
// m_fileFormulas is kept, so any formula the file had now counts as lost, and save drops the
// calculation chain.
void Worksheet::clear()
{
    m_rows.clear();
    m_merges.clear();
    m_cleared = true;
    m_changed = true;
}

void Worksheet::setText(int row, int col, const QString &text)
{
    Cell &c = cellAt(row, col);
    c.formulaXml.clear();
    // Empty text stores an invalid value, which is written as a cell with no value that keeps its
    // style.
    c.value = text.isEmpty() ? QVariant() : QVariant(text);
}

void Worksheet::setNumber(int row, int col, double number)
{
    Cell &c = cellAt(row, col);
    c.formulaXml.clear();
    c.value = number;
}

// Input that reads as a number is stored as a number unless the cell's own format is "@".
// "1,234.50" becomes 1234.5 in a General cell, but stays text in a "@" cell.
void Worksheet::setValue(int row, int col, const QString &text)
{
    if (numberFormat(row, col) != u"@") {
        if (const auto n = readNumber(text)) {
            setNumber(row, col, *n);
            return;
        }
    }
    setText(row, col, text);
}

QVariant Worksheet::value(int row, int col) const
{
    const Cell *c = findCell(row, col);
    return c ? c->value : QVariant();
}

// On save, a code that is not built in is added to the styles part as a custom numFmt.
void Worksheet::setNumberFormat(int row, int col, const QString &format)
{
    Cell &c = cellAt(row, col);
    c.style.numberFormat = format;
    c.styled = true;
}

QString Worksheet::numberFormat(int row, int col) const
{
    const Cell *c = findCell(row, col);
    return c && c->styled ? c->style.numberFormat : QString();
}

// The width is stored in file units through storedWidth, and customWidth marks it as set. Zero
// characters gives width 0, which sheetXml leaves out.
void Worksheet::setColumnWidth(int col, double characters)
{
    ColumnInfo &c = m_columns[col];
    c.width = storedWidth(characters);
    c.customWidth = true;
    m_changed = true;
}

// Corners are put in order first, and an area starting below row or column 1 is refused. A single
// cell succeeds without being recorded. Any overlap with an existing merge is refused with a
// message naming both areas.
bool Worksheet::merge(int row1, int col1, int row2, int col2, QString *error)
{
    if (row1 > row2)
        std::swap(row1, row2);
    if (col1 > col2)
        std::swap(col1, col2);
    if (row1 < 1 || col1 < 1) {
        if (error)
            *error = QStringLiteral("合并的单元格区域无效");
        return false;
    }
    if (row1 == row2 && col1 == col2)
        return true;
    for (const Area &a : m_merges) {
        // The two areas overlap when their row ranges and column ranges both intersect. With A1:B2
        // merged, B2:C3 (rows 2–3, columns 2–3) overlaps and is refused, while C1:D2 fails the
        // column test (3 ≤ 2) and is accepted.
        if (row1 <= a.row2 && a.row1 <= row2 && col1 <= a.col2 && a.col1 <= col2) {
            if (error)
                *error = QStringLiteral("单元格区域%1:%2与已合并的区域%3:%4重叠")
                             .arg(cellRef(row1, col1), cellRef(row2, col2), cellRef(a.row1, a.col1),
                                  cellRef(a.row2, a.col2));
            return false;
        }
    }
    m_merges.append({row1, col1, row2, col2});
    m_changed = true;
    return true;
}

// The alignment is stored on the row and copied into each existing cell, replacing only that
// cell's alignment. Cells made later get it through cellAt.
void Worksheet::setRowAlignment(int row, HAlign h, VAlign v)
{
    RowInfo &r = m_rows[row];
    r.style.horizontal = h;
    r.style.vertical = v;
    r.styled = true;
    for (auto &[col, cell] : r.cells) {
        cell.style.horizontal = h;
        cell.style.vertical = v;
        cell.styled = true;
    }
    m_changed = true;
}

// Works in the same way as setRowAlignment, but for font size.
void Worksheet::setRowFontSize(int row, double size)
{
    RowInfo &r = m_rows[row];
    r.style.fontSize = size;
    r.styled = true;
    for (auto &[col, cell] : r.cells) {
        cell.style.fontSize = size;
        cell.styled = true;
    }
    m_changed = true;
}

// A height above 0 is written as ht with customHeight, replacing the file's values.
void Worksheet::setRowHeight(int row, double points)
{
    m_rows[row].height = points;
    m_changed = true;
}

// Creates every cell of the range, so empty cells are written as styled empty cells. Bounds must
// be given low to high; reversed bounds change nothing.
void Worksheet::setRangeFontSize(int row1, int col1, int row2, int col2, double size)
{
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) {
            Cell &cell = cellAt(r, c);
            cell.style.fontSize = size;
            cell.styled = true;
        }
}

// Each cell gets all four thin sides, so inner lines are drawn too, not only the outline.
void Worksheet::setRangeBorders(int row1, int col1, int row2, int col2)
{
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) {
            Cell &cell = cellAt(r, c);
            cell.style.thinBorders = true;
            cell.styled = true;
        }
}

// True when a cell that held a formula in the file, or at the last save, now has none or no longer
// exists. save uses this to drop the calculation chain.
bool Worksheet::lostFileFormulas() const
{
    for (const auto &[row, col] : m_fileFormulas) {
        const Cell *c = findCell(row, col);
        if (!c || c->formulaXml.isEmpty())
            return true;
    }
    return false;
}

// ----------------------------------------------------------------- Workbook

struct SheetEntry
{
    QString name;
    QString partName;
    QString relId;
    int sheetId = 0;
    bool hidden = false;
    // Set by addSheet until a save: the part is not in the file yet, save adds its <sheet> entry,
    // and loadSheet starts it empty.
    bool added = false;
    bool shown = false;            // to be made visible on save
    // Null until sheet() or addSheet parses the sheet. save writes only sheets that are loaded and
    // changed.
    std::unique_ptr<Worksheet> loaded;
};

struct Workbook::Data
{
    QString path;
    bool isNew = false;
    QHash<QString, QByteArray> parts;   // parts read (or made) by name
    // addSheet checks new part names against this list so they never collide with an existing
    // entry.
    QStringList entryNames;             // every part of the package
    // These are the defaults for create(). open takes the real names from the package's
    // relationships.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QString relsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
    QString stylesPart;                 // empty when the workbook has none
    QString sharedStringsPart;
    std::vector<SheetEntry> sheets;
    QStringList sharedStrings;
    // Set as soon as reading starts, so the part is parsed at most once per workbook.
    bool sharedStringsRead = false;

    QString text(const QString &part) const { return QString::fromUtf8(parts.value(part)); }
    // The calculation chain's part, through the workbook's relationships;
    // empty when there is none.
    QString calcChainPart() const;
    bool readSharedStrings(QString *error);
    bool loadSheet(SheetEntry &e, QString *error);
    QString sheetXml(const Worksheet &ws, const QHash<QString, int> &styleIndex) const;
};

// Reads the current in-memory relationships each time, and resolves the Target against the
// workbook part's folder.
QString Workbook::Data::calcChainPart() const
{
    QXmlStreamReader r(text(relsPart));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"Relationship"
            && r.attributes().value(QLatin1String("Type")).endsWith(u"/calcChain"))
            return resolvePart(workbookPart, r.attributes().value(QLatin1String("Target")).toString());
    }
    return {};
}

// Data is complete only in this file, so the destructor and the moves of the unique_ptr are
// defined here. A Workbook is move-only, and a moved-from one holds a null d.
Workbook::Workbook() : d(std::make_unique<Data>()) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook &&) noexcept = default;
Workbook &Workbook::operator=(Workbook &&) noexcept = default;

const QString &Workbook::path() const { return d->path; }

// Builds every part in memory; nothing touches disk until save, which writes all parts because
// isNew is set. The first sheet is not marked added, because its <sheet> entry and its
// relationship are already in these parts.
Workbook Workbook::create(const QString &path, const QString &firstSheet)
{
    Workbook wb;
    wb.d->path = path;
    wb.d->isNew = true;
    wb.d->stylesPart = QStringLiteral("xl/styles.xml");
    wb.d->parts.insert(QStringLiteral("[Content_Types].xml"), (kXmlHead + QStringLiteral(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"%1\"/>"
        "</Types>").arg(kWorksheetContentType)).toUtf8());
    wb.d->parts.insert(QStringLiteral("_rels/.rels"), (kXmlHead + QStringLiteral(
        "<Relationships xmlns=\"%1\"><Relationship Id=\"rId1\" Type=\"%2/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
        .arg(kPkgRelNs, kRelNs)).toUtf8());
    wb.d->parts.insert(wb.d->workbookPart, newWorkbookXml(firstSheet).toUtf8());
    wb.d->parts.insert(wb.d->relsPart, (kXmlHead + QStringLiteral(
        "<Relationships xmlns=\"%1\"><Relationship Id=\"rId1\" Type=\"%2\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"%3/styles\" Target=\"styles.xml\"/></Relationships>")
        .arg(kPkgRelNs, kWorksheetType, kRelNs)).toUtf8());
    wb.d->parts.insert(wb.d->stylesPart, newStylesXml().toUtf8());
    wb.d->parts.insert(QStringLiteral("xl/worksheets/sheet1.xml"), emptySheetXml().toUtf8());
    wb.d->entryNames = wb.d->parts.keys();
    SheetEntry e;
    e.name = firstSheet;
    e.partName = QStringLiteral("xl/worksheets/sheet1.xml");
    e.relId = QStringLiteral("rId1");
    e.sheetId = 1;
    wb.d->sheets.push_back(std::move(e));
    return wb;
}

// The archive is closed on each return after it opens. Every part needed later is copied into
// memory, so no file stays open after open returns.
std::optional<Workbook> Workbook::open(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<Workbook> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Reading the database file would drop the connection's locks.
    if (const QString refusal = db::databaseFileRefusal(path); !refusal.isEmpty())
        return fail(refusal);
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za) {
        // A file that is not a zip, or a damaged zip, gets the not-a-workbook message; any other
        // failure names its reason.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            return fail(QStringLiteral("文件不是 Excel 工作簿(.xlsx)：") + path);
        return fail(QStringLiteral("无法打开工作簿 %1：%2").arg(path, zipErrorText(code)));
    }
    Workbook wb;
    wb.d->path = path;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char *n = zip_get_name(za, zip_uint64_t(i), 0))
            wb.d->entryNames << QString::fromUtf8(n);
    // A missing part counts as success when it is optional and as failure when it is required. A
    // part that cannot be opened, or that yields fewer bytes than zip_stat reports, is a failure
    // either way.
    auto read = [&](const QString &name, bool required) -> bool {
        const zip_int64_t idx = zip_name_locate(za, name.toUtf8().constData(), 0);
        if (idx < 0)
            return !required;
        zip_stat_t st;
        zip_stat_init(&st);
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(idx), 0);
        if (!f || zip_stat_index(za, zip_uint64_t(idx), 0, &st) != 0) {
            if (f)
                zip_fclose(f);
            return false;
        }
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got != zip_int64_t(st.size))
            return false;
        wb.d->parts.insert(name, data);
        return true;
    };
    const QString notXlsx = QStringLiteral("文件不是 Excel 工作簿(.xlsx)：") + path;
    if (!read(QStringLiteral("[Content_Types].xml"), true) || !read(QStringLiteral("_rels/.rels"), true)) {
        zip_close(za);
        return fail(notXlsx);
    }
    // The workbook part, through the package relationships.
    {
        // Package relationships resolve against the package root, hence the empty base. The last
        // officeDocument relationship wins, and without one, "xl/workbook.xml" stays.
        QXmlStreamReader r(wb.d->text(QStringLiteral("_rels/.rels")));
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"Relationship"
                && r.attributes().value(QLatin1String("Type")).endsWith(u"/officeDocument"))
                wb.d->workbookPart = resolvePart(QString(), r.attributes().value(QLatin1String("Target")).toString());
        }
    }
    // A part's relationships live in "_rels/<name>.rels" beside it: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels", and a root-level "workbook.xml" gives
    // "_rels/workbook.xml.rels".
    const QString wbFolder = wb.d->workbookPart.section(u'/', 0, -2);
    wb.d->relsPart = (wbFolder.isEmpty() ? QString() : wbFolder + u'/') + QStringLiteral("_rels/")
                     + wb.d->workbookPart.section(u'/', -1) + QStringLiteral(".rels");
    if (!read(wb.d->workbookPart, true) || !read(wb.d->relsPart, true)) {
        zip_close(za);
        return fail(notXlsx);
    }
    // Every relationship is resolved to a part name. The styles and shared-strings parts are
    // recognised by the end of their Type.
    QHash<QString, QString> targets;   // relationship id → part
    {
        QXmlStreamReader r(wb.d->text(wb.d->relsPart));
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement() || r.name() != u"Relationship")
                continue;
            const auto a = r.attributes();
            const QString part = resolvePart(wb.d->workbookPart, a.value(QLatin1String("Target")).toString());
            targets.insert(a.value(QLatin1String("Id")).toString(), part);
            if (a.value(QLatin1String("Type")).endsWith(u"/styles"))
                wb.d->stylesPart = part;
            else if (a.value(QLatin1String("Type")).endsWith(u"/sharedStrings"))
                wb.d->sharedStringsPart = part;
        }
    }
    {
        QXmlStreamReader r(wb.d->text(wb.d->workbookPart));
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement() || r.name() != u"sheet")
                continue;
            const auto a = r.attributes();
            SheetEntry e;
            e.name = a.value(QLatin1String("name")).toString();
            e.sheetId = a.value(QLatin1String("sheetId")).toInt();
            // The relationship id is any attribute named "id" in the relationships namespace,
            // whatever prefix the file binds it to.
            for (const auto &attr : a)
                if (attr.name() == u"id" && attr.namespaceUri() == kRelNs)
                    e.relId = attr.value().toString();
            // An id with no relationship leaves partName empty. That sheet is not read, and
            // loadSheet later reports it as unreadable.
            e.partName = targets.value(e.relId);
            // Any state value other than "visible" counts as hidden.
            e.hidden = !a.value(QLatin1String("state")).isEmpty() && a.value(QLatin1String("state")) != u"visible";
            wb.d->sheets.push_back(std::move(e));
        }
        if (r.hasError()) {
            zip_close(za);
            return fail(notXlsx);
        }
    }
    // Optional parts may be missing, but a read that fails stops the remaining reads and fails
    // open.
    bool ok = true;
    if (!wb.d->stylesPart.isEmpty())
        ok = read(wb.d->stylesPart, false);
    if (!wb.d->sharedStringsPart.isEmpty())
        ok = ok && read(wb.d->sharedStringsPart, false);
    for (const SheetEntry &e : wb.d->sheets)
        if (!e.partName.isEmpty())
            ok = ok && read(e.partName, false);
    zip_close(za);
    if (!ok)
        return fail(QStringLiteral("无法读取工作簿：") + path);
    return wb;
}

QStringList Workbook::sheetNames() const
{
    QStringList out;
    for (const SheetEntry &e : d->sheets)
        out << e.name;
    return out;
}

// A name must not be empty, must have at most 31 UTF-16 units, must contain none of [ ] : * ? / \,
// and must not start or end with an apostrophe. On success, why is set to an empty text.
// Case-insensitive uniqueness is checked separately by addSheet.
bool Workbook::isValidSheetName(const QString &name, QString *why)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString reason;
    if (name.isEmpty())
        reason = QStringLiteral("工作表名称不能为空");
    else if (name.size() > 31)
        reason = QStringLiteral("工作表名称“%1”超过31个字符").arg(name);
    else if (std::any_of(name.begin(), name.end(), [](QChar c) { return forbidden.contains(c); }))
        reason = QStringLiteral("工作表名称“%1”不能包含 [ ] : * ? / \\ 这些字符").arg(name);
    else if (name.startsWith(u'\'') || name.endsWith(u'\''))
        reason = QStringLiteral("工作表名称“%1”不能以单引号开头或结尾").arg(name);
    if (why)
        *why = reason;
    return reason.isEmpty();
}

// Joins every <t> of an <si>, whether plain or in rich runs, and skips phonetic runs inside <rPh>.
// Items are appended in file order, so a cell's index is a position in the list.
// <si><r><t>ab</t></r><r><t>c</t></r><rPh><t>x</t></rPh></si> gives "abc".
bool Workbook::Data::readSharedStrings(QString *error)
{
    if (sharedStringsRead)
        return true;
    sharedStringsRead = true;
    if (sharedStringsPart.isEmpty())
        return true;
    QXmlStreamReader r(text(sharedStringsPart));
    QString current;
    int depthInPhonetic = 0;
    bool inItem = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"si") {
                inItem = true;
                current.clear();
            } else if (r.name() == u"rPh") {
                ++depthInPhonetic;
            } else if (r.name() == u"t" && inItem && depthInPhonetic == 0) {
                current += r.readElementText();
            }
        } else if (r.isEndElement()) {
            if (r.name() == u"si") {
                sharedStrings << current;
                inItem = false;
            } else if (r.name() == u"rPh") {
                --depthInPhonetic;
            }
        }
    }
    if (r.hasError()) {
        if (error)
            *error = QStringLiteral("工作簿的共享文本无法读取：") + r.errorString();
        return false;
    }
    return true;
}

// Keeps the part's raw text in m_fileText, so sheetXml can copy the elements it does not rebuild.
// Columns, rows, cells and merges are read into the model, and an added sheet starts empty with no
// file text.
bool Workbook::Data::loadSheet(SheetEntry &e, QString *error)
{
    auto ws = std::make_unique<Worksheet>();
    ws->m_name = e.name;
    ws->m_partName = e.partName;
    if (e.added) {
        e.loaded = std::move(ws);
        return true;
    }
    if (!parts.contains(e.partName)) {
        if (error)
            *error = QStringLiteral("工作表“%1”无法读取").arg(e.name);
        return false;
    }
    ws->m_fileText = text(e.partName);
    QXmlStreamReader r(ws->m_fileText);
    int rowNo = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        // Each col range is expanded into one entry per column, capped at 16384 columns. A min of
        // 0 or a missing min gives none. Attributes other than min, max, width and customWidth are
        // kept, escaped, and written back by sheetXml.
        if (r.name() == u"col") {
            const auto a = r.attributes();
            const int first = a.value(QLatin1String("min")).toInt();
            const int last = std::min(a.value(QLatin1String("max")).toInt(), 16384);
            QString others;
            for (const auto &attr : a)
                if (attr.name() != u"min" && attr.name() != u"max" && attr.name() != u"width"
                    && attr.name() != u"customWidth")
                    others += QStringLiteral(" %1=\"%2\"").arg(attr.qualifiedName().toString(),
                                                               esc(attr.value().toString()));
            for (int c = first; c >= 1 && c <= last; ++c) {
                Worksheet::ColumnInfo &info = ws->m_columns[c];
                info.width = a.value(QLatin1String("width")).toDouble();
                info.customWidth = a.value(QLatin1String("customWidth")) == u"1" || a.value(QLatin1String("customWidth")) == u"true";
                info.otherAttributes = others;
            }
        } else if (r.name() == u"row") {
            const auto a = r.attributes();
            // A row without r continues from the previous row number. r and spans are left out of
            // the kept attributes; sheetXml writes r itself and never writes spans.
            rowNo = a.hasAttribute(QLatin1String("r")) ? a.value(QLatin1String("r")).toInt() : rowNo + 1;
            QString attrs;
            for (const auto &attr : a)
                if (attr.name() != u"r" && attr.name() != u"spans")
                    attrs += QStringLiteral(" %1=\"%2\"").arg(attr.qualifiedName().toString(),
                                                              esc(attr.value().toString()));
            ws->m_rows[rowNo].fileAttributes = attrs;
        } else if (r.name() == u"c") {
            const auto a = r.attributes();
            int row = rowNo, col = 0;
            // A cell without a valid reference goes after the last cell of the current row: in row
            // 4 with cells in columns 1 and 2, it becomes column 3.
            if (!parseRef(a.value(QLatin1String("r")).toString(), &row, &col)) {
                const auto &cells = ws->m_rows[rowNo].cells;
                col = cells.empty() ? 1 : cells.rbegin()->first + 1;
            }
            Cell cell;
            // This is the file's cell format index, or -1 when there is none. It is written back
            // unchanged while the program gives the cell no style.
            cell.fileStyle = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : -1;
            const QString type = a.value(QLatin1String("t")).toString();
            QString v;
            bool hasV = false;
            while (r.readNextStartElement()) {
                if (r.name() == u"v") {
                    v = r.readElementText();
                    hasV = true;
                } else if (r.name() == u"f") {
                    // The formula is kept as XML text with its attributes, to be written back as
                    // read. value holds the cached result.
                    QString f = QStringLiteral("<f");
                    for (const auto &attr : r.attributes())
                        f += QStringLiteral(" %1=\"%2\"").arg(attr.qualifiedName().toString(),
                                                              esc(attr.value().toString()));
                    f += u'>' + esc(r.readElementText()) + QStringLiteral("</f>");
                    cell.formulaXml = f;
                } else if (r.name() == u"is") {
                    QString t;
                    while (r.readNextStartElement()) {
                        if (r.name() == u"t") {
                            t += r.readElementText();
                        } else if (r.name() == u"r") {
                            while (r.readNextStartElement()) {
                                if (r.name() == u"t")
                                    t += r.readElementText();
                                else
                                    r.skipCurrentElement();
                            }
                        } else {
                            r.skipCurrentElement();
                        }
                    }
                    cell.value = t;
                } else {
                    r.skipCurrentElement();
                }
            }
            // t="s" is an index into the shared strings, which are read only now; an index out of
            // range gives an empty text. "str", "e" and "inlineStr" keep v as text. Any other
            // type, such as a number or a boolean, is read as a double, so a true boolean becomes
            // 1.0.
            if (hasV) {
                if (type == u"s") {
                    if (!readSharedStrings(error))
                        return false;
                    cell.value = sharedStrings.value(v.toInt());
                } else if (type == u"str" || type == u"e" || type == u"inlineStr") {
                    cell.value = v;
                } else {
                    cell.value = v.toDouble();
                }
            }
            // Formula cells are recorded so lostFileFormulas can later tell that one has gone.
            if (!cell.formulaXml.isEmpty())
                ws->m_fileFormulas.append({row, col});
            // A later cell with the same reference replaces an earlier one.
            ws->m_rows[row].cells[col] = cell;
        } else if (r.name() == u"mergeCell") {
            // Only a reference with two ends that both parse is kept; a single-cell or unreadable
            // reference is ignored.
            const QStringList ends = r.attributes().value(QLatin1String("ref")).toString().split(u':');
            Worksheet::Area area{};
            if (ends.size() == 2 && parseRef(ends[0], &area.row1, &area.col1) && parseRef(ends[1], &area.row2, &area.col2))
                ws->m_merges.append(area);
        }
    }
    if (r.hasError()) {
        if (error)
            *error = QStringLiteral("工作表“%1”无法读取：%2").arg(e.name, r.errorString());
        return false;
    }
    e.loaded = std::move(ws);
    return true;
}

// Names are matched exactly, including case. A sheet is parsed on first request and kept; a failed
// parse returns null and is tried again on the next call.
Worksheet *Workbook::sheet(const QString &name, QString *error)
{
    for (SheetEntry &e : d->sheets) {
        if (e.name != name)
            continue;
        if (!e.loaded && !d->loadSheet(e, error))
            return nullptr;
        return e.loaded.get();
    }
    if (error)
        *error = QStringLiteral("没有名为“%1”的工作表").arg(name);
    return nullptr;
}

// The new part is the first free "worksheets/sheetN.xml" in the workbook part's folder, and the
// relationship is the first free "rIdN". With sheet1 and sheet2 present and rId1–rId3 taken, that
// gives sheet3.xml and rId4. sheetId is one above the highest present.
Worksheet *Workbook::addSheet(const QString &name, QString *error)
{
    QString why;
    if (!isValidSheetName(name, &why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    for (const SheetEntry &e : d->sheets) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (error)
                *error = QStringLiteral("工作簿中已有名为“%1”的工作表").arg(e.name);
            return nullptr;
        }
    }
    SheetEntry e;
    e.name = name;
    e.added = true;
    const QString folder = d->workbookPart.section(u'/', 0, -2);
    const QString prefix = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("worksheets/sheet");
    for (int n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n) + QStringLiteral(".xml");
        if (!d->entryNames.contains(candidate, Qt::CaseInsensitive)) {
            e.partName = candidate;
            break;
        }
    }
    QSet<QString> ids;
    QXmlStreamReader r(d->text(d->relsPart));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"Relationship")
            ids.insert(r.attributes().value(QLatin1String("Id")).toString());
    }
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("rId%1").arg(n);
        if (!ids.contains(candidate)) {
            e.relId = candidate;
            break;
        }
    }
    int maxId = 0;
    for (const SheetEntry &s : d->sheets)
        maxId = std::max(maxId, s.sheetId);
    e.sheetId = maxId + 1;
    d->entryNames << e.partName;
    // Record the new part and relationship now, so a second addition picks others.
    QString rels = d->text(d->relsPart);
    // The relationship goes before the last "</", the closing tag of the list, with its target
    // relative to the workbook part's folder. Only memory changes here; the workbook part's
    // <sheet> entry is written by save.
    const qsizetype close = rels.lastIndexOf(QStringLiteral("</"));
    rels.insert(close, QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>")
                           .arg(e.relId, kWorksheetType, e.partName.mid(folder.isEmpty() ? 0 : folder.size() + 1)));
    d->parts.insert(d->relsPart, rels.toUtf8());
    QString types = d->text(QStringLiteral("[Content_Types].xml"));
    // The content-type override names the part absolutely, for example
    // "/xl/worksheets/sheet3.xml".
    types.insert(types.lastIndexOf(QStringLiteral("</")),
                 QStringLiteral("<Override PartName=\"/%1\" ContentType=\"%2\"/>").arg(e.partName, kWorksheetContentType));
    d->parts.insert(QStringLiteral("[Content_Types].xml"), types.toUtf8());
    d->loadSheet(e, nullptr);
    // Marked changed so save writes the part even if nothing is ever set in it.
    e.loaded->m_changed = true;
    d->sheets.push_back(std::move(e));
    // Worksheets are held by unique_ptr, so pointers from sheet() and addSheet stay valid when the
    // vector moves its entries.
    return d->sheets.back().loaded.get();
}

// Only sheets that are hidden are marked; save then removes their state attribute.
void Workbook::showSheet(const QString &name)
{
    for (SheetEntry &e : d->sheets)
        if (e.name == name && e.hidden)
            e.shown = true;
}

namespace {

// The cell formats that the written sheets use, appended to the file's.
struct StylePlan
{
    // Kept in first-seen order: style i becomes cell format xfCount + i of the styles part.
    QList<Style> styles;               // new cell formats, in order
    QHash<QString, int> index;         // key → cell format index
    // Joins all five style fields, so styles that are equal in every field share one cell format.
    static QString key(const Style &s)
    {
        return QStringLiteral("%1|%2|%3|%4|%5").arg(s.numberFormat).arg(s.fontSize).arg(int(s.horizontal))
            .arg(int(s.vertical)).arg(s.thinBorders);
    }
};

// Appends the new formats to the styles part; returns the new text.
QString extendStyles(const QString &xml, StylePlan &plan, QString *error)
{
    // A first pass counts the file's number formats, fonts, borders and cell formats, and copies
    // the first font. New entries are then built and spliced into their sections. An empty result
    // means failure, and save stops on it.
    const Outline o = outline(xml);
    if (!o.ok) {
        if (error)
            *error = QStringLiteral("工作簿的格式部分无法读取");
        return {};
    }
    // What the file holds.
    QHash<QString, int> formatIds;
    // New custom ids go above both this value and every id in the file: a file holding 164 and 165
    // gives 166 next, and a file with none gives 164.
    int maxFormatId = 163;
    int fontCount = 0, borderCount = 0, xfCount = 0;
    QString normalFont;
    {
        QXmlStreamReader r(xml);
        QString section;
        while (!r.atEnd()) {
            const qsizetype before = r.characterOffset();
            r.readNext();
            if (r.isStartElement()) {
                const QStringView n = r.name();
                if (n == u"numFmts" || n == u"fonts" || n == u"borders" || n == u"cellXfs" || n == u"cellStyleXfs"
                    || n == u"fills" || n == u"dxfs") {
                    section = n.toString();
                } else if (n == u"numFmt" && section == u"numFmts") {
                    const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
                    formatIds.insert(r.attributes().value(QLatin1String("formatCode")).toString(), id);
                    maxFormatId = std::max(maxFormatId, id);
                } else if (n == u"font" && section == u"fonts") {
                    const qsizetype start = tagStart(xml, r.characterOffset());
                    Q_UNUSED(before);
                    r.skipCurrentElement();
                    // The first font is the one at index 0. New fonts copy it, so they keep its
                    // name and family and differ only in size.
                    if (fontCount == 0)
                        normalFont = xml.mid(start, r.characterOffset() - start);
                    ++fontCount;
                } else if (n == u"border" && section == u"borders") {
                    ++borderCount;
                    r.skipCurrentElement();
                } else if (n == u"xf" && section == u"cellXfs") {
                    ++xfCount;
                    r.skipCurrentElement();
                }
            } else if (r.isEndElement() && r.name() == section) {
                section.clear();
            }
        }
    }
    const QString p = o.prefix;
    // New number formats, fonts, the border and the cell formats.
    QStringList newFormats, newFonts, newXfs;
    QHash<double, int> fontIndex;
    int borderIndex = -1;
    // A size of 0 or less uses font 0. Each distinct size gets one new font, with its sz replaced
    // or inserted. With one font in the file, sizes 14, 12 and 14 give indexes 1, 2 and 1.
    auto fontFor = [&](double size) {
        if (size <= 0)
            return 0;
        if (fontIndex.contains(size))
            return fontIndex.value(size);
        QString f = normalFont.isEmpty() ? QStringLiteral("<%1font><%1name val=\"宋体\"/></%1font>").arg(p) : normalFont;
        static const QRegularExpression sz(QStringLiteral("<([\\w.-]+:)?sz\\b[^>]*/>"));
        const QString sizeTag = QStringLiteral("<%1sz val=\"%2\"/>").arg(p, numberText(size));
        if (sz.match(f).hasMatch()) {
            f.replace(sz, sizeTag);
        } else if (f.endsWith(QLatin1String("/>"))) {
            f = f.left(f.size() - 2) + u'>' + sizeTag + QStringLiteral("</%1font>").arg(p);
        } else {
            f.insert(f.indexOf(u'>') + 1, sizeTag);
        }
        const int idx = fontCount + int(newFonts.size());
        newFonts << f;
        fontIndex.insert(size, idx);
        return idx;
    };
    // Returns a built-in id, or the file's id for the same code, or a new id whose numFmt is
    // appended.
    auto formatFor = [&](const QString &code) {
        const int builtin = builtinFormatId(code);
        if (builtin >= 0)
            return builtin;
        if (formatIds.contains(code))
            return formatIds.value(code);
        const int id = ++maxFormatId;
        formatIds.insert(code, id);
        newFormats << QStringLiteral("<%1numFmt numFmtId=\"%2\" formatCode=\"%3\"/>").arg(p).arg(id).arg(esc(code));
        return id;
    };
    for (const Style &s : plan.styles) {
        const int fmt = formatFor(s.numberFormat);
        const int font = fontFor(s.fontSize);
        int border = 0;
        // A single thin border is added at index borderCount and shared by every bordered style.
        if (s.thinBorders) {
            if (borderIndex < 0)
                borderIndex = borderCount;
            border = borderIndex;
        }
        // Fill and parent style are always 0. Each apply flag is set only when its part differs
        // from the default, and an alignment child is written only when a direction is named.
        QString xf = QStringLiteral("<%1xf numFmtId=\"%2\" fontId=\"%3\" fillId=\"0\" borderId=\"%4\" xfId=\"0\"")
                         .arg(p).arg(fmt).arg(font).arg(border);
        if (fmt != 0)
            xf += QStringLiteral(" applyNumberFormat=\"1\"");
        if (font != 0)
            xf += QStringLiteral(" applyFont=\"1\"");
        if (border != 0)
            xf += QStringLiteral(" applyBorder=\"1\"");
        const char *h = hName(s.horizontal);
        const char *v = vName(s.vertical);
        if (h || v) {
            xf += QStringLiteral(" applyAlignment=\"1\"><%1alignment").arg(p);
            if (h)
                xf += QStringLiteral(" horizontal=\"%1\"").arg(QLatin1String(h));
            if (v)
                xf += QStringLiteral(" vertical=\"%1\"").arg(QLatin1String(v));
            xf += QStringLiteral("/></%1xf>").arg(p);
        } else {
            xf += QStringLiteral("/>");
        }
        newXfs << xf;
    }
    const QString borderXml = QStringLiteral(
        "<%1border><%1left style=\"thin\"><%1color auto=\"1\"/></%1left><%1right style=\"thin\"><%1color auto=\"1\"/></%1right>"
        "<%1top style=\"thin\"><%1color auto=\"1\"/></%1top><%1bottom style=\"thin\"><%1color auto=\"1\"/></%1bottom>"
        "<%1diagonal/></%1border>").arg(p);

    // Splice, from the last child to the first so the offsets stay right.
    struct Insert { QString section; QStringList items; int total; };
    const QList<Insert> inserts = {
        {QStringLiteral("numFmts"), newFormats, int(formatIds.size())},
        {QStringLiteral("fonts"), newFonts, fontCount + int(newFonts.size())},
        {QStringLiteral("borders"), borderIndex >= 0 ? QStringList{borderXml} : QStringList{}, borderCount + (borderIndex >= 0 ? 1 : 0)},
        {QStringLiteral("cellXfs"), newXfs, xfCount + int(newXfs.size())},
    };
    // This is the schema's order of styleSheet children. A missing section goes before the first
    // present section ranked after it, or else before the root's end tag: a file without numFmts
    // gets it inserted where fonts starts.
    static const QStringList order = {QStringLiteral("numFmts"), QStringLiteral("fonts"), QStringLiteral("fills"),
                                      QStringLiteral("borders"), QStringLiteral("cellStyleXfs"),
                                      QStringLiteral("cellXfs"), QStringLiteral("cellStyles"), QStringLiteral("dxfs"),
                                      QStringLiteral("tableStyles"), QStringLiteral("colors"), QStringLiteral("extLst")};
    QString out = xml;
    for (auto it = inserts.crbegin(); it != inserts.crend(); ++it) {
        if (it->items.isEmpty())
            continue;
        const auto found = std::find_if(o.children.cbegin(), o.children.cend(),
                                        [&](const Child &c) { return c.name == it->section; });
        if (found != o.children.cend()) {
            const QString element = xml.mid(found->start, found->end - found->start);
            const qsizetype startTagEnd = element.indexOf(u'>') + 1;
            QString startTag = element.left(startTagEnd);
            QString body;
            // A self-closing section such as "<numFmts/>" is opened, filled and closed.
            if (startTag.endsWith(QLatin1String("/>"))) {
                startTag = startTag.left(startTag.size() - 2) + u'>';
                body = it->items.join(QString()) + QStringLiteral("</%1%2>").arg(p, it->section);
            } else {
                const qsizetype endTag = element.lastIndexOf(QStringLiteral("</"));
                body = element.mid(startTagEnd, endTag - startTagEnd) + it->items.join(QString()) + element.mid(endTag);
            }
            out.replace(found->start, found->end - found->start, setCountAttribute(startTag, it->total) + body);
        } else {
            // Missing section: put it before the first section that follows it.
            const qsizetype rank = order.indexOf(it->section);
            qsizetype at = o.rootEndStart;
            for (const Child &c : o.children)
                if (order.indexOf(c.name) > rank) {
                    at = c.start;
                    break;
                }
            out.insert(at, QStringLiteral("<%1%2 count=\"%3\">").arg(p, it->section).arg(it->total)
                               + it->items.join(QString()) + QStringLiteral("</%1%2>").arg(p, it->section));
        }
    }
    // With 5 cell formats in the file and 2 planned styles, the styles get indexes 5 and 6;
    // sheetXml reads them through this map.
    for (int i = 0; i < plan.styles.size(); ++i)
        plan.index.insert(StylePlan::key(plan.styles.at(i)), xfCount + i);
    return out;
}

} // namespace

// Rebuilds dimension, cols, sheetData and mergeCells from the model, and copies every other
// top-level element of the file text in its place. A sheet with no file text is built on the empty
// skeleton.
QString Workbook::Data::sheetXml(const Worksheet &ws, const QHash<QString, int> &styleIndex) const
{
    const QString source = ws.m_fileText.isEmpty() ? emptySheetXml() : ws.m_fileText;
    const Outline o = outline(source);
    const QString p = o.prefix;
    // An unstyled cell keeps its file index, where -1 means none. A styled cell with the default
    // style gets 0, and any other styled cell gets its planned index; save put every such style
    // into the plan before this runs.
    auto styleOf = [&](const Style &s, bool styled, int fileStyle) {
        if (!styled)
            return fileStyle;
        return s.isDefault() ? 0 : styleIndex.value(StylePlan::key(s), 0);
    };

    // dimension
    const int lastRow = std::max(ws.usedRows(), 1), lastCol = std::max(ws.usedColumns(), 1);
    const QString dimension = QStringLiteral("<%1dimension ref=\"%2\"/>")
                                  .arg(p, lastRow == 1 && lastCol == 1 ? QStringLiteral("A1")
                                                                       : QStringLiteral("A1:") + cellRef(lastRow, lastCol));
    // cols: consecutive columns with the same settings in one range
    QString cols;
    {
        // Runs of consecutive columns whose settings equal the run's first column are written as
        // one range. Columns 1–3 at one width and column 5 at another give min 1 max 3 and min 5
        // max 5.
        auto it = ws.m_columns.cbegin();
        while (it != ws.m_columns.cend()) {
            auto last = it;
            auto next = std::next(it);
            while (next != ws.m_columns.cend() && next->first == last->first + 1 && next->second.width == it->second.width
                   && next->second.customWidth == it->second.customWidth
                   && next->second.otherAttributes == it->second.otherAttributes) {
                last = next;
                ++next;
            }
            cols += QStringLiteral("<%1col min=\"%2\" max=\"%3\"").arg(p).arg(it->first).arg(last->first);
            if (it->second.width > 0)
                cols += QStringLiteral(" width=\"%1\"").arg(numberText(it->second.width));
            if (it->second.customWidth)
                cols += QStringLiteral(" customWidth=\"1\"");
            cols += it->second.otherAttributes + QStringLiteral("/>");
            it = next;
        }
        if (!cols.isEmpty())
            cols = QStringLiteral("<%1cols>").arg(p) + cols + QStringLiteral("</%1cols>").arg(p);
    }
    // sheetData
    QString data = QStringLiteral("<%1sheetData>").arg(p);
    for (const auto &[rowNo, row] : ws.m_rows) {
        const int rowStyle = row.styled ? styleOf(row.style, true, -1) : -1;
        // Rows with nothing to write are skipped; a row with only a height or file attributes is
        // still written.
        if (row.cells.empty() && rowStyle < 0 && row.fileAttributes.isEmpty() && row.height <= 0)
            continue;
        QString attrs = row.fileAttributes;
        if (row.height > 0) {
            // Old values are removed first, so the attribute never appears twice, which would make
            // the XML ill-formed.
            static const QRegularExpression oldHeight(QStringLiteral(" (ht|customHeight)=\"[^\"]*\""));
            attrs.remove(oldHeight);
            attrs += QStringLiteral(" ht=\"%1\" customHeight=\"1\"").arg(numberText(row.height));
        }
        if (rowStyle >= 0) {
            static const QRegularExpression old(QStringLiteral(" (s|customFormat)=\"[^\"]*\""));
            attrs.remove(old);
            attrs += QStringLiteral(" s=\"%1\" customFormat=\"1\"").arg(rowStyle);
        }
        data += QStringLiteral("<%1row r=\"%2\"%3>").arg(p).arg(rowNo).arg(attrs);
        for (const auto &[colNo, cell] : row.cells) {
            const int s = styleOf(cell.style, cell.styled, cell.fileStyle);
            data += QStringLiteral("<%1c r=\"%2\"").arg(p, cellRef(rowNo, colNo));
            if (s > 0)
                data += QStringLiteral(" s=\"%1\"").arg(s);
            // A formula cell writes its formula and then its cached value. t="str" marks a text
            // result.
            const bool isText = cell.value.typeId() == QMetaType::QString;
            if (!cell.formulaXml.isEmpty()) {
                if (isText)
                    data += QStringLiteral(" t=\"str\"");
                data += u'>' + cell.formulaXml;
                if (cell.value.isValid())
                    data += QStringLiteral("<%1v>%2</%1v>").arg(p, isText ? esc(cell.value.toString()) : numberText(cell.value.toDouble()));
                data += QStringLiteral("</%1c>").arg(p);
            } else if (!cell.value.isValid()) {
                // A cell without a value keeps only its reference and style.
                data += QStringLiteral("/>");
            } else if (isText) {
                // Text is written inline, so the shared-strings part never changes.
                // xml:space="preserve" keeps leading and trailing spaces.
                data += QStringLiteral(" t=\"inlineStr\"><%1is><%1t xml:space=\"preserve\">%2</%1t></%1is></%1c>")
                            .arg(p, esc(cell.value.toString()));
            } else {
                data += QStringLiteral("><%1v>%2</%1v></%1c>").arg(p, numberText(cell.value.toDouble()));
            }
        }
        data += QStringLiteral("</%1row>").arg(p);
    }
    data += QStringLiteral("</%1sheetData>").arg(p);
    QString merges;
    if (!ws.m_merges.isEmpty()) {
        merges = QStringLiteral("<%1mergeCells count=\"%2\">").arg(p).arg(ws.m_merges.size());
        for (const Worksheet::Area &a : ws.m_merges)
            merges += QStringLiteral("<%1mergeCell ref=\"%2:%3\"/>").arg(p, cellRef(a.row1, a.col1), cellRef(a.row2, a.col2));
        merges += QStringLiteral("</%1mergeCells>").arg(p);
    }

    // The sheet's other settings stay where they were, in the schema's order.
    static const QStringList rebuilt = {QStringLiteral("dimension"), QStringLiteral("cols"),
                                        QStringLiteral("sheetData"), QStringLiteral("mergeCells")};
    static const QStringList clearedAway = {QStringLiteral("conditionalFormatting"), QStringLiteral("dataValidations"),
                                            QStringLiteral("hyperlinks"), QStringLiteral("autoFilter"),
                                            QStringLiteral("sortState")};
    static const QStringList beforeDimension = {QStringLiteral("sheetPr")};
    static const QStringList beforeCols = {QStringLiteral("sheetPr"), QStringLiteral("dimension"),
                                           QStringLiteral("sheetViews"), QStringLiteral("sheetFormatPr")};
    // Each "before" list names the elements that may precede that rebuilt element. emitUpTo writes
    // a rebuilt element ahead of the first copied child not in its list. With sheetPr, sheetViews
    // and pageMargins, sheetPr is copied, sheetViews brings the dimension first, and pageMargins
    // brings cols, data and merges first.
    static const QStringList beforeMerges = {
        QStringLiteral("sheetPr"), QStringLiteral("dimension"), QStringLiteral("sheetViews"),
        QStringLiteral("sheetFormatPr"), QStringLiteral("cols"), QStringLiteral("sheetData"),
        QStringLiteral("sheetCalcPr"), QStringLiteral("sheetProtection"), QStringLiteral("protectedRanges"),
        QStringLiteral("scenarios"), QStringLiteral("autoFilter"), QStringLiteral("sortState"),
        QStringLiteral("dataConsolidate"), QStringLiteral("customSheetViews")};

    QString body;
    bool dimDone = false, colsDone = false, mergesDone = false;
    auto emitUpTo = [&](const QString &name) {
        if (!dimDone && !beforeDimension.contains(name)) {
            body += dimension;
            dimDone = true;
        }
        if (!colsDone && !beforeCols.contains(name)) {
            // cols and sheetData are written together, and sheetData is written even when empty.
            body += cols + data;
            colsDone = true;
        }
        if (!mergesDone && !beforeMerges.contains(name)) {
            body += merges;
            mergesDone = true;
        }
    };
    for (const Child &c : o.children) {
        if (rebuilt.contains(c.name) || (ws.m_cleared && clearedAway.contains(c.name)))
            continue;
        emitUpTo(c.name);
        body += source.mid(c.start, c.end - c.start);
    }
    // The name "~end" is in no list, so anything not yet written comes last.
    emitUpTo(QStringLiteral("~end"));

    // The prolog before the root, the root's start tag and everything from the root's end tag on
    // are kept. A self-closing root is opened and given an end tag.
    QString rootTag = source.mid(o.rootTagStart, o.rootTagEnd - o.rootTagStart);
    QString tail = source.mid(o.rootEndStart);
    if (rootTag.endsWith(QLatin1String("/>"))) {   // <worksheet/>
        rootTag = rootTag.left(rootTag.size() - 2) + u'>';
        tail = QStringLiteral("</%1worksheet>").arg(p);
    }
    return source.left(o.rootTagStart) + rootTag + body + tail;
}

// Works in steps: plan the styles, extend the styles part, patch the sheet list, rebuild changed
// sheets, drop the calculation chain when formulas were lost, and then write. In changed, an empty
// value means the part's current in-memory text, filled in before writing.
bool Workbook::save(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The formats the changed sheets use.
    StylePlan plan;
    bool sheetsChanged = false;
    for (const SheetEntry &e : d->sheets) {
        if (!e.loaded || !e.loaded->m_changed)
            continue;
        sheetsChanged = true;
        // The -1 placeholder only marks a style as seen; extendStyles sets the real indexes.
        auto note = [&](const Style &s, bool styled) {
            if (!styled || s.isDefault())
                return;
            const QString k = StylePlan::key(s);
            if (!plan.index.contains(k)) {
                plan.index.insert(k, -1);
                plan.styles << s;
            }
        };
        for (const auto &[rowNo, row] : e.loaded->m_rows) {
            note(row.style, row.styled);
            for (const auto &[colNo, cell] : row.cells)
                note(cell.style, cell.styled);
        }
    }
    QHash<QString, QByteArray> changed;
    if (!plan.styles.isEmpty()) {
        // The styles part is made in memory, with its relationship and content type added, before
        // it is extended.
        if (d->stylesPart.isEmpty()) {
            // A workbook without a styles part gets one.
            d->stylesPart = resolvePart(d->workbookPart, QStringLiteral("styles.xml"));
            d->parts.insert(d->stylesPart, newStylesXml().toUtf8());
            QString rels = d->text(d->relsPart);
            rels.insert(rels.lastIndexOf(QStringLiteral("</")),
                        QStringLiteral("<Relationship Id=\"rIdVtStyles\" Type=\"%1/styles\" Target=\"styles.xml\"/>").arg(kRelNs));
            d->parts.insert(d->relsPart, rels.toUtf8());
            QString types = d->text(QStringLiteral("[Content_Types].xml"));
            types.insert(types.lastIndexOf(QStringLiteral("</")),
                         QStringLiteral("<Override PartName=\"/%1\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>")
                             .arg(d->stylesPart));
            d->parts.insert(QStringLiteral("[Content_Types].xml"), types.toUtf8());
            changed.insert(d->relsPart, {});
            changed.insert(QStringLiteral("[Content_Types].xml"), {});
        }
        QString why;
        const QString styles = extendStyles(d->text(d->stylesPart), plan, &why);
        // Any failure here returns before the file is opened for writing.
        if (styles.isEmpty())
            return fail(why);
        changed.insert(d->stylesPart, styles.toUtf8());
    }
    // The workbook part: added sheets and sheets made visible.
    bool listChanged = false;
    for (const SheetEntry &e : d->sheets)
        listChanged = listChanged || e.added || e.shown;
    if (listChanged) {
        QString xml = d->text(d->workbookPart);
        const Outline o = outline(xml);
        const auto sheetsChild = std::find_if(o.children.cbegin(), o.children.cend(),
                                              [](const Child &c) { return c.name == u"sheets"; });
        if (!o.ok || sheetsChild == o.children.cend())
            return fail(QStringLiteral("工作簿的工作表目录无法读取"));
        QString list = xml.mid(sheetsChild->start, sheetsChild->end - sheetsChild->start);
        const QString p = prefixAt(list, 0);
        for (const SheetEntry &e : d->sheets) {
            if (e.shown) {
                // The sheet's tag is found by its escaped name, and its state attribute is removed
                // so the sheet shows.
                const QRegularExpression tag(QStringLiteral("<(%1)?sheet\\b[^>]*\\bname=\"%2\"[^>]*>")
                                                 .arg(QRegularExpression::escape(p), QRegularExpression::escape(esc(e.name))));
                const auto m = tag.match(list);
                if (m.hasMatch()) {
                    QString t = m.captured(0);
                    t.remove(QRegularExpression(QStringLiteral("\\s+state=\"[^\"]*\"")));
                    list.replace(m.capturedStart(), m.capturedLength(), t);
                }
            }
        }
        QString added;
        for (const SheetEntry &e : d->sheets)
            if (e.added)
                added += QStringLiteral("<%1sheet xmlns:r=\"%2\" name=\"%3\" sheetId=\"%4\" r:id=\"%5\"/>")
                             .arg(p, kRelNs, esc(e.name)).arg(e.sheetId).arg(e.relId);
        if (list.endsWith(QLatin1String("/>")))
            list = list.left(list.size() - 2) + u'>' + added + QStringLiteral("</%1sheets>").arg(p);
        else
            list.insert(list.lastIndexOf(QStringLiteral("</")), added);
        xml.replace(sheetsChild->start, sheetsChild->end - sheetsChild->start, list);
        changed.insert(d->workbookPart, xml.toUtf8());
        // addSheet changed these parts in memory; an empty entry writes their current text.
        changed.insert(d->relsPart, {});
        changed.insert(QStringLiteral("[Content_Types].xml"), {});
    }
    if (sheetsChanged)
        for (const SheetEntry &e : d->sheets)
            if (e.loaded && e.loaded->m_changed)
                changed.insert(e.partName, d->sheetXml(*e.loaded, plan.index).toUtf8());
    // The calculation chain lists the workbook's formula cells; one that
    // names a cell without a formula makes spreadsheet programs report the
    // file as damaged. When formulas were removed it goes (its part, its
    // relationship and its content type): programs rebuild it.
    QString droppedChain;
    // The chain is dropped when any changed sheet lost a formula the file had.
    for (const SheetEntry &e : d->sheets)
        if (e.loaded && e.loaded->m_changed && e.loaded->lostFileFormulas())
            droppedChain = d->calcChainPart();
    if (!droppedChain.isEmpty()) {
        QString rels = d->text(d->relsPart);
        // Removes the calcChain relationship, whether self-closing or written with an empty body;
        // the content-type override is removed in the same way.
        rels.remove(QRegularExpression(QStringLiteral("<(\\w+:)?Relationship\\b[^>]*\\bType=\"[^\"]*/calcChain\"[^>]*(/>|>\\s*</(\\w+:)?Relationship>)")));
        changed.insert(d->relsPart, rels.toUtf8());
        QString types = d->text(QStringLiteral("[Content_Types].xml"));
        types.remove(QRegularExpression(QStringLiteral("<(\\w+:)?Override\\b[^>]*\\bPartName=\"/%1\"[^>]*(/>|>\\s*</(\\w+:)?Override>)")
                                            .arg(QRegularExpression::escape(droppedChain))));
        changed.insert(QStringLiteral("[Content_Types].xml"), types.toUtf8());
    }
    for (auto it = changed.begin(); it != changed.end(); ++it)
        if (it.value().isEmpty())
            it.value() = d->parts.value(it.key());

    // Write: a new file gets every part; an existing one only the changed ones.
    const QFileInfo target(d->path);
    if (!target.absoluteDir().exists())
        return fail(QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(target.absolutePath())));
    if (const QString refusal = db::databaseFileRefusal(d->path); !refusal.isEmpty())
        return fail(refusal);
    int code = 0;
    const QByteArray file = QFile::encodeName(d->path);
    // A new file is created or truncated, and an existing one is opened for changes. Changes reach
    // the file only through zip_close, and every failure path calls zip_discard instead.
    zip_t *za = zip_open(file.constData(), d->isNew ? ZIP_CREATE | ZIP_TRUNCATE : 0, &code);
    if (!za)
        return fail(QStringLiteral("无法写入工作簿 %1：%2").arg(d->path, zipErrorText(code)));
    // A new file gets every part in memory, while an existing one gets only the changed parts.
    QHash<QString, QByteArray> toWrite = changed;
    if (d->isNew)
        for (auto it = d->parts.cbegin(); it != d->parts.cend(); ++it)
            if (!toWrite.contains(it.key()))
                toWrite.insert(it.key(), it.value());
    // A new file holds no calculation chain, so there is nothing to delete.
    if (!droppedChain.isEmpty() && !d->isNew) {
        const zip_int64_t idx = zip_name_locate(za, droppedChain.toUtf8().constData(), 0);
        if (idx >= 0 && zip_delete(za, zip_uint64_t(idx)) != 0) {
            const QString why = zipErrorText(za);
            zip_discard(za);
            return fail(QStringLiteral("无法写入工作簿 %1：%2").arg(d->path, why));
        }
    }
    // The content-types part first, as readers expect.
    QStringList names = toWrite.keys();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const bool ta = a == u"[Content_Types].xml", tb = b == u"[Content_Types].xml";
        return ta != tb ? ta : a < b;
    });
    for (const QString &name : names) {
        const QByteArray &bytes = toWrite[name];
        // With freep 0 the buffer is not copied, so the bytes must live until zip_close reads
        // them; toWrite owns them until then.
        zip_source_t *src = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!src) {
            zip_discard(za);
            return fail(QStringLiteral("无法写入工作簿 %1").arg(d->path));
        }
        const QByteArray zipName = name.toUtf8();
        // ZIP_FL_OVERWRITE replaces an entry of the same name that is already in the archive.
        const zip_int64_t idx = zip_file_add(za, zipName.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            const QString why = zipErrorText(za);
            zip_discard(za);
            return fail(QStringLiteral("无法写入工作簿 %1：%2").arg(d->path, why));
        }
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
    }
    // After a failed close, the archive is still open, so its error is read before it is
    // discarded.
    if (zip_close(za) != 0) {
        const QString why = zipErrorText(za);
        zip_discard(za);
        return fail(QStringLiteral("无法保存工作簿 %1：%2").arg(d->path, why));
    }
    // After a successful write, the in-memory parts match the file. Formula positions are taken
    // from the written cells, added and shown marks are cleared, and each written sheet's file
    // text becomes what was written.
    if (!droppedChain.isEmpty()) {
        d->parts.remove(droppedChain);
        d->entryNames.removeAll(droppedChain);
    }
    // What is on disk now is the base of a later save.
    for (auto it = toWrite.cbegin(); it != toWrite.cend(); ++it)
        d->parts.insert(it.key(), it.value());
    d->isNew = false;
    for (SheetEntry &e : d->sheets) {
        if (e.loaded && e.loaded->m_changed) {
            // The formulas in the file are now the ones written.
            e.loaded->m_fileFormulas.clear();
            for (const auto &[rowNo, row] : e.loaded->m_rows)
                for (const auto &[colNo, cell] : row.cells)
                    if (!cell.formulaXml.isEmpty())
                        e.loaded->m_fileFormulas.append({rowNo, colNo});
        }
        e.added = false;
        if (e.shown)
            e.hidden = e.shown = false;
        if (e.loaded && e.loaded->m_changed) {
            // The next save copies untouched elements from this text, which is what is now on
            // disk.
            e.loaded->m_fileText = d->text(e.partName);
            e.loaded->m_changed = false;
            e.loaded->m_cleared = false;
        }
    }
    return true;
}

} // namespace xlsx
