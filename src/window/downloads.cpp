#include "downloads.h"

#include "browser.h"
#include "downloadname.h"
#include "errors.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <filesystem>

// The engine writes a download to this name beside the one it is given, and renames it when
// the download is complete.
static const char kEngineSuffix[] = ".download";

// Makes a new, empty file with a name of its own next to `target`, so that nothing that was
// there before is overwritten or removed. Returns its path, or an empty string.
static QString makePartialFile(const QString &target)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        QTemporaryFile file(target + ".XXXXXX.part");
        file.setAutoRemove(false);
        if (!file.open())
            return QString();
        const QString path = file.fileName();
        if (!QFileInfo::exists(path + kEngineSuffix))
            return path;
        file.remove();
    }
    return QString();
}

static QString startFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

Download::Download(QWebEngineDownloadRequest *request, const QString &target,
                   const QString &partial, int stallTimeoutMs)
    : QObject(request), m_request(request), m_target(target), m_partial(partial), m_stall(this)
{
    m_stall.setSingleShot(true);
    m_stall.setInterval(stallTimeoutMs);
    connect(&m_stall, &QTimer::timeout, this,
            guardedSlot([this] { fail(tr("no data arrived for a while")); }));
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this,
            guardedSlot(this, &Download::progressed));
    connect(request, &QWebEngineDownloadRequest::stateChanged, this,
            guardedSlot(this, &Download::stateChanged));
    m_stall.start();
}

QString Download::name() const
{
    return QFileInfo(m_target).fileName();
}

void Download::progressed()
{
    if (m_outcome != Outcome::Running)
        return;
    m_stall.start();
    const qint64 received = m_request->receivedBytes();
    const qint64 total = m_request->totalBytes();
    if (total > 0)
        emit statusMessage(tr("Downloading %1: %2 % of %3 KB")
                                   .arg(name())
                                   .arg(received * 100 / total)
                                   .arg((total + 1023) / 1024));
    else
        emit statusMessage(tr("Downloading %1: %2 KB").arg(name()).arg((received + 1023) / 1024));
}

void Download::stateChanged()
{
    if (m_outcome != Outcome::Running)
        return;
    switch (m_request->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        putInPlace();
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        // The engine keeps an interrupted download for resuming; nobody resumes it here.
        fail(m_request->interruptReasonString());
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        end(Outcome::Cancelled, tr("Download of %1 cancelled").arg(name()));
        break;
    default:
        break;
    }
}

// Replaces a file that the user chose to overwrite in one step, so that a failure leaves both the
// old file and the whole download.
void Download::putInPlace()
{
    std::error_code error;
    std::filesystem::rename(QFileInfo(m_partial).filesystemFilePath(),
                            QFileInfo(m_target).filesystemFilePath(), error);
    if (!error) {
        end(Outcome::Saved, tr("Saved %1").arg(QDir::toNativeSeparators(m_target)));
        return;
    }
    m_stall.stop();
    m_outcome = Outcome::Saved;
    emit statusMessage(
            tr("Download of %1 could not be saved under that name (%2); it is complete in %3")
                    .arg(name(), QString::fromLocal8Bit(error.message().c_str()),
                         QDir::toNativeSeparators(m_partial)));
}

void Download::fail(const QString &reason)
{
    if (m_outcome != Outcome::Running)
        return;
    end(Outcome::Failed, tr("Download of %1 failed: %2").arg(name(), reason));
    if (m_request->state() == QWebEngineDownloadRequest::DownloadInProgress
        || m_request->state() == QWebEngineDownloadRequest::DownloadInterrupted)
        m_request->cancel();
}

void Download::connectionBroke()
{
    if (m_outcome == Outcome::Running)
        end(Outcome::Failed, tr("Download of %1 failed: the connection broke off").arg(name()));
}

void Download::end(Outcome outcome, const QString &message)
{
    m_stall.stop();
    m_outcome = outcome;
    // The engine removes what it wrote itself; the file made for the request goes here.
    if (outcome != Outcome::Saved)
        QFile::remove(m_partial);
    emit statusMessage(message);
}

Downloads::Downloads(QWebEngineProfile *profile, QWidget *window)
    : QObject(window), m_chooseFile([this, window](const QString &suggested) {
          // Over the window of the page that offers the download, which may be a separate one.
          QWidget *parent = m_askingWindow ? m_askingWindow.data() : window;
          return QFileDialog::getSaveFileName(parent, tr("Save download"), suggested);
      })
{
    // The request must be accepted inside the handler, so the connection is direct.
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            guardedSlot(this, &Downloads::start), Qt::DirectConnection);
}

void Downloads::start(QWebEngineDownloadRequest *request)
{
    // When a connection breaks, the engine asks again for the same download to start it over.
    // It has already failed for the user, who is not asked a second time.
    Download *running = m_running.value(request->id());
    if (running && running->outcome() == Download::Outcome::Running) {
        request->cancel();
        running->connectionBroke();
        return;
    }
    // The save dialog comes up only for the page the staff member is looking at.
    WebBrowser *browser = WebBrowser::showing(request->page());
    if (!browser) {
        request->cancel();
        emit statusMessage(tr("A download that no page in view started was cancelled"));
        return;
    }
    if (!browser->mayAskForFiles(WebBrowser::FileDialog::SaveDownload)) {
        request->cancel();
        return;
    }
    const QString suggested = cleanDownloadName(request->downloadFileName());
    m_askingWindow = browser->window();
    const QString target = m_chooseFile(QDir(startFolder()).filePath(suggested));
    if (target.isEmpty()) {
        request->cancel();
        emit statusMessage(tr("Download of %1 cancelled").arg(suggested));
        return;
    }
    const QString partial = makePartialFile(target);
    if (partial.isEmpty()) {
        request->cancel();
        emit statusMessage(
                tr("Download of %1 failed: cannot write in %2")
                        .arg(QFileInfo(target).fileName(),
                             QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
        return;
    }
    const QFileInfo partialFile(partial);
    request->setDownloadDirectory(partialFile.absolutePath());
    request->setDownloadFileName(partialFile.fileName());
    auto *download = new Download(request, QFileInfo(target).absoluteFilePath(), partial,
                                  m_stallTimeoutMs);
    connect(download, &Download::statusMessage, this, &Downloads::statusMessage);
    m_running.insert(request->id(), download);
    request->accept();
    emit statusMessage(tr("Downloading %1").arg(download->name()));
}
