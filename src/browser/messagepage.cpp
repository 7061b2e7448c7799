/*
 * Builds, as HTML text, the pages shown in place of a web page. message() and certificateRefusal()
 * put their parts together and hand them to fromTemplate(), which has fill() set them into the one
 * template. Only the title is escaped there; the message and the details go in as HTML, so
 * whatever builds them must escape plain text first. The countdown in a page only shows the time
 * and loads nothing itself.
 */
#include "messagepage.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

// {title}, {message} and {details} are filled in; the script counts down a #countdown element
// whose data attributes hold the seconds left and the words for every count.
static const char kTemplate[] = R"(<!doctype html><title>{title}</title>
<body style='font-family:sans-serif;margin:2em;color:#333;overflow-wrap:anywhere'>
<h2>{title}</h2>
<p id=message>{message}</p>
{details}
<script>
const shown = document.getElementById('countdown');
if (shown) {
  let left = Number(shown.dataset.left);
  const ticking = setInterval(function () {
    --left;
    shown.textContent = left > 1 ? shown.dataset.seconds.replace('%1', left)
        : left == 1 ? shown.dataset.second : shown.dataset.moment;
    if (left <= 0) clearInterval(ticking);
  }, 1000);
}
</script>
</body>)";

// Every placeholder in one pass, so that nothing filled in is read as a placeholder itself.
static QString fill(const QString &pattern, const QHash<QString, QString> &values)
{
    // Only lower-case letters between braces match, so the braces of the template's script are
    // left alone.
    static const QRegularExpression placeholder("\\{([a-z]+)\\}");
    QString filled;
    // End of the last placeholder handled. In "<h2>{title}</h2>" the match runs from 4 to 11:
    // "<h2>" is copied, then the title, and copying goes on at 11.
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(pattern)) {
        filled += QStringView(pattern).mid(done, match.capturedStart() - done);
        // A name without a value gives an empty string, so its placeholder vanishes.
        filled += values.value(match.captured(1));
        done = match.capturedEnd();
    }
    return filled.append(QStringView(pattern).mid(done));
}

QString MessagePage::fromTemplate(const QString &title, const QString &messageHtml,
                                  const QString &detailsHtml)
{
    return fill(QString::fromUtf8(kTemplate),
                { { "title", title.toHtmlEscaped() },
                  { "message", messageHtml },
                  { "details", detailsHtml } });
}

// The seconds left, counted down by the page itself in step with the retry timer.
static QString countdown(int seconds)
{
    // Escaping covers the double quote too, so a translation cannot end the attribute it stands
    // in.
    const auto attribute = [](const QString &text) { return text.toHtmlEscaped(); };
    // The sentence is escaped before the span goes in, or the markup would show as text. The inner
    // arg() fills its markers in one pass, which leaves the "%1" inside data-seconds for the
    // script. From 4 the page shows 4 seconds, 3 seconds, 2 seconds, 1 second, a moment.
    return QLatin1Char(' ')
            + MessagePage::tr("Trying again in %1.")
                      .toHtmlEscaped()
                      .arg(QString("<span id=countdown data-left=%1 data-seconds=\"%2\" "
                                   "data-second=\"%3\" data-moment=\"%4\">%5</span>")
                                   .arg(QString::number(seconds),
                                        attribute(MessagePage::tr("%1 seconds")),
                                        attribute(MessagePage::tr("1 second")),
                                        attribute(MessagePage::tr("a moment")),
                                        MessagePage::tr("%1 seconds")
                                                .arg(seconds)
                                                .toHtmlEscaped()));
}

QString MessagePage::message(const QString &title, const QString &text, int retryInSeconds,
                             const QString &note)
{
    // Zero or less adds no countdown; the template's script then finds no element and does
    // nothing.
    return fromTemplate(title,
                        text.toHtmlEscaped()
                                + (retryInSeconds > 0 ? countdown(retryInSeconds) : QString()),
                        note.isEmpty() ? QString() : "<p id=note>" + note.toHtmlEscaped() + "</p>");
}

static QString certificateTime(const QDateTime &time)
{
    // In UTC the page reads the same whatever the computer's time zone.
    return time.toUTC().toString("yyyy-MM-dd HH:mm 'UTC'");
}

// Name and value are escaped here, so callers pass plain text. The id goes in bare and unquoted
// and must be a plain word.
static QString tableRow(const QString &id, const QString &name, const QString &value)
{
    return QString("<tr><th style='text-align:left;padding-right:1em'>%1</th>"
                   "<td id=%2>%3</td></tr>")
            .arg(name.toHtmlEscaped(), id, value.toHtmlEscaped());
}

QString MessagePage::certificateRefusal(const CertificateRefusal &refusal)
{
    const QString host = refusal.shownHost;
    const QSslCertificate &leaf = refusal.certificate;
    QString details;
    // This text holds markup of its own, so its arguments are escaped one by one rather than the
    // whole.
    if (!refusal.trustedBefore.isEmpty())
        details += "<p id=changed style='color:#b00020'>"
                + tr("<b>Warning: the certificate of %1 has changed since it was trusted.</b> "
                     "Somebody may be pretending to be this server; ask your administrator "
                     "before you trust the new one.<br>Trusted: <code>%2</code><br>Now: "
                     "<code>%3</code>")
                          .arg(host.toHtmlEscaped(), refusal.trustedBefore.toHtmlEscaped(),
                               refusal.fingerprint.toHtmlEscaped())
                + "</p>";
    details += "<table>"
            + tableRow("host", tr("Server"), QString("%1:%2").arg(host).arg(refusal.port))
            + tableRow("subject", tr("Issued to"), leaf.subjectDisplayName())
            + tableRow("issuer", tr("Issued by"), leaf.issuerDisplayName())
            + tableRow("validity", tr("Valid"),
                       tr("%1 to %2")
                               .arg(certificateTime(leaf.effectiveDate()),
                                    certificateTime(leaf.expiryDate())))
            + tableRow("fingerprint", tr("SHA-256 fingerprint"), refusal.fingerprint) + "</table>";
    const QString advice = refusal.mayBeTrusted
            ? tr("Compare the fingerprint with the one your administrator published. "
                 "Only if they match, press \"Trust this certificate\" above.")
            : tr("This problem cannot be overridden.");
    details += "<p>" + advice.toHtmlEscaped() + "</p>";
    // Plain text here, so the sentence is escaped once, after the host and the problem are in it.
    return fromTemplate(tr("Certificate refused"),
                        tr("The certificate of %1 was refused: %2 The page was not opened.")
                                .arg(host, refusal.problem)
                                .toHtmlEscaped(),
                        details);
}
