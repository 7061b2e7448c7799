#include "singleinstance.h"
#include "singleinstance_platform.h"

#include <qt_windows.h>
#include <sddl.h>

#include <vector>

// The string form of the SID of the user this process runs as; empty when it cannot be had.
static QString currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return QString();
    QString sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    wchar_t *text = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        sid = QString::fromWCharArray(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

static quint32 currentSessionId()
{
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return session;
}

// Pipe names are one for the whole machine: per user and also per session, as the same user may
// be signed in twice on one terminal server.
QString instanceServerName(const QString &, const QString &folderHash)
{
    return windowsPipeName(currentUserSid(), currentSessionId(), folderHash);
}

std::optional<qint64> sessionOfProcess(qint64 pid)
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(DWORD(pid), &session))
        return std::nullopt;
    return qint64(session);
}

// The pipe is one per session: a program in another one cannot be reached.
const bool kServerReachesOtherSessions = false;

// Windows lets only the process in the foreground hand it on: without this the running program
// would only flash its taskbar button.
void allowToComeForward(qint64 pid)
{
    AllowSetForegroundWindow(DWORD(pid));
}
