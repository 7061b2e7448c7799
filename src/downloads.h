#pragma once

#include <QObject>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWidget;

// Saves what pages offer for download. It asks where (starting in the user's download folder),
// reports progress, and puts the file under its final name only once it has arrived whole.
class Downloads : public QObject
{
    Q_OBJECT

public:
    // Returns the chosen path, or an empty string when the user cancelled.
    using ChooseFile = std::function<QString(const QString &suggestedPath)>;
    using ShowStatus = std::function<void(const QString &text)>;

    Downloads(QWebEngineProfile *profile, QWidget *window, ShowStatus showStatus);

    void setFileChooser(ChooseFile chooser) { m_chooseFile = std::move(chooser); }
    void setStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }

private:
    void start(QWebEngineDownloadRequest *download);
    void reportProgress(QWebEngineDownloadRequest *download, const QString &name);
    void finish(QWebEngineDownloadRequest *download, const QString &path);
    void putInPlace(const QString &path);
    void fail(QWebEngineDownloadRequest *download, const QString &name, const QString &reason);

    ChooseFile m_chooseFile;
    ShowStatus m_showStatus;
    int m_stallTimeoutMs = 60000;
};
