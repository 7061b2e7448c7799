#pragma once

#include <QByteArray>

// The bench installation's pages. They look like the sample installation's (same style sheet,
// similar content) and report to the bench server what happens to them:
//   loaded?p=staff            the staff page's load event
//   loaded?p=client&i=I       client page I's load event
//   go?i=I                    (cycling) may client page I be opened? "open", "wait" or "end"
//   closed?i=I                (cycling) the window of client page I is gone
// All addresses are relative, so every run gets its own directory on the server.
namespace BenchPages {

enum class Mode {
    // Opens `count` client windows from the load event: all at once, or one by one (below).
    OpenAll,
    // Opens client windows one after another as the bench allows, each once the previous one
    // is gone. `selfClose`: the staff page closes each window itself (w.close()) once loaded;
    // otherwise something else closes it (the bench, with the keyboard).
    Cycle,
};

// `oneByOne` (OpenAll): the staff page opens each client window once the one before has been
// drawn, as chats come in one after another.
QByteArray staffPage(Mode mode, int count, bool selfClose, bool oneByOne);
QByteArray clientPage();

} // namespace BenchPages
