/*
 * Builds the warning a start shows when another machine holds the data folder's lock, and turns
 * the user's answer into a yes or no. Building is separate from showing, so the box can be had
 * without blocking.
 */
#include "startherequestion.h"

#include "errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

static QString text(const char *source)
{
    return QCoreApplication::translate("StartHereQuestion", source);
}

std::unique_ptr<QMessageBox> startHereQuestion(const LockElsewhere &lock)
{
    // The three values go in with one arg() call, so a "%2" inside a machine name stays as it is.
    auto box = std::make_unique<QMessageBox>(
            QMessageBox::Warning, kApplicationTitle,
            text("Quillory Desktop is already running for you on %1, which shares this data "
                 "folder (%2), and has been since %3.")
                    .arg(lock.machine, QDir::toNativeSeparators(lock.folder),
                         QLocale().toString(lock.since, QLocale::ShortFormat)));
    // Under automatic detection, a folder or machine name that looks like markup could be rendered
    // as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
            text("If it still runs there, starting here as well would damage the browser data "
                 "(logins, cookies, cache) of both. Start here only if it no longer runs there: "
                 "that machine was switched off or the program ended without closing."));
    box->addButton(text("Start here"), QMessageBox::AcceptRole);
    QPushButton *close = box->addButton(text("Close"), QMessageBox::RejectRole);
    // Enter, Escape and closing the window all mean Close, so none of them takes over the lock by
    // accident.
    box->setDefaultButton(close);
    box->setEscapeButton(close);
    return box;
}

bool askToStartHere(const LockElsewhere &lock)
{
    const std::unique_ptr<QMessageBox> box = startHereQuestion(lock);
    box->exec();
    // With custom buttons the result of exec() does not name the choice; the clicked button's role
    // does.
    return box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}
