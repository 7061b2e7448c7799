/*
 * Gives thrown errors one way to the user: guarded() catches them and showStandardError() hands
 * the finished text to the replaceable display or, if none is set, to a message box.
 */
#include "errors.h"

#include <QMessageBox>

const char *Exception::what() const noexcept
{
    // The bytes are kept in the object because the returned pointer must outlive this call.
    if (m_what.isEmpty())
        m_what = m_message.toUtf8();
    return m_what.constData();
}

QString standardErrorText(const QString &message)
{
    // "Failed" gets a full stop; "Failed!" does not, as "!" sorts before it.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

static ErrorDisplay &errorDisplay()
{
    static ErrorDisplay display;
    return display;
}

void setErrorDisplay(ErrorDisplay display)
{
    errorDisplay() = std::move(display);
}

void showStandardError(const QString &message)
{
    const QString text = standardErrorText(message);
    if (errorDisplay()) {
        errorDisplay()(kApplicationTitle, text);
        return;
    }
    // The message may quote what a server or the operator wrote: never read it as markup.
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void guarded(const std::function<void()> &body)
{
    // Exception derives from std::exception, so its handler must stay first.
    try {
        body();
    } catch (const Exception &e) {
        showStandardError(e.message());
    } catch (const std::exception &e) {
        showStandardError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showStandardError(QString());
    }
}
