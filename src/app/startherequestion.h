#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class QMessageBox;

// The lock of the data folder as another machine left it: a roaming profile or a home folder on
// the network that this machine shares.
struct LockElsewhere
{
    QString machine;
    // When that machine took the lock.
    QDateTime since;
    QString folder;
};

// The question a start asks about such a lock: "Start here" takes it over, "Close" (the default)
// ends this start. The machine may have been switched off or the program may have crashed there,
// and then nothing else would ever free the lock.
std::unique_ptr<QMessageBox> startHereQuestion(const LockElsewhere &lock);
// Shows the question; true when the user chose "Start here".
bool askToStartHere(const LockElsewhere &lock);
