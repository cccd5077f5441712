#pragma once
// One run of the tax-control program's steps (a print or a refund): finds
// the program's window or starts the program (then runs the log-in steps),
// replays the stored steps through the desktop layer and captures the number
// of the invoice the program printed through the clipboard. It is a state
// machine that carries out one action at a time from the event loop; waits
// are counted in ticks of its timer (250 ms), so the host dialog stays
// responsive meanwhile.
#include "settlement/tax_control_settings.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

class Desktop;

namespace taxcontrol {

enum class RunKind { Print, Refund };

// What the host dialog offers to the steps that type values.
struct RunValues
{
    QString payer;                  // 输入付款人 (print)
    struct Line
    {
        QString code;               // charge item code (the item box's tag)
        QString price, quantity, amount;
    };
    Line lines[3];
    QString remark;                 // 输入备注 (print)
    QString originalNumber;         // 输入原发票号码 (refund)
    QString originalCode;           // 输入原发票代码 (refund)
};

// Said after a run that stopped once it had typed or clicked in the
// program: what it typed may still be in the program's boxes.
inline const QString kLeftInProgram =
    QStringLiteral("税控软件中可能还留有本次已输入的内容（付款人、金额、备注等）：请在税控软件中核对，不要照此打印；"
                   "下一次自动操作会先全选各栏原有的内容再输入，替换它们。");

// The leading number of a text (the decimal number it begins with, blanks
// ignored; "0" when none) written in its shortest form: "12.50" → "12.5",
// "" → "0".
QString ShortestLeadingNumber(const QString &text);
// The leading number as a value (0 when none).
double LeadingNumber(const QString &text);

class TaxControlRun : public QObject
{
    Q_OBJECT
public:
    enum class End {
        Completed,          // every step done and the final wait over: ask the closing question
        ProgramMissing,     // no window and no program file
        ProgramNotAllowed,  // the program file is not in this workstation's allowed list
        StartFailed,        // the program could not be started, or its window did not appear
        NotActive,          // the program's window was not the active one before a step
        BadStep,            // a step's numbers cannot be read, or a wait is too long
        CaptureEmpty,       // the clipboard held no number
        CaptureMismatch,    // the number is not among the free numbers (print)
    };

    struct Result
    {
        End end = End::Completed;
        QString message;        // what to tell the cashier; empty for Completed
        bool inLoginStage = false;   // the end came during the log-in steps
        QString captured;       // the last number captured (trimmed)
        bool loggedIn = false;  // the run started the program and ran the log-in steps
        // A step after the log-in clicked or typed in the program: a stop
        // after this may have left an invoice printed.
        bool acted = false;
    };

    // `matchNumber` is called with each captured number; it selects the
    // number in the host's list and says whether it was there.
    TaxControlRun(RunKind kind, TaxProgramSettings settings, RunValues values,
                  std::function<bool(const QString &)> matchNumber, QObject *parent = nullptr);

    void setTickInterval(int ms) { m_timer.setInterval(ms); }
    int tickInterval() const { return m_timer.interval(); }
    void start();
    bool isRunning() const { return m_running; }
    const Result &result() const { return m_result; }

    // The text a step of the given remark types into the program's box;
    // nullopt when the remark names no value of this run (it types nothing
    // and leaves the box alone). An empty text empties the box.
    std::optional<QString> remarkValue(const QString &remark, bool loginStage) const;

Q_SIGNALS:
    void finished();

private:
    struct Action
    {
        // AwaitActive: a = ticks still allowed, b = ticks in a row the window was seen active.
        enum Kind { Wait, CheckActive, MoveTo, MoveBy, Button, Click, Keys, Type, ClearClipboard, Capture,
                    Locate, AwaitActive } kind;
        int a = 0, b = 0;
        QString text;
    };

    void advance();
    void onTick();
    // One tick of waiting for the program's window to become the active one
    // after it was asked to: true when it has been active long enough to act.
    bool awaitActive(const Action &act);
    void notActive(int beforeStep);
    void expandStep(int index, bool login);
    // The first step whose numbers cannot be read, as the message to show;
    // empty when every step can be carried out.
    QString checkSteps() const;
    bool doAction(const Action &act);   // false when the run ended
    void finish(End end, const QString &message);
    Desktop &desk();

    RunKind m_kind;
    TaxProgramSettings m_settings;
    RunValues m_values;
    std::function<bool(const QString &)> m_match;
    QTimer m_timer;
    std::deque<Action> m_queue;
    int m_ticksLeft = 0;
    int m_nextStep = 0;
    bool m_inLogin = false;
    bool m_stepsDone = false;
    bool m_running = false;
    quint64 m_window = 0;
    Result m_result;
};

} // namespace taxcontrol
