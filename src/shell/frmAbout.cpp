/*
 * Builds and runs the about box that names the program, its version and the suite it belongs to.
 * The constructor creates a banner picture, text labels, a two-line separator and two buttons,
 * stacks them in fixed layouts and wires the buttons. Form_Load must run after the box is placed
 * in an MDI sub-window: it fixes that sub-window's frame, centres the box and fills in the version
 * texts. OK, Enter and Esc all go through cmdOK_Click, which closes the hosting sub-window when
 * there is one.
 */
#include "shell/frmAbout.h"

#include "common/helpers.h"
#include "common/message_box.h"
#include "shell/main_window_pictures.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于Quillon系统2011版"));

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setPixmap(QPixmap::fromImage(pictures::bannerImage()));
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The banner's height is 810 divided by pictures::kTwipsPerPixel; the Ignored horizontal
    // policy keeps the picture's width from widening the fixed-size box.
    Picture1->setFixedHeight(810 / pictures::kTwipsPerPixel);
    Picture1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    // The name line is four points larger than the default font and bold.
    QFont big = Label7->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    Label7->setFont(big);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // lblVersion keeps this fixed text; lblTitle and Label7 stay empty until Form_Load fills them.
    lblVersion = new QLabel(QStringLiteral("版本"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    // A white line stacked over a gray one makes a two-tone separator above the buttons.
    Line1_0 = new QFrame(this);
    Line1_0->setObjectName(QStringLiteral("Line1(0)"));
    Line1_0->setFrameShape(QFrame::HLine);
    Line1_0->setStyleSheet(QStringLiteral("color: white;"));
    Line1_1 = new QFrame(this);
    Line1_1->setObjectName(QStringLiteral("Line1(1)"));
    Line1_1->setFrameShape(QFrame::HLine);
    Line1_1->setStyleSheet(QStringLiteral("color: gray;"));

    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("系统信息"), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Only OK is the default button, so Enter never presses the system-information button.
    cmdSysInfo->setAutoDefault(false);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(24, 12, 24, 0);
    text->addWidget(Label7);
    text->addWidget(lblVersion);
    text->addWidget(lblTitle);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 12);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    auto *layout = new QVBoxLayout(this);
    // The banner sits flush with the edges, while the text and buttons are inset by their own
    // margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Picture1);
    layout->addLayout(text);
    layout->addStretch();
    layout->addWidget(Line1_0);
    layout->addWidget(Line1_1);
    layout->addLayout(buttons);
    setFixedSize(480, 250);

    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
}

void frmAbout::Form_Load()
{
    // A fixed border without caption buttons, inside the main window.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        // Changing window flags hides the window, so it is shown again after the frame is resized
        // to fit and fixed.
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        sub->adjustSize();
        sub->setFixedSize(sub->size());
        sub->show();
    }
    CenterInMdi(this);
    // Label7 reads as "Vantrel系统" followed by major, minor and patch joined by dots.
    Label7->setText(QStringLiteral("Vantrel系统%1.%2.%3")
                        .arg(VANTREL_VERSION_MAJOR)
                        .arg(VANTREL_VERSION_MINOR)
                        .arg(VANTREL_VERSION_PATCH));
    lblTitle->setText(QStringLiteral("Quillon系统2011版的一部分"));
}

void frmAbout::StartSysInfo()
{
    msg::show(QStringLiteral("此时系统信息不可用"));
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::cmdOK_Click()
{
    // Closes the hosting MDI frame when there is one; a stand-alone box closes itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

// Closing (also through the main window's log-off) simply closes; the
// dialog's own close handling would turn it into a cancel.
void frmAbout::closeEvent(QCloseEvent *event)
{
    event->accept();
}

// Enter and Esc take the same path as the OK button.
void frmAbout::accept() { cmdOK_Click(); }
void frmAbout::reject() { cmdOK_Click(); }
