#pragma once
// The file interface to the outside VAT invoicing program: the per-office
// directory file "<office>.Cfg", the export numbering of 设置管理处, the
// XML import file and the one-line result file. Both files are GBK text
// with CR LF line ends.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace collection {

struct VatInterfaceDirs
{
    QString exportDir, writeBackDir, backupDir, manualDir;
};

// The office's directory file, always inside the data folder, one for each
// office name (up to its first blank): "<name>.Cfg" beside the program's
// other files for a name that can be a file name (files of such names keep
// working as they are); any other name (a slash or backslash, a control
// character, a leading dot, too long) gets "VatCfg/<encoded>.Cfg", those
// characters and "%" "~" written as %XX, a very long one shortened with a
// digest of the whole name.
inline const QString kVatCfgFolder = QStringLiteral("VatCfg");
QString VatCfgFileName(const QString &officeName);   // relative to the data folder
QString VatCfgPath(const QString &officeName);
// Items in order (an item ends at a comma or a line end, leading blanks
// skipped); nullopt when there is no file.
std::optional<VatInterfaceDirs> ReadVatInterfaceDirs(const QString &officeName);
// Why a folder cannot be kept in the directory file as typed, empty when it
// can: the file ends an item at a comma and a line at a line break, and its
// reader skips the blanks an item begins with, so a folder holding a comma
// or a line break, or beginning with a blank, would be read back as another
// folder ("不能含有逗号（,）或换行", "不能以空格开头").
QString VatDirectoryProblem(const QString &dir);
// Four lines, empty ones included; false when the file cannot be written,
// or when a folder would not be read back as it is (VatDirectoryProblem):
// nothing is written then.
bool WriteVatInterfaceDirs(const QString &officeName, const VatInterfaceDirs &dirs);

// 编号字 followed by 起始编号 in eight digits (more when it has more).
QString DocumentNumber(qint64 prefix, qint64 serial);

struct ExportNumber
{
    qint64 prefix = 0;
    qint64 serial = 0;
    QString document;
};
inline const QString kNoExportNumberingMessage =
    QStringLiteral("未设置导出文件编号规则，请先设置规则。暂时无法导出文件");
// The refusal of an export whose serial has no room for the next one.
QString ExportNumbersUsedUpMessage(const QString &prefix);
// Takes the office's next export number and advances 起始编号, in one
// transaction, so two cashiers never share one. Nullopt, with the reason in
// `refusal`, when the office has no 编号字 or when 起始编号 is past
// kMaxExportSerial (the next serial would not fit its integer column).
std::optional<ExportNumber> TakeExportNumber(const QString &officeCode, QString *refusal = nullptr);

struct VatInvoiceLine
{
    QString 项目, 规格型号, 单位, 数量, 单价, 金额, 税率, 税额, 商品编码;
};
struct VatInvoice
{
    QString document;
    QString buyer[5];   // 名称, 纳税人税别号, 地址、电话, 开户行及账号, 备注
    QString issuer;     // <Fhr> and <Skr>
    QString version;    // goods-code table version
    QList<VatInvoiceLine> lines;
};
// The import file's bytes (GBK, CR LF after every line).
QByteArray BuildImportFile(const VatInvoice &invoice);
// ... and its text, as it is kept with the export (ToGbk of it is the file).
QString ImportFileText(const VatInvoice &invoice);
// Empty when every text of the invoice can go into the GBK import file;
// else a message naming the first field with a character GBK has no code
// for (an emoji, a rare ideograph) or a control character (line breaks and
// tabs included: every value is one line of the file).
QString ImportFileRefusal(const VatInvoice &invoice);

struct VatResult
{
    enum Status { NotIssued, Issued, Malformed } status = Malformed;
    QString number;
};
// Reads the first line of a result file ("...：...：1，...，12345678").
VatResult ParseResultFile(const QByteArray &content);

QByteArray ToGbk(const QString &text);
QString FromGbk(const QByteArray &bytes);

} // namespace collection
