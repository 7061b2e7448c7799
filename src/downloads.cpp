/*
 * Takes each download the profile offers from the choice of a path to a finished file. start()
 * asks for the path, directs the engine to a partial file beside it and connects the signals; from
 * then on reportProgress() and finish() follow the engine. A stall timer, owned by the request,
 * ends a download that falls silent. All outcomes are told through the status callback.
 */
#include "downloads.h"

#include "errors.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <filesystem>

// A download is written under this suffix and renamed when it is complete.
static const char kPartialSuffix[] = ".part";

// finish() finds the timer among the request's children by this name.
static const char kStallTimer[] = "stall";

static QString partialPath(const QString &path)
{
    return path + kPartialSuffix;
}

Downloads::Downloads(QWebEngineProfile *profile, QWidget *window, ShowStatus showStatus)
    : QObject(window), m_chooseFile([window](const QString &suggested) {
          return QFileDialog::getSaveFileName(window, "Save download", suggested);
      }),
      m_showStatus(std::move(showStatus))
{
    // The request must be accepted inside the handler, so the connection is direct.
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            guardedSlot(this, &Downloads::start), Qt::DirectConnection);
}

void Downloads::start(QWebEngineDownloadRequest *download)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString path = m_chooseFile(QDir(folder).filePath(download->downloadFileName()));
    if (path.isEmpty()) {
        // Nothing is connected to this request's state yet, so finish() will not report the
        // cancellation; it is told here.
        download->cancel();
        m_showStatus(QString(" Download of %1 cancelled").arg(download->downloadFileName()));
        return;
    }
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName() + kPartialSuffix);
    // The engine quietly retries a download whose connection broke; one that receives nothing
    // for a while has failed as far as the user is concerned.
    auto *stall = new QTimer(download);
    stall->setObjectName(kStallTimer);
    stall->setSingleShot(true);
    stall->setInterval(m_stallTimeoutMs);
    connect(stall, &QTimer::timeout, this, guardedSlot([this, download, name = target.fileName()] {
                fail(download, name, "no data arrived for a while");
            }));
    stall->start();
    // Starting a running timer begins its interval anew, so the limit is on silence, not on the
    // whole download. The pointer is guarded because finish() deletes the timer.
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
            guardedSlot(
                    [this, download, stall = QPointer<QTimer>(stall), name = target.fileName()] {
                        if (stall)
                            stall->start();
                        reportProgress(download, name);
                    }));
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            guardedSlot([this, download, path = target.absoluteFilePath()] {
                finish(download, path);
            }));
    // Accepted only after the signals are connected, so that no change of state is missed.
    download->accept();
    reportProgress(download, target.fileName());
}

void Downloads::reportProgress(QWebEngineDownloadRequest *download, const QString &name)
{
    const qint64 received = download->receivedBytes();
    const qint64 total = download->totalBytes();
    // The size may be unknown, and a zero would divide. Percentages round down and KB round up:
    // 1536 of 4096 bytes show as 37 % of 4 KB, and 1536 bytes of an unknown size as 2 KB.
    if (total > 0)
        m_showStatus(QString(" Downloading %1: %2 % of %3 KB")
                             .arg(name)
                             .arg(received * 100 / total)
                             .arg((total + 1023) / 1024));
    else
        m_showStatus(QString(" Downloading %1: %2 KB").arg(name).arg((received + 1023) / 1024));
}

// Called on each change of state, with the final path, not the partial one. Completed downloads
// are renamed, failed and cancelled ones lose their partial file, and in other states nothing
// happens.
void Downloads::finish(QWebEngineDownloadRequest *download, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A download that has ended must not be reported as stalled later.
    if (download->state() != QWebEngineDownloadRequest::DownloadInProgress)
        delete download->findChild<QTimer *>(kStallTimer);
    switch (download->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        // Returns before the removal below: if the rename fails, the partial file is the user's
        // only copy.
        putInPlace(path);
        return;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        // The engine keeps an interrupted download for resuming; nobody resumes it here.
        fail(download, name, download->interruptReasonString());
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        // fail() also cancels; its mark keeps this message from covering the reason for the
        // failure.
        if (!download->property("failed").toBool())
            m_showStatus(QString(" Download of %1 cancelled").arg(name));
        break;
    default:
        return;
    }
    QFile::remove(partialPath(path));
}

// Replaces a file that the user chose to overwrite in one step, so that a failure leaves both the
// old file and the whole download.
void Downloads::putInPlace(const QString &path)
{
    const QString partial = partialPath(path);
    std::error_code error;
    // Unlike QFile::rename(), this replaces an existing file, and with the error argument it
    // reports failure without throwing.
    std::filesystem::rename(QFileInfo(partial).filesystemFilePath(),
                            QFileInfo(path).filesystemFilePath(), error);
    if (!error) {
        m_showStatus(QString(" Saved %1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    m_showStatus(
            QString(" Download of %1 could not be saved under that name (%2); it is complete in %3")
                    .arg(QFileInfo(path).fileName(),
                         QString::fromLocal8Bit(error.message().c_str()),
                         QDir::toNativeSeparators(partial)));
}

void Downloads::fail(QWebEngineDownloadRequest *download, const QString &name,
                     const QString &reason)
{
    // Set before cancel(), since the cancellation can lead back into finish(), which reads it.
    download->setProperty("failed", true);
    m_showStatus(QString(" Download of %1 failed: %2").arg(name, reason));
    download->cancel();
}
