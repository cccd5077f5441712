#pragma once
// Message and input boxes. Windows show every message through here, so tests
// can read what was shown and script the answers.
#include <QList>
#include <functional>
#include <QStringList>
#include <QString>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace msg {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
// The answer: which button was pressed.
enum Answer { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

// The title of messages that carry none of their own.
QString programTitle();          // "Ostrand"
// The running program file's name without extension.
QString fileTitle();

Answer show(const QString &text, Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
            const QString &title = {}, QWidget *parent = nullptr);
inline Answer info(const QString &text, const QString &title = {})
{
    return show(text, Icon::Information, Buttons::Ok, title);
}
inline bool askYesNo(const QString &text, const QString &title = {}, Icon icon = Icon::Question)
{
    return show(text, icon, Buttons::YesNo, title) == Yes;
}

// A question where Enter must not go on (one whose 是 charges, prints,
// records, deletes or voids): the box opens with 否 as its default button
// (取消 for the buttons OkCancel), and tests answer that unless they queue
// another answer. Esc answers it too.
Answer askDefaultNo(const QString &text, Icon icon = Icon::Question, const QString &title = {},
                    QWidget *parent = nullptr, Buttons buttons = Buttons::YesNo);

// A question with a third answer that moves nothing: its 是, 否 and 取消
// buttons carry the texts given (saying what each answer does), the box
// opens with 取消 as its default, and Esc or the frame answer Cancel. Tests
// answer Cancel unless they queue another answer.
Answer askOrCancel(const QString &text, const QString &yesText, const QString &noText, const QString &cancelText,
                   Icon icon = Icon::Question, const QString &title = {}, QWidget *parent = nullptr);

// The box show() opens, built but not yet shown (for looking at it in tests).
// It is readable over any window: colours an owner's style sheet sets for
// its own labels and buttons do not reach it.
std::unique_ptr<QMessageBox> buildBox(const QString &text, Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
                                      const QString &title = {}, QWidget *parent = nullptr);

// An input box; nullopt when cancelled.
std::optional<QString> input(const QString &prompt, const QString &title = {},
                             const QString &initial = {}, QWidget *parent = nullptr);

// How many times the cashier may have acted since the program started: one
// more at every box shown here (whether a Recorder answers it or a person),
// and every time the program waits for input (a dialog's or the main
// window's event loop). What a window read from the database before the
// count last moved may since have changed at another workstation.
quint64 waits();

// What tests see: every box shown while a Recorder lives is recorded and
// answered from its queue (or with the first button when the queue is empty)
// instead of being shown.
struct Shown
{
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    bool isInput = false;
    bool busyPointer = false;   // the hourglass pointer was up when the box opened
    bool defaultNo = false;     // 否 is the default button
    bool defaultCancel = false; // 取消 is the default button (askOrCancel)
    QStringList buttonTexts;    // the buttons' own texts, when given (askOrCancel)
    // A database transaction of this thread was open when the box opened:
    // its locks (on SQLite, the file's write lock) were held while it waited
    // for the cashier. Never so in the program.
    bool inTransaction = false;
};

class Recorder
{
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    void answer(Answer a) { m_answers.append(a); }
    void answerInput(const std::optional<QString> &text) { m_inputs.append(text); }
    qsizetype pendingAnswers() const { return m_answers.size(); }
    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;
    QString last() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    void clear() { m_shown.clear(); }
    // Run as each box is shown, before it is answered: what happens
    // elsewhere (another workstation) while the cashier reads it.
    void whenShown(std::function<void(const QString &text)> f) { m_whenShown = std::move(f); }
    // Answers each box the queue does not (a test's cashier reading the
    // box), after whenShown ran; an input box is answered by `input`.
    void answerWith(std::function<Answer(const Shown &box)> answer,
                    std::function<std::optional<QString>(const Shown &box)> input = {})
    {
        m_answerer = std::move(answer);
        m_inputAnswerer = std::move(input);
    }

private:
    void record(const Shown &s);
    friend Answer show(const QString &, Icon, Buttons, const QString &, QWidget *);
    friend Answer askDefaultNo(const QString &, Icon, const QString &, QWidget *, Buttons);
    friend Answer askOrCancel(const QString &, const QString &, const QString &, const QString &, Icon, const QString &,
                              QWidget *);
    friend std::optional<QString> input(const QString &, const QString &, const QString &, QWidget *);
    QList<Shown> m_shown;
    QList<Answer> m_answers;
    QList<std::optional<QString>> m_inputs;
    Recorder *m_previous = nullptr;
    std::function<void(const QString &)> m_whenShown;
    std::function<Answer(const Shown &)> m_answerer;
    std::function<std::optional<QString>(const Shown &)> m_inputAnswerer;
};

} // namespace msg
