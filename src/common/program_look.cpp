/*
 * Gives the program a Chinese locale, Chinese standard widget texts and a drawn icon. applyLocale
 * sets the default locale on every call but installs translators only once, and only after the
 * application object exists. It installs a built-in translator that answers from a fixed table,
 * then the toolkit's qtbase translation if that file loads. icon draws its pixmaps once and caches
 * them, and apply runs both and sets the icon for every window.
 */
#include "common/program_look.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTranslator>

namespace program_look {
namespace {

// The standard texts the toolkit asks to be translated, in Chinese. They
// hold where the toolkit's own translation files are not installed.
class StandardTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // This reports non-empty because the translator loads no file, and the base class would
    // otherwise count it as empty.
    bool isEmpty() const override { return false; }
    // Looks up "context|source text", ignoring the disambiguation and plural count. An empty
    // result means no translation here, so the toolkit moves on to another translator or keeps the
    // source text.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // The table is a function-local static, built once on the first lookup.
        static const QHash<QString, QString> texts = {
            // buttons of dialogs and message boxes
            {"QPlatformTheme|OK", "确定"}, {"QPlatformTheme|Save", "保存"},
            {"QPlatformTheme|Save All", "全部保存"}, {"QPlatformTheme|Open", "打开"},
            {"QPlatformTheme|&Yes", "是(&Y)"}, {"QPlatformTheme|Yes to &All", "全部是(&A)"},
            {"QPlatformTheme|&No", "否(&N)"}, {"QPlatformTheme|N&o to All", "全部否(&O)"},
            {"QPlatformTheme|Abort", "中止"}, {"QPlatformTheme|Retry", "重试"},
            {"QPlatformTheme|Ignore", "忽略"}, {"QPlatformTheme|Close", "关闭"},
            {"QPlatformTheme|Cancel", "取消"}, {"QPlatformTheme|Discard", "放弃"},
            {"QPlatformTheme|Help", "帮助"}, {"QPlatformTheme|Apply", "应用"},
            {"QPlatformTheme|Reset", "重置"}, {"QPlatformTheme|Restore Defaults", "恢复默认值"},
            {"QPlatformTheme|Don't Save", "不保存"}, {"QPlatformTheme|Close without Saving", "关闭不保存"},
            {"QMessageBox|Show Details...", "显示详细信息..."}, {"QMessageBox|Hide Details...", "隐藏详细信息..."},
            // the edit menu of text boxes
            {"QLineEdit|&Undo", "撤销(&U)"}, {"QLineEdit|&Redo", "重做(&R)"}, {"QLineEdit|Cu&t", "剪切(&T)"},
            {"QLineEdit|&Copy", "复制(&C)"}, {"QLineEdit|&Paste", "粘贴(&P)"}, {"QLineEdit|Delete", "删除"},
            {"QLineEdit|Select All", "全选"},
            {"QWidgetTextControl|&Undo", "撤销(&U)"}, {"QWidgetTextControl|&Redo", "重做(&R)"},
            {"QWidgetTextControl|Cu&t", "剪切(&T)"}, {"QWidgetTextControl|&Copy", "复制(&C)"},
            {"QWidgetTextControl|&Paste", "粘贴(&P)"}, {"QWidgetTextControl|Delete", "删除"},
            {"QWidgetTextControl|Select All", "全选"},
            {"QWidgetTextControl|Copy &Link Location", "复制链接地址(&L)"},
            // the MDI child windows' menu
            {"QMdiSubWindow|&Restore", "还原(&R)"}, {"QMdiSubWindow|&Move", "移动(&M)"},
            {"QMdiSubWindow|&Size", "大小(&S)"}, {"QMdiSubWindow|Mi&nimize", "最小化(&N)"},
            {"QMdiSubWindow|Ma&ximize", "最大化(&X)"}, {"QMdiSubWindow|Stay on &Top", "置顶(&T)"},
            {"QMdiSubWindow|&Close", "关闭(&C)"}, {"QMdiSubWindow|Minimize", "最小化"},
            {"QMdiSubWindow|Restore Down", "向下还原"}, {"QMdiSubWindow|Close", "关闭"},
            {"QMdiSubWindow|Maximize", "最大化"}, {"QMdiSubWindow|Restore", "还原"},
            {"QMdiSubWindow|Help", "帮助"}, {"QMdiSubWindow|Menu", "菜单"},
        };
        // For example, context "QPlatformTheme" with source "OK" gives the key
        // "QPlatformTheme|OK", which maps to "确定".
        const auto it = texts.constFind(QString::fromUtf8(context) + u'|' + QString::fromUtf8(sourceText));
        return it == texts.constEnd() ? QString() : it.value();
    }
};

QPixmap drawIcon(int size)
{
    // The pixmap is filled transparent so the corners outside the rounded square stay clear.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the antialiased outline inside the pixmap; at size 16 the square
    // spans 0.5 to 15.5.
    const QRectF square(0.5, 0.5, size - 1.0, size - 1.0);
    QPainterPath path;
    // The corner radius is 18% of the size, about 2.9 px at 16.
    path.addRoundedRect(square, size * 0.18, size * 0.18);
    // A diagonal gradient runs from the top-left to the bottom-right corner between two fixed
    // colours.
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    fill.setColorAt(0, QColor(0x2e, 0x75, 0xb6));
    fill.setColorAt(1, QColor(0x1f, 0x4e, 0x79));
    p.fillPath(path, fill);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The letter is 72% of the size but at least 8 px: 11 px at 16, and 184 px at 256.
    font.setPixelSize(qMax(8, int(size * 0.72)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(square, Qt::AlignCenter, QStringLiteral("P"));
    return pixmap;
}

} // namespace

void applyLocale()
{
    // The default locale is set on every call, even before an application exists.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    static bool installed = false;
    // Without an application this returns before setting `installed`, so a later call made after
    // the application exists still installs the translators.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    // Searched last to first: the toolkit's own files, where present, win.
    QCoreApplication::installTranslator(new StandardTexts(QCoreApplication::instance()));
    // The application object owns the translator; one that fails to load is deleted instead of
    // installed.
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

QIcon icon()
{
    // The lambda runs once on the first call and adds seven sizes, from 16 to 256.
    static const QIcon drawn = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            i.addPixmap(drawIcon(size));
        return i;
    }();
    return drawn;
}

void apply()
{
    applyLocale();
    // The icon becomes every window's default, so windows without their own show this one.
    QApplication::setWindowIcon(icon());
}

} // namespace program_look
