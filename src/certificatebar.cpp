#include "certificatebar.h"

#include "errors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

CertificateBar::CertificateBar(QWidget *parent) : QFrame(parent), m_text(new QLabel(this))
{
    setObjectName("CertificateBar");
    // The text's colour goes with the pale background: a dark palette (Windows' dark mode) would
    // otherwise draw light text on it.
    setStyleSheet("#CertificateBar { background: #fff4ce; border-bottom: 1px solid #d9b500 }"
                  "#CertificateBar > QLabel { color: #1f1f1f }");
    setAccessibleName(tr("Untrusted certificate"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    auto *button = new QPushButton(tr("Trust this certificate"), this);
    button->setObjectName("TrustCertificate");
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_text, 1);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, guardedSlot([this] { emit trustClicked(); }));
    hide();
}

void CertificateBar::offer(const QString &host, const QString &fingerprint)
{
    m_text->setText(tr("%1 sent a certificate that is not trusted. Trust it only if its "
                       "SHA-256 fingerprint is the one your administrator published: %2")
                            .arg(host, fingerprint));
    setAccessibleDescription(m_text->text());
    show();
}
