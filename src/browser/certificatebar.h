#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;
class QPushButton;

// Offers to trust the certificate that the refusal page below it describes. A widget of the
// program above the page, out of reach of anything the page shows or runs.
class CertificateBar : public QFrame
{
    Q_OBJECT

public:
    explicit CertificateBar(QWidget *parent = nullptr);

    // `place` is the host and port; `trustedBefore` the fingerprint trusted there until now, if
    // any. The button stays inert for a moment after each new offer, so that a click meant for
    // something else cannot land on an offer that a page just made appear.
    void offer(const QString &place, const QString &fingerprint, const QString &trustedBefore);
    void withdraw();

signals:
    void trustClicked();

private:
    QLabel *m_text;
    QPushButton *m_button;
    QTimer m_arming;
};
