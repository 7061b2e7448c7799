#pragma once

#include <QObject>
#include <QString>

// What the browsers have to say in the program's status line: what was refused to a page, how
// printing went. There is one per program, owned by the application; the main window shows what
// it says.
class StatusMessages : public QObject
{
    Q_OBJECT

public:
    static StatusMessages *current();

    void show(const QString &text) { emit message(text); }

signals:
    void message(const QString &text);

private:
    using QObject::QObject;
};
