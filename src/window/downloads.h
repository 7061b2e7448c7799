#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWidget;

// One download on its way to the file the user chose. The engine writes it to a temporary file
// of its own next to the target, and it is put under its name only once it has arrived whole.
// It belongs to the engine's request and ends with it.
class Download : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Running, Saved, Failed, Cancelled };

    // `partial` is the temporary file this program made for the request.
    Download(QWebEngineDownloadRequest *request, const QString &target, const QString &partial,
             int stallTimeoutMs);

    Outcome outcome() const { return m_outcome; }
    QString name() const;
    // Ends the download as failed, with `reason` told to the user, and stops the engine.
    void fail(const QString &reason);
    // The engine lost the connection and wants to start over under a new request: the download
    // has failed, and the engine's part is ended through that request.
    void connectionBroke();

signals:
    void statusMessage(const QString &text);

private:
    void progressed();
    void stateChanged();
    void putInPlace();
    void end(Outcome outcome, const QString &message);

    QWebEngineDownloadRequest *m_request;
    QString m_target;
    QString m_partial;
    // A download that receives nothing for this long has failed as far as the user is concerned.
    QTimer m_stall;
    Outcome m_outcome = Outcome::Running;
};

// Saves what pages offer for download. It asks where (starting in the user's download folder,
// else the home folder), over the window of the page in view that offers it, and reports progress
// and the result.
class Downloads : public QObject
{
    Q_OBJECT

public:
    // Returns the chosen path, or an empty string when the user cancelled.
    using ChooseFile = std::function<QString(const QString &suggestedPath)>;

    Downloads(QWebEngineProfile *profile, QWidget *window);

    void setFileChooser(ChooseFile chooser) { m_chooseFile = std::move(chooser); }
    void setStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }

signals:
    void statusMessage(const QString &text);

private:
    void start(QWebEngineDownloadRequest *request);

    ChooseFile m_chooseFile;
    QPointer<QWidget> m_askingWindow;
    int m_stallTimeoutMs = 60000;
    // Downloads still under way, by the engine's id.
    QHash<quint32, QPointer<Download>> m_running;
};
