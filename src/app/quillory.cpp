#include "browser.h"
#include "catalogs.h"
#include "cfg.h"
#include "errors.h"
#include "installationhosts.h"
#include "main.h"
#include "programicon.h"
#include "singleinstance.h"
#include "startup.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    // The command line is ignored: Qt and the engine get the program's own arguments only.
    // Integrated login is offered to the installation's hosts as stored at start.
    ApplicationArguments arguments(
            argc > 0 ? argv[0] : "quillory-desktop",
            mergeSwitches(engineSwitches(), integratedLoginSwitches(InstallationHosts::atStart())));
    QApplication app(arguments.argc(), arguments.argv());
    guarded([&app] {
        installTranslations(&app);
        QApplication::setApplicationName(kApplicationTitle);
        QApplication::setOrganizationName("Corvane");
        QGuiApplication::setDesktopFileName("com.corvane.QuilloryDesktop");
        QApplication::setWindowIcon(programIcon());
        // The main window decides when the program ends, not the last visible window.
        QApplication::setQuitOnLastWindowClosed(false);

        SingleInstance instance;
        if (!instance.claim())
            return;

        BrowserProfile profile;
        auto form = std::make_unique<TQuilloryDeskForm>();
        QuilloryDeskForm = form.get();
        auto cfgDlg = std::make_unique<TCfgDlg>();
        CfgDlg = cfgDlg.get();

        QObject::connect(&instance, &SingleInstance::activationRequested, form.get(),
                         guardedSlot(form.get(), &TQuilloryDeskForm::restoreFromTray));
        form->show();
        if (!instance.problem().isEmpty())
            form->showStatus(instance.problem());
        QApplication::exec();

        CfgDlg = nullptr;
        QuilloryDeskForm = nullptr;
    });
    return 0;
}
