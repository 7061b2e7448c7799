#include "program.h"
#include "files.h"

namespace {
QString staffPage(const QUrl &base)
{
    return base.resolved(QUrl("staff.php")).toString();
}
} // namespace

Program quilloryProgram(const QString &executable)
{
    Program program { "quillory",        "Quillory Desktop",  executable, 2000,
                      Program::Keyboard, "^Quillory Desktop", {} };
    program.prepare = [](const QString &home, const QUrl &base) {
        const QString settings = home + "/config/Corvane/Quillory.conf";
        if (!writeFile(settings, "[General]\nBaseURL=" + base.toEncoded() + "\n"))
            throw Failure { "cannot write " + settings, true };
        return QStringList();
    };
    program.opensOneByOne = true;
    return program;
}

Program chromiumProgram(const QString &executable, const QStringList &extraFlags)
{
    Program program { "chromium", "chromium --app", executable, 0, Program::ByPage, QString(), {} };
    program.prepare = [extraFlags](const QString &home, const QUrl &base) {
        // clang-format off
        QStringList arguments {
            "--no-sandbox",
            "--disable-gpu",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-popup-blocking",
            "--no-default-browser-check",
            "--password-store=basic",
            "--window-size=729,556",
            "--window-position=301,230",
            "--user-data-dir=" + home + "/chromium",
        };
        // clang-format on
        return arguments + extraFlags + QStringList { "--app=" + staffPage(base) };
    };
    return program;
}

Program bareProgram(const QString &executable)
{
    Program program { "bare", "bare Qt WebEngine", executable,
                      0,      Program::Keyboard,   "^Bare browser$",
                      {} };
    program.prepare
            = [](const QString &, const QUrl &base) { return QStringList { staffPage(base) }; };
    // Client tabs opened as the program's are, so that both have shown every tab once.
    program.opensOneByOne = true;
    return program;
}
