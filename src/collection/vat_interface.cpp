#include "collection/vat_interface.h"

#include "collection/invoicing_items.h"

#include "common/database_file.h"
#include "common/db.h"
#include "common/db_text.h"
#include "common/http_post.h"
#include "platform/file_locations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>

#include <algorithm>

namespace collection {

QByteArray ToGbk(const QString &text)
{
    QStringEncoder enc("GB18030");
    return enc.encode(text);
}

QString FromGbk(const QByteArray &bytes)
{
    QStringDecoder dec("GB18030");
    return dec.decode(bytes);
}

namespace {

const QString kCfgSuffix = QStringLiteral(".Cfg");
// A file is written beside its final name first ("<name>.XXXXXX"), so a name
// must leave room for that within the file system's 255 bytes.
constexpr qsizetype kLongestFileName = 248;

// What cannot stand in a file name here, or would lead out of the folder.
bool unsafeInFileName(QChar c)
{
    return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// "%" and "~" are written as %XX too, so that every encoding is read back
// to one name and an encoding is never taken for a shortened one.
bool escapedInFileName(QChar c)
{
    return unsafeInFileName(c) || c == u'%' || c == u'~';
}

} // namespace

QString VatCfgFileName(const QString &officeName)
{
    QString name = officeName.trimmed();
    const qsizetype blank = name.indexOf(u' ');
    if (blank >= 0)
        name.truncate(blank);
    // Existing files of ordinary names keep their names.
    const bool ordinary = !name.startsWith(u'.') && std::none_of(name.cbegin(), name.cend(), unsafeInFileName);
    if (ordinary && (name + kCfgSuffix).toUtf8().size() <= kLongestFileName)
        return name + kCfgSuffix;
    // Any other name is encoded inside a folder of its own, where no ordinary
    // name's file can lie: leading dots, separators, control characters and
    // the escape characters themselves as %XX (UTF-8 bytes).
    QString encoded;
    bool leading = true;
    for (const QChar c : name) {
        leading = leading && c == u'.';
        if (leading || escapedInFileName(c)) {
            for (const char byte : QString(c).toUtf8())
                encoded += QStringLiteral("%%1").arg(quint8(byte), 2, 16, QChar(u'0')).toUpper();
        } else {
            encoded += c;
        }
    }
    // A name too long for a file keeps the start of its encoding and a
    // digest of the whole name after "~", which no encoding holds.
    if ((encoded + kCfgSuffix).toUtf8().size() > kLongestFileName) {
        const QString digest =
            QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
        const qsizetype room = kLongestFileName - kCfgSuffix.size() - 1 - digest.size();
        qsizetype keep = 0, bytes = 0;
        while (keep < encoded.size()) {
            // Never cut inside a %XX or a surrogate pair.
            qsizetype step = encoded.at(keep) == u'%' ? 3 : encoded.at(keep).isHighSurrogate() ? 2 : 1;
            const qsizetype stepBytes = encoded.mid(keep, step).toUtf8().size();
            if (bytes + stepBytes > room)
                break;
            keep += step;
            bytes += stepBytes;
        }
        encoded = encoded.left(keep) + u'~' + digest;
    }
    return kVatCfgFolder + u'/' + encoded + kCfgSuffix;
}

QString VatCfgPath(const QString &officeName)
{
    return locations::dataFile(VatCfgFileName(officeName));
}

std::optional<VatInterfaceDirs> ReadVatInterfaceDirs(const QString &officeName)
{
    QFile f(VatCfgPath(officeName));
    if (db::isDatabaseFile(f.fileName()) || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList items;
    for (const QString &line : FromGbk(f.readAll()).split(QStringLiteral("\n"))) {
        QString l = line;
        l.remove(u'\r');
        for (QString item : l.split(u',')) {
            while (item.startsWith(u' '))
                item.remove(0, 1);
            items << item;
        }
    }
    VatInterfaceDirs d;
    d.exportDir = items.value(0);
    d.writeBackDir = items.value(1);
    d.backupDir = items.value(2);
    d.manualDir = items.value(3);
    return d;
}

QString VatDirectoryProblem(const QString &dir)
{
    if (dir.contains(u',') || dir.contains(u'\r') || dir.contains(u'\n'))
        return QStringLiteral("不能含有逗号（,）或换行");
    if (dir.startsWith(u' '))
        return QStringLiteral("不能以空格开头");
    return {};
}

bool WriteVatInterfaceDirs(const QString &officeName, const VatInterfaceDirs &d)
{
    for (const QString &dir : {d.exportDir, d.writeBackDir, d.backupDir, d.manualDir})
        if (!VatDirectoryProblem(dir).isEmpty() || !db::databaseFolderRefusal(dir).isEmpty())
            return false;
    const QString path = VatCfgPath(officeName);
    if (db::isDatabaseFile(path) || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(ToGbk(d.exportDir + QStringLiteral("\r\n") + d.writeBackDir + QStringLiteral("\r\n") + d.backupDir +
                  QStringLiteral("\r\n") + d.manualDir + QStringLiteral("\r\n")));
    return f.commit();
}

QString ExportNumbersUsedUpMessage(const QString &prefix)
{
    return QStringLiteral("编号字%1下的导出文件编号已经用完（起始编号最大为%2），暂时无法导出文件。"
                          "请在开票项目设置中换一个编号字后再导出")
        .arg(prefix)
        .arg(kMaxExportSerial);
}

QString DocumentNumber(qint64 prefix, qint64 serial)
{
    return QString::number(prefix) + QStringLiteral("%1").arg(serial, 8, 10, QChar(u'0'));
}

std::optional<ExportNumber> TakeExportNumber(const QString &officeCode, QString *refusal)
{
    auto noNumber = [&](const QString &why) -> std::optional<ExportNumber> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    db::Transaction t;
    // The row stays locked until the serial is advanced (PostgreSQL); on
    // SQLite the writing transaction holds the file.
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = COALESCE(起始编号, 1) WHERE GYD_DH = ?"), {officeCode});
    const std::optional<db::Row> row =
        db::first(QStringLiteral("SELECT 编号字, 起始编号 FROM 设置管理处 WHERE GYD_DH = ?"), {officeCode});
    bool numeric = false;
    if (row)
        row->text(QStringLiteral("编号字")).trimmed().toLongLong(&numeric);
    if (!numeric)
        return noNumber(kNoExportNumberingMessage);
    ExportNumber n;
    n.prefix = row->text(QStringLiteral("编号字")).trimmed().toLongLong();
    n.serial = row->toInt(QStringLiteral("起始编号"), 1);
    // The next serial must fit the integer column: past the last one the
    // prefix is used up (a serial written beyond it by an earlier version
    // is refused alike), and nothing is taken.
    if (n.serial < 1 || n.serial > kMaxExportSerial)
        return noNumber(ExportNumbersUsedUpMessage(row->text(QStringLiteral("编号字")).trimmed()));
    n.document = DocumentNumber(n.prefix, n.serial);
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = ? WHERE GYD_DH = ?"), {n.serial + 1, officeCode});
    t.commit();
    return n;
}

QByteArray BuildImportFile(const VatInvoice &v) { return ToGbk(ImportFileText(v)); }

QString ImportFileText(const VatInvoice &v)
{
    QStringList l;
    l << QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\" ?>") << QStringLiteral("<Kp>")
      << QStringLiteral("<Version>2.0</Version>") << QStringLiteral("<Fpxx>") << QStringLiteral("<Zsl>1</Zsl>")
      << QStringLiteral("<Fpsj>") << QStringLiteral("<Fp>");
    auto el = [&](const QString &tag, const QString &value) { l << u'<' + tag + u'>' + value + QStringLiteral("</") + tag + u'>'; };
    el(QStringLiteral("Djh"), v.document);
    el(QStringLiteral("Gfmc"), v.buyer[0]);
    el(QStringLiteral("Gfsh"), v.buyer[1]);
    el(QStringLiteral("Gfyhzh"), v.buyer[3]);
    el(QStringLiteral("Gfdzdh"), v.buyer[2]);
    el(QStringLiteral("Bz"), v.buyer[4]);
    el(QStringLiteral("Fhr"), v.issuer);
    el(QStringLiteral("Skr"), v.issuer);
    el(QStringLiteral("Spbmbbh"), v.version);
    l << QStringLiteral("<Hsbz>0</Hsbz>") << QStringLiteral("<Sgbz>0</Sgbz>") << QStringLiteral("<Spxx>");
    for (int i = 0; i < v.lines.size(); ++i) {
        const VatInvoiceLine &x = v.lines.at(i);
        l << QStringLiteral("<Sph>");
        el(QStringLiteral("Xh"), QString::number(i + 1));
        el(QStringLiteral("Spmc"), x.项目);
        el(QStringLiteral("Ggxh"), x.规格型号);
        el(QStringLiteral("Jldw"), x.单位);
        el(QStringLiteral("Spbm"), x.商品编码);
        l << QStringLiteral("<Qyspbm>01</Qyspbm>") << QStringLiteral("<Syyhzcbz>0</Syyhzcbz>")
          << QStringLiteral("<Lslbz></Lslbz>") << QStringLiteral("<Yhzcsm></Yhzcsm>");
        el(QStringLiteral("Dj"), x.单价);
        el(QStringLiteral("Sl"), x.数量);
        el(QStringLiteral("Je"), x.金额);
        el(QStringLiteral("Slv"), x.税率);
        l << QStringLiteral("<Kce></Kce>") << QStringLiteral("</Sph>");
    }
    l << QStringLiteral("</Spxx>") << QStringLiteral("</Fp>") << QStringLiteral("</Fpsj>") << QStringLiteral("</Fpxx>")
      << QStringLiteral("</Kp>");
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString ImportFileRefusal(const VatInvoice &v)
{
    static const QString buyerFields[5] = {QStringLiteral("名称"), QStringLiteral("纳税人识别号"),
                                           QStringLiteral("地址、电话"), QStringLiteral("开户行及账号"),
                                           QStringLiteral("备注")};
    QList<std::pair<QString, QString>> texts;
    for (int i = 0; i < 5; ++i)
        texts.append({buyerFields[i], v.buyer[i]});
    for (const VatInvoiceLine &l : v.lines)
        texts << std::pair{QStringLiteral("项目"), l.项目} << std::pair{QStringLiteral("规格型号"), l.规格型号}
              << std::pair{QStringLiteral("单位"), l.单位};
    for (const auto &[field, text] : texts) {
        // Every value is one line of the file: no line breaks or tabs either.
        for (qsizetype at = 0; at < text.size(); ++at)
            if (text.at(at) < u' ')
                return dbtext::badCharacterMessage(field, text, at);
        if (const qsizetype at = dbtext::badCharacterAt(text); at >= 0)
            return dbtext::badCharacterMessage(field, text, at);
        if (const qsizetype at = OutsideGbkAt(text); at >= 0) {
            const qsizetype n = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
            return QStringLiteral("“%1”中的“%2”不能写入开票程序的导入文件（GBK 编码中没有这个字），请改用别的写法。")
                .arg(field, text.mid(at, n));
        }
    }
    return {};
}

VatResult ParseResultFile(const QByteArray &content)
{
    QString line = FromGbk(content);
    const qsizetype nl = line.indexOf(u'\n');
    if (nl >= 0)
        line.truncate(nl);
    line.remove(u'\r');
    VatResult r;
    const QStringList pieces = line.split(QStringLiteral("："));
    if (pieces.size() < 3)
        return r;
    const QStringList items = pieces.at(2).split(QStringLiteral("，"));
    bool ok = false;
    const double status = items.value(0).trimmed().toDouble(&ok);
    if (!ok)
        return r;
    if (status == 0) {
        r.status = VatResult::NotIssued;
        return r;
    }
    if (items.size() < 3 || items.at(2).trimmed().isEmpty())
        return r;
    r.status = VatResult::Issued;
    r.number = items.at(2).trimmed();
    return r;
}

} // namespace collection
