#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

// The program's exceptions. Handlers let them escape; guarded() shows them.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)) { }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override;

private:
    QString m_message;
    mutable QByteArray m_what;
};

class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

// The application title: the taskbar text and the caption of error boxes.
inline const QString kApplicationTitle = QStringLiteral("Quillory Desktop");

// The text of the standard error display: the message, with a full stop added when its last
// character sorts after '.'.
QString standardErrorText(const QString &message);

// Shows an error box (error icon, the application title as caption). Tests replace the display
// so that nothing blocks on a modal box; an empty function restores the message box.
using ErrorDisplay = std::function<void(const QString &caption, const QString &text)>;
void setErrorDisplay(ErrorDisplay display);
void showStandardError(const QString &message);

// Runs an event handler body; whatever it throws is shown by the standard error display and the
// program goes on. Non-program exceptions show their what(), anything else an empty message.
void guarded(const std::function<void()> &body);

// A slot that runs `handler`, which takes no arguments, inside guarded().
template<class Handler>
auto guardedSlot(Handler handler)
{
    return [handler = std::move(handler)] { guarded(handler); };
}

// A slot that runs `method` on `object` inside guarded().
template<class Object, class... Args>
auto guardedSlot(Object *object, void (Object::*method)(Args...))
{
    return [object, method](Args... args) {
        guarded([&] { (object->*method)(std::forward<Args>(args)...); });
    };
}
