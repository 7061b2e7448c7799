#include "statusmessages.h"

#include <QCoreApplication>
#include <QPointer>

// Made on first use, so that a browser needs nothing set up for it beyond the profile.
StatusMessages *StatusMessages::current()
{
    static QPointer<StatusMessages> channel;
    if (!channel)
        channel = new StatusMessages(QCoreApplication::instance());
    return channel;
}
