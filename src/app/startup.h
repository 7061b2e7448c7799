#pragma once

#include <QByteArrayList>
#include <QStringList>

#include <vector>

// The engine switches the program always runs with: pages keep their timers, polling and
// scripts at full speed when their tab is in the background or the program is hidden.
QStringList engineSwitches();

// The switches that let the engine answer integrated login (Negotiate: Kerberos, or NTLM where
// the system offers it) with the user's own credentials, for `hosts` alone; none without a host.
// Credentials are never delegated to the server.
QStringList integratedLoginSwitches(const QStringList &hosts);

// `switches` with `added` put in: the engine keeps only the last of a repeated switch, so the
// feature lists of both are joined, and `added` wins for any other switch given twice.
QStringList mergeSwitches(const QStringList &switches, const QStringList &added);

// What the program gives its application object instead of its command line, which it ignores:
// the program name and its own engine switches. Neither Qt nor the engine reads anything the
// program was started with. Where QTWEBENGINE_CHROMIUM_FLAGS is set, the engine reads its
// switches from there instead of the argument list, so the program's switches are added there.
class ApplicationArguments
{
public:
    explicit ApplicationArguments(const char *programName,
                                  const QStringList &switches = engineSwitches());
    ApplicationArguments(const ApplicationArguments &) = delete;
    ApplicationArguments &operator=(const ApplicationArguments &) = delete;

    // For the application object, which keeps them: this object must outlive it.
    int &argc() { return m_argc; }
    char **argv() { return m_argv.data(); }

    QStringList arguments() const;

private:
    QByteArrayList m_arguments;
    std::vector<char *> m_argv;
    int m_argc = 0;
};
