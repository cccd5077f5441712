// Attachment names and the types never handed to the document opener.
#include "discounts/attachment_files.h"
#include "platform/file_locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace discounts;

TEST(AttachmentFiles, NamesAreSanitised)
{
    const std::pair<const char *, const char *> cases[] = {
        {"合同.pdf", "合同.pdf"},
        {"C:\\Users\\a\\证明.docx", "证明.docx"},
        {"/home/a/../../etc/passwd", "passwd"},
        {"..\\..\\x.txt", "x.txt"},
        {"..", "附件"},
        {"", "附件"},
        {"a<b>c:d\"e|f?g*.txt", "a_b_c_d_e_f_g_.txt"},
        {"tab\tname.txt", "tab_name.txt"},
        {"  .hidden.txt ", "hidden.txt"},
        {"-rf.txt", "rf.txt"},
        {"trailing.pdf...", "trailing.pdf"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(sanitisedFileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    const QString longName = QString(300, u'长') + QStringLiteral(".pdf");
    const QString cut = sanitisedFileName(longName);
    EXPECT_LE(cut.toUtf8().size(), kMaxFileNameBytes);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".pdf")));
}

TEST(AttachmentFiles, LongNamesAreCutByBytesAndCanBeWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    locations::setDataFolder(dir.path());
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x84");   // a character of two UTF-16 units
    const struct
    {
        const char *name;
        QString in;
        QString suffix;
    } cases[] = {
        {"85 Chinese characters", QString(85, u'证') + QStringLiteral(".pdf"), QStringLiteral(".pdf")},
        {"300 Chinese characters", QString(300, u'证') + QStringLiteral(".docx"), QStringLiteral(".docx")},
        {"characters of four bytes", emoji.repeated(120) + QStringLiteral(".png"), QStringLiteral(".png")},
        {"no suffix", QString(200, u'证'), QString()},
        {"ASCII", QString(400, u'a') + QStringLiteral(".txt"), QStringLiteral(".txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = sanitisedFileName(c.in);
        EXPECT_LE(cut.toUtf8().size(), kMaxFileNameBytes);
        EXPECT_GT(cut.toUtf8().size(), kMaxFileNameBytes - 4);
        EXPECT_TRUE(cut.endsWith(c.suffix));
        EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut) << "no character split";
        QString error;
        const QString path = writeTemporaryCopy(c.in, QByteArray("x"), &error);
        EXPECT_FALSE(path.isEmpty()) << error.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
    // A short name stays as it is.
    EXPECT_EQ(sanitisedFileName(QString(60, u'证') + QStringLiteral(".pdf")), QString(60, u'证') + QStringLiteral(".pdf"));
}

TEST(AttachmentFiles, ProgramsAndScriptsAreRefused)
{
    for (const char *name : {"setup.exe", "RUN.BAT", "a.cmd", "x.vbs", "x.js", "x.ps1", "install.sh", "tool.py",
                             "app.desktop", "lib.so", "x.msi", "report.pdf.exe", "a.jar", "link.lnk", "a.exe."})
        EXPECT_TRUE(isRefusedAttachment(QString::fromUtf8(name))) << name;
    for (const char *name : {"合同.pdf", "photo.JPG", "清单.xlsx", "说明.docx", "notes.txt", "scan.png", "noextension"})
        EXPECT_FALSE(isRefusedAttachment(QString::fromUtf8(name), "plain words")) << name;
    // By content, whatever the name.
    EXPECT_TRUE(isRefusedAttachment(QStringLiteral("invoice.pdf"), QByteArray("MZ\x90\x00", 4)));
    EXPECT_TRUE(isRefusedAttachment(QStringLiteral("readme.txt"), QByteArray("\x7f" "ELF\x02\x01", 6)));
    EXPECT_TRUE(isRefusedAttachment(QStringLiteral("notes"), QByteArray("#!/bin/sh\nrm -rf ~\n")));
    EXPECT_FALSE(isRefusedAttachment(QStringLiteral("scan.pdf"), QByteArray("%PDF-1.4\n")));
}

TEST(AttachmentFiles, TemporaryCopyIsPrivateAndReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    locations::setDataFolder(dir.path());
    QString error;
    const QString first = writeTemporaryCopy(QStringLiteral("..\\证明.txt"), QByteArray(100, 'a'), &error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("证明.txt"));
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(attachmentTempFolder()).absolutePath());
    // A shorter attachment of the same name replaces the longer copy fully.
    const QString second = writeTemporaryCopy(QStringLiteral("证明.txt"), QByteArray("bc"), &error);
    EXPECT_EQ(second, first);
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("bc"));
    EXPECT_FALSE(QFileInfo(second).isExecutable());
    const auto folderPerms = QFileInfo(attachmentTempFolder()).permissions();
    EXPECT_FALSE(folderPerms & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // A link planted under the name is replaced, not written through.
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("keep");
    t.close();
    const QString linkPath = QDir(attachmentTempFolder()).filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, linkPath));
    EXPECT_FALSE(writeTemporaryCopy(QStringLiteral("link.txt"), QByteArray("new"), &error).isEmpty());
    QFile back(target);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("keep"));
    locations::setDataFolder({});
}
