#pragma once

#include <QFrame>

class QLabel;

// Offers to trust the certificate that the refusal page below it describes. A widget of the
// program above the page, out of reach of anything the page shows or runs.
class CertificateBar : public QFrame
{
    Q_OBJECT

public:
    explicit CertificateBar(QWidget *parent = nullptr);

    void offer(const QString &host, const QString &fingerprint);

signals:
    void trustClicked();

private:
    QLabel *m_text;
};
