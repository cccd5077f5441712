// A stand-in for the outside VAT invoicing program: it watches an export
// directory for import files ("<document>.XML", GBK), reads each new one and
// answers in the write-back directory with "<document>_开票结果.txt" (GBK):
//
//   fake_vat_invoicer <exportDir> <writeBackDir> <mode> [number]
//
// modes: success   "开票结果：<doc>：1，开票成功，<number>", written in two
//                  parts a moment apart (a reader must wait until it is whole;
//                  fake_vat_invoicer.h tells a test when it is)
//        stalling  answers as success does, with two seconds between the parts
//        failure   "开票结果：<doc>：0，开票失败"
//        silent    reads the file and never answers
//        slow      answers as success does, but three seconds late
//        foreign   first writes another document's result, then this one's
//        malformed "开票结果：<doc>" (cannot be taken apart)
// Every import file it read is copied to <writeBackDir>/../received/.
#include "fakes/fake_vat_invoicer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringConverter>
#include <QThread>
#include <QTimer>

// pauseMs > 0 writes the text in two halves that far apart.
static void writeGbk(const QString &path, const QString &text, unsigned long pauseMs = 0)
{
    QStringEncoder enc("GB18030");
    const QByteArray bytes = enc.encode(text);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    if (pauseMs > 0) {
        f.write(bytes.left(bytes.size() / 2));
        f.flush();
        QThread::msleep(pauseMs);
        f.write(bytes.mid(bytes.size() / 2));
    } else {
        f.write(bytes);
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString exportDir = args.at(1), writeBackDir = args.at(2), mode = args.at(3);
    const QString number = args.value(4, QStringLiteral("00012004"));
    QSet<QString> seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QDir dir(exportDir);
        for (const QString &name : dir.entryList({QStringLiteral("*.XML")}, QDir::Files)) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            QDir(writeBackDir).mkpath(QStringLiteral("../received"));
            QFile::copy(dir.filePath(name), QDir(writeBackDir).filePath(QStringLiteral("../received/") + name));
            QStringDecoder dec("GB18030");
            const QString text = dec.decode(bytes);
            const QString doc = QRegularExpression(QStringLiteral("<Djh>(.*)</Djh>")).match(text).captured(1);
            const QString result = QDir(writeBackDir).filePath(doc + QStringLiteral("_开票结果.txt"));
            if (mode == QStringLiteral("slow"))
                QThread::msleep(3000);
            if (mode == QStringLiteral("success") || mode == QStringLiteral("slow") || mode == QStringLiteral("stalling")) {
                writeGbk(result, fake_vat::printedAnswer(doc, number), mode == QStringLiteral("stalling") ? 2000 : 700);
            } else if (mode == QStringLiteral("failure")) {
                writeGbk(result, QStringLiteral("开票结果：%1：0，开票失败\r\n").arg(doc));
            } else if (mode == QStringLiteral("foreign")) {
                writeGbk(QDir(writeBackDir).filePath(QStringLiteral("77700000001_开票结果.txt")),
                         QStringLiteral("开票结果：77700000001：1，开票成功，00012009\r\n"));
                QThread::msleep(600);
                writeGbk(result, QStringLiteral("开票结果：%1：1，开票成功，%2\r\n").arg(doc, number));
            } else if (mode == QStringLiteral("malformed")) {
                writeGbk(result, QStringLiteral("开票结果：%1\r\n").arg(doc));
            }
        }
    });
    timer.start(100);
    return app.exec();
}
