#include "settlement/tax_control_run.h"

#include "platform/desktop.h"

#include <QFileInfo>
#include <cmath>
#include <optional>

namespace taxcontrol {

namespace {

const QString kClick = QStringLiteral("鼠标单击");
const QString kDoubleClick = QStringLiteral("鼠标双击");
const QString kMove = QStringLiteral("鼠标移动");
const QString kDrag = QStringLiteral("鼠标选中");
const QString kKeys = QStringLiteral("键盘操作");
const QString kCapture = QStringLiteral("获取发票编号");
const QString kDelay = QStringLiteral("延时");
// Selects everything in the box that has the keyboard, before a value is typed.
const QString kSelectAll = QStringLiteral("^a");

// After the program's window was asked to come to the front: the ticks it
// may take (about 10 s at the usual tick), and the ticks in a row it must be
// seen active before the first step acts on it.
constexpr int kActivationTicks = 40;
constexpr int kActiveTicksBeforeActing = 3;

const QString kProgramMissing = QStringLiteral("未找到税控软件，请确认是否安装了税控发票打印软件");
const QString kCaptureEmpty = QStringLiteral("未能获取税控机上的发票号码，请重新按[打印发票]按钮");
const QString kCaptureMismatch =
    QStringLiteral("税控机上的发票号码与数据库内发票号码不匹配！\n可能选择票据簿有无，请重新选择票据簿");

// Sign, integer digits and fraction digits of the number a text begins with.
struct Leading
{
    bool negative = false;
    QString whole, fraction;
    bool any = false;
};

Leading parseLeading(const QString &text)
{
    QString s = text;
    s.remove(u' ');
    Leading n;
    qsizetype i = 0;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+')) {
        n.negative = s.at(i) == u'-';
        ++i;
    }
    while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        n.whole += s.at(i++);
        n.any = true;
    }
    if (i < s.size() && s.at(i) == u'.') {
        ++i;
        while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
            n.fraction += s.at(i++);
            n.any = true;
        }
    }
    return n;
}

// A whole number of pixels from a step's X or Y: a number written as text,
// rounded halves to even; nullopt when the text is not a number.
std::optional<int> pixels(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e6)
        return std::nullopt;
    return int(std::nearbyint(v));
}

} // namespace

QString ShortestLeadingNumber(const QString &text)
{
    Leading n = parseLeading(text);
    while (n.whole.size() > 1 && n.whole.startsWith(u'0'))
        n.whole.remove(0, 1);
    if (n.whole.isEmpty())
        n.whole = QStringLiteral("0");
    while (n.fraction.endsWith(u'0'))
        n.fraction.chop(1);
    QString out = n.whole;
    if (!n.fraction.isEmpty())
        out += u'.' + n.fraction;
    if (n.negative && out != u"0")
        out.prepend(u'-');
    return out;
}

double LeadingNumber(const QString &text)
{
    return ShortestLeadingNumber(text).toDouble();
}

TaxControlRun::TaxControlRun(RunKind kind, TaxProgramSettings settings, RunValues values,
                             std::function<bool(const QString &)> matchNumber, QObject *parent)
    : QObject(parent), m_kind(kind), m_settings(std::move(settings)), m_values(std::move(values)),
      m_match(std::move(matchNumber))
{
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, &TaxControlRun::onTick);
}

Desktop &TaxControlRun::desk()
{
    return desktop::instance();
}

void TaxControlRun::start()
{
    if (m_running)
        return;
    m_running = true;
    m_result = Result{};
    m_queue.clear();
    m_stepsDone = false;
    // The whole table is checked before anything is done: a bad value late in
    // it must not stop a run that has half filled in the program.
    const QString bad = checkSteps();
    if (!bad.isEmpty()) {
        finish(End::BadStep, bad);
        return;
    }
    // Only the program's own window, by its exact title: never one whose title
    // merely begins with it, never a window of this program.
    m_window = m_settings.windowTitle.isEmpty() ? 0 : desk().findProgramWindow(m_settings.windowTitle);
    if (m_window) {
        desk().activateWindow(m_window);
        m_queue.push_back({Action::AwaitActive, kActivationTicks, 0});
        m_nextStep = 0;
        while (m_nextStep < m_settings.steps.size() && m_settings.steps.at(m_nextStep).Stage == kLoginStage)
            ++m_nextStep;
        m_inLogin = false;
    } else {
        // A relative name is taken in the program's own folder; the file
        // started is exactly the one checked against the allowed list.
        const QString path = ResolveProgramPath(m_settings.programPath);
        if (path.isEmpty()) {
            finish(End::ProgramMissing, kProgramMissing);
            return;
        }
        if (!IsProgramAllowed(path)) {
            finish(End::ProgramNotAllowed,
                   QStringLiteral("本机未允许启动税控软件“%1”。\n请在本机设置中登记它（Vantrel 组的 %2 项），或先手工启动它。")
                       .arg(path, kAllowedProgramsKey));
            return;
        }
        if (!desk().startProgram(path)) {
            finish(End::StartFailed, QStringLiteral("无法启动税控软件“%1”").arg(path));
            return;
        }
        m_result.loggedIn = true;
        m_queue.push_back({Action::Wait, 8});
        m_queue.push_back({Action::Locate});
        m_queue.push_back({Action::AwaitActive, kActivationTicks, 0});
        m_nextStep = 0;
        m_inLogin = true;
    }
    QTimer::singleShot(0, this, &TaxControlRun::advance);
}

void TaxControlRun::onTick()
{
    if (--m_ticksLeft > 0)
        return;
    m_timer.stop();
    advance();
}

void TaxControlRun::advance()
{
    if (!m_running)
        return;
    while (m_queue.empty()) {
        if (m_stepsDone) {
            finish(End::Completed, {});
            return;
        }
        if (m_nextStep < m_settings.steps.size()) {
            const AutomationStep &st = m_settings.steps.at(m_nextStep);
            const bool login = m_inLogin && st.Stage == kLoginStage;
            if (m_inLogin && !login)
                m_inLogin = false;
            m_result.inLoginStage = login;
            expandStep(m_nextStep++, login);
            if (!m_running)
                return;
        } else {
            m_stepsDone = true;
            m_result.inLoginStage = false;
            m_queue.push_back({Action::Wait, 4});
        }
    }
    const Action act = m_queue.front();
    m_queue.pop_front();
    if (act.kind == Action::AwaitActive) {
        if (!awaitActive(act))
            return;
    } else if (act.kind == Action::Wait) {
        if (act.a > 0) {
            m_ticksLeft = act.a;
            m_timer.start();
            return;
        }
    } else if (!doAction(act)) {
        return;
    }
    QTimer::singleShot(0, this, &TaxControlRun::advance);
}

bool TaxControlRun::awaitActive(const Action &act)
{
    // Asking for the focus is not getting it: without a window manager the
    // request is carried out by whoever comes last, and a window of this
    // program being shown (the dialog that started the run) may take the
    // focus back a moment later. Nothing is typed or clicked until the
    // window has stayed the active one for a few ticks; while it is not, it
    // is asked again, for a bounded time, and then the run stops before its
    // first step as for a window that is not the current one.
    const bool active = m_window && desk().activeWindow() == m_window;
    if (active && act.b >= kActiveTicksBeforeActing)
        return true;
    if (act.a <= 0) {
        notActive(m_nextStep + 1);
        return false;
    }
    if (!active && m_window)
        desk().activateWindow(m_window);
    m_queue.push_front({Action::AwaitActive, act.a - 1, active ? act.b + 1 : 0});
    m_ticksLeft = 1;
    m_timer.start();
    return false;
}

void TaxControlRun::notActive(int beforeStep)
{
    finish(End::NotActive, QStringLiteral("税控软件“%1”的窗口不是当前窗口（第 %2 步之前），自动操作已停止。\n"
                                          "请让它显示在最前面，再重新操作。")
                               .arg(m_settings.windowTitle)
                               .arg(beforeStep));
}

QString TaxControlRun::checkSteps() const
{
    for (int index = 0; index < m_settings.steps.size(); ++index) {
        const AutomationStep &st = m_settings.steps.at(index);
        const QString &type = st.Operate_type;
        QString what;
        if (type == kClick || type == kDoubleClick) {
            if (!pixels(st.X) || !pixels(st.Y))
                what = QStringLiteral("X、Y 须为数字");
        } else if (type == kMove || type == kDrag) {
            if (!pixels(st.X))
                what = QStringLiteral("X 须为数字");
        } else if (type == kDelay) {
            if (std::nearbyint(LeadingNumber(st.X)) > 32767)
                what = QStringLiteral("延时超过 32767");
        } else if (type == kKeys && st.KeyString.isEmpty() && st.Remark.startsWith(u"按经营项目位置")) {
            for (const TaxProgramItem &item : m_settings.items)
                if (std::fabs((item.XM_Xu - 1) * LeadingNumber(st.X)) > 1e6)
                    what = QStringLiteral("X 过大");
        }
        if (!what.isEmpty())
            return QStringLiteral("税控操作步骤设置有误（第 %1 步，ID %2，%3）：%4\n没有做任何操作。")
                .arg(index + 1).arg(st.ID).arg(type, what);
    }
    return {};
}

std::optional<QString> TaxControlRun::remarkValue(const QString &remark, bool loginStage) const
{
    if (remark == u"输入用户名")
        return m_settings.operatorUserNum;
    if (remark == u"输入密码")
        return m_settings.operatorPassword;
    if (m_kind == RunKind::Refund) {
        if (remark == u"输入原发票号码")
            return m_values.originalNumber;
        if (remark == u"输入原发票代码")
            return m_values.originalCode;
        return std::nullopt;
    }
    if (remark == u"输入付款人")
        return m_values.payer;
    if (remark == u"输入备注")
        return m_values.remark;
    if (remark == u"输入单价1")
        return loginStage ? m_values.lines[0].price : ShortestLeadingNumber(m_values.lines[0].price);
    if (remark == u"输入数量1")
        return loginStage ? m_values.lines[0].quantity : ShortestLeadingNumber(m_values.lines[0].quantity);
    for (int line = 0; line < 3; ++line) {
        const QString n = QString::number(line + 1);
        if (remark == QStringLiteral("输入金额") + n)
            return m_values.lines[line].amount;
        if (line > 0 && remark == QStringLiteral("输入单价") + n)
            return m_values.lines[line].price;
        if (line > 0 && remark == QStringLiteral("输入数量") + n)
            return m_values.lines[line].quantity;
    }
    return std::nullopt;
}

void TaxControlRun::expandStep(int index, bool login)
{
    const AutomationStep &st = m_settings.steps.at(index);
    const QString &type = st.Operate_type;
    auto bad = [&](const QString &what) {
        finish(End::BadStep, QStringLiteral("税控操作步骤设置有误（第 %1 步，ID %2，%3）：%4")
                                 .arg(index + 1).arg(st.ID).arg(type, what));
    };
    const bool known = type == kClick || type == kDoubleClick || type == kMove || type == kDrag || type == kKeys
                       || type == kCapture || type == kDelay;
    if (!known)
        return;
    m_queue.push_back({Action::CheckActive, index + 1});
    if (type == kClick || type == kDoubleClick) {
        const auto x = pixels(st.X), y = pixels(st.Y);
        if (!x || !y)
            return bad(QStringLiteral("X、Y 须为数字"));
        m_queue.push_back({Action::MoveTo, *x, *y});
        m_queue.push_back({Action::Click});
        if (type == kDoubleClick)
            m_queue.push_back({Action::Click});
        if (type == kClick || !login)
            m_queue.push_back({Action::Wait, 1});
    } else if (type == kMove || type == kDrag) {
        const auto x = pixels(st.X);
        if (!x)
            return bad(QStringLiteral("X 须为数字"));
        if (type == kDrag)
            m_queue.push_back({Action::Button, 1});
        m_queue.push_back({Action::MoveBy, *x, 0});
        if (type == kDrag)
            m_queue.push_back({Action::Button, 0});
    } else if (type == kKeys) {
        if (!st.KeyString.isEmpty()) {
            m_queue.push_back({Action::Keys, 0, 0, st.KeyString});
            return;
        }
        const QString &remark = st.Remark;
        const bool byPosition = remark.startsWith(u"按经营项目位置");
        const bool byNumber = remark.startsWith(u"按经营项目编号");
        if (byPosition || byNumber) {
            const int line = remark.right(1).toInt() - 1;
            if (m_kind != RunKind::Print || line < 0 || line > 2 || remark.size() != 8)
                return;
            const QString code = m_values.lines[line].code;
            if (code.isEmpty())
                return;   // an empty line chooses no item
            for (const TaxProgramItem &item : m_settings.items) {
                if (item.项目编号 != code)
                    continue;
                if (byPosition) {
                    const double dy = (item.XM_Xu - 1) * LeadingNumber(st.X);
                    if (std::fabs(dy) > 1e6)
                        return bad(QStringLiteral("X 过大"));
                    m_queue.push_back({Action::MoveBy, 0, int(std::nearbyint(dy))});
                    m_queue.push_back({Action::Click});
                } else {
                    m_queue.push_back({Action::Keys, 0, 0, kSelectAll});
                    m_queue.push_back({Action::Type, 0, 0, item.XM_Num});
                    m_queue.push_back({Action::Keys, 0, 0, QStringLiteral("{ENTER}")});
                }
                return;
            }
            return;
        }
        // A value replaces what the box holds: a run that stopped halfway
        // (or a hand at the keyboard) may have left text there, which typing
        // alone would extend ("郑浩郑浩"). An empty value empties the box.
        if (const std::optional<QString> value = remarkValue(remark, login)) {
            m_queue.push_back({Action::Keys, 0, 0, kSelectAll});
            if (value->isEmpty())
                m_queue.push_back({Action::Keys, 0, 0, QStringLiteral("{DEL}")});
            else
                m_queue.push_back({Action::Type, 0, 0, *value});
        }
    } else if (type == kCapture) {
        if (login) {
            m_queue.push_back({Action::Button, 1});
            m_queue.push_back({Action::MoveBy, 90, 0});
            m_queue.push_back({Action::Button, 0});
            m_queue.push_back({Action::Wait, 2});
        }
        m_queue.push_back({Action::ClearClipboard});
        m_queue.push_back({Action::Keys, 0, 0, login ? QStringLiteral("^({C})") : QStringLiteral("^C")});
        m_queue.push_back({Action::Wait, 3});
        m_queue.push_back({Action::Capture, login ? 1 : 0});
    } else if (type == kDelay) {
        const double n = std::nearbyint(LeadingNumber(st.X));
        if (n > 32767)
            return bad(QStringLiteral("延时超过 32767"));
        m_queue.push_back({Action::Wait, int(n)});
    }
}

bool TaxControlRun::doAction(const Action &act)
{
    Desktop &d = desk();
    switch (act.kind) {
    case Action::MoveTo:
    case Action::MoveBy:
    case Action::Button:
    case Action::Click:
    case Action::Keys:
    case Action::Type:
        if (!m_result.inLoginStage)
            m_result.acted = true;
        break;
    default:
        break;
    }
    switch (act.kind) {
    case Action::CheckActive:
        if (!m_window || d.activeWindow() != m_window) {
            notActive(act.a);
            return false;
        }
        return true;
    case Action::Locate:
        m_window = d.findProgramWindow(m_settings.windowTitle);
        if (!m_window) {
            finish(End::StartFailed,
                   QStringLiteral("税控软件已启动，但未找到标题为“%1”的窗口").arg(m_settings.windowTitle));
            return false;
        }
        d.activateWindow(m_window);
        return true;
    case Action::MoveTo:
        d.moveMouse(QPoint(act.a, act.b));
        return true;
    case Action::MoveBy:
        d.moveMouseBy(act.a, act.b);
        return true;
    case Action::Button:
        d.mouseButton(act.a != 0);
        return true;
    case Action::Click:
        d.click(false);
        return true;
    case Action::Keys:
        d.sendKeys(act.text);
        return true;
    case Action::Type:
        d.typeText(act.text);
        return true;
    case Action::ClearClipboard:
        d.setClipboardText(QString());
        return true;
    case Action::Capture: {
        const QString number = d.clipboardText().trimmed();
        m_result.captured = number;
        const bool login = act.a != 0;
        if (number.isEmpty()) {
            if (m_kind == RunKind::Refund && login)
                return true;
            finish(End::CaptureEmpty, kCaptureEmpty);
            return false;
        }
        const bool found = m_match ? m_match(number) : false;
        if (!found && m_kind == RunKind::Print) {
            finish(End::CaptureMismatch, kCaptureMismatch);
            return false;
        }
        return true;
    }
    case Action::Wait:
    case Action::AwaitActive:
        return true;
    }
    return true;
}

void TaxControlRun::finish(End end, const QString &message)
{
    m_timer.stop();
    m_queue.clear();
    m_running = false;
    m_result.end = end;
    m_result.message = message;
    Q_EMIT finished();
}

} // namespace taxcontrol
