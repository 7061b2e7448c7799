#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// Whether the user has just pressed a mouse button or a key in a web view. Browsers let a page
// do some things (write the clipboard, for one) only for a few seconds after such input.
class UserActivation : public QObject
{
    Q_OBJECT

public:
    // As long as browsers keep a page activated after a click.
    static constexpr int kActivationMs = 5000;

    explicit UserActivation(QWidget *view);

    bool isActive() const { return m_expiry.isActive(); }
    // Input on one page does not carry over to the next.
    void reset();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer m_expiry;
};
