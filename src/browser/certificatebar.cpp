/*
 * Shows a warning strip about a refused certificate and reports the user's wish to trust it
 * through a signal; it stores no trust itself. Each offer replaces the text, disables the button
 * and starts a one-shot timer that enables it again. Withdrawing hides the strip and cancels that
 * timer.
 */
#include "certificatebar.h"

#include "errors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// As long as browsers keep a permission prompt inert after it appears.
static const int kArmingMs = 1000;

CertificateBar::CertificateBar(QWidget *parent)
    : QFrame(parent), m_text(new QLabel(this)),
      m_button(new QPushButton(tr("Trust this certificate"), this))
{
    setObjectName("CertificateBar");
    // The text's colour goes with the pale background: a dark palette (Windows' dark mode) would
    // otherwise draw light text on it.
    setStyleSheet("#CertificateBar { background: #fff4ce; border-bottom: 1px solid #d9b500 }"
                  "#CertificateBar > QLabel { color: #1f1f1f }");
    setAccessibleName(tr("Untrusted certificate"));
    // Plain text keeps markup in the place or a fingerprint from being rendered as part of the
    // warning.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_button->setObjectName("TrustCertificate");
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_button);
    m_arming.setSingleShot(true);
    m_arming.setInterval(kArmingMs);
    connect(&m_arming, &QTimer::timeout, m_button, [this] { m_button->setEnabled(true); });
    connect(m_button, &QPushButton::clicked, this, guardedSlot([this] {
                if (isVisible() && !m_arming.isActive())
                    emit trustClicked();
            }));
    // An explicitly hidden child stays hidden when its parent is shown, so the bar waits for an
    // offer.
    hide();
}

void CertificateBar::offer(const QString &place, const QString &fingerprint,
                           const QString &trustedBefore)
{
    const QString compare = tr("Trust it only if its SHA-256 fingerprint is the one your "
                               "administrator published: %1")
                                    .arg(fingerprint);
    // The two-argument arg() fills both markers in one pass, so a "%2" inside the place is left
    // alone.
    m_text->setText(trustedBefore.isEmpty()
                            ? tr("%1 sent a certificate that is not trusted.").arg(place)
                                    + QLatin1Char(' ') + compare
                            : tr("This certificate is not the one you trusted for %1 (was %2). "
                                 "Somebody may be pretending to be this server.")
                                            .arg(place, trustedBefore)
                                    + QLatin1Char(' ') + compare);
    setAccessibleDescription(m_text->text());
    // A new offer restarts the wait: one arriving 600 ms after the first enables the button at
    // 1600 ms, not 1000.
    m_button->setEnabled(false);
    m_arming.start();
    show();
}

void CertificateBar::withdraw()
{
    // A timer left running would enable the button again after the withdrawal.
    m_arming.stop();
    m_button->setEnabled(false);
    hide();
}
