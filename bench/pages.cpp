#include "pages.h"

namespace BenchPages {

QByteArray staffPage(Mode mode, int count, bool selfClose, bool oneByOne)
{
    QByteArray page = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quillory - Staff panel</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<header><h1>Quillory</h1><span>Staff panel - signed in as <b>Dana (support)</b></span></header>
<main>
<section>
<h2>Waiting clients</h2>
<table id="waiting">
<thead><tr><th>#</th><th>Client</th><th>Topic</th><th>Waiting</th></tr></thead>
<tbody>
<tr><td>1041</td><td>Ada Moreno</td><td>Invoice 2026-118 shows the wrong VAT</td><td>4 min</td></tr>
<tr><td>1042</td><td>Kofi Mensah</td><td>Cannot reset password</td><td>2 min</td></tr>
<tr><td>1043</td><td>Lena Vogt</td><td>Question about the yearly plan</td><td>1 min</td></tr>
</tbody>
</table>
</section>
<section><h2>Open chats</h2><p id="status">None</p></section>
</main>
<script>
const bench = { mode: '@MODE@', count: @COUNT@, selfClose: @SELFCLOSE@, oneByOne: @ONEBYONE@ };
let opened = 0;
const windows = {};
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

function openClient(i) {
  windows[i] = window.open('client.php?i=' + i, 'client' + i);
  document.getElementById('status').textContent = 'Chat ' + i;
}

// Client pages call this from their load event.
function clientLoaded(i) {
  if (bench.selfClose && windows[i])
    setTimeout(() => windows[i].close(), 0);
}

// Client pages call this once they have been drawn.
function clientDrawn(i) {
  if (bench.mode === 'open' && bench.oneByOne && opened < bench.count)
    openClient(opened++);
}

async function cycle() {
  for (let i = 0; ; i++) {
    for (;;) {
      const answer = await (await fetch('go?i=' + i, { cache: 'no-store' })).text();
      if (answer === 'end')
        return;
      if (answer === 'open') {
        openClient(opened++);
        break;
      }
      await sleep(50);
    }
    while (!windows[i].closed)
      await sleep(20);
    delete windows[i];
    navigator.sendBeacon('closed?i=' + i);
  }
}

addEventListener('load', () => {
  navigator.sendBeacon('loaded?p=staff');
  if (bench.mode === 'open') {
    // One by one: the next once the one before has been drawn (clientDrawn).
    const atOnce = bench.oneByOne ? Math.min(1, bench.count) : bench.count;
    while (opened < atOnce)
      openClient(opened++);
  } else {
    cycle();
  }
});
</script>
</body>
</html>
)html";
    page.replace("@MODE@", mode == Mode::OpenAll ? "open" : "cycle");
    page.replace("@COUNT@", QByteArray::number(count));
    page.replace("@SELFCLOSE@", selfClose ? "true" : "false");
    page.replace("@ONEBYONE@", oneByOne ? "true" : "false");
    return page;
}

QByteArray clientPage()
{
    return R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quillory - Client</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<header><h1>Client <span id="client"></span></h1><span id="opener"></span></header>
<main>
<section>
<h2>Conversation</h2>
<p class="said"><b>Client:</b> Hello, I have a question.</p>
<p class="said"><b>Dana:</b> Hello! How can I help?</p>
<p class="said"><b>Client:</b> My invoice shows the wrong VAT rate.</p>
</section>
<section>
<h2>Reply</h2>
<form id="reply" onsubmit="return false">
<p><textarea name="text" rows="3" cols="50" placeholder="Your answer"></textarea></p>
<p><label>Canned answer <select name="canned"><option>None</option><option>Greeting</option>
<option>VAT rates</option></select></label> <label><input type="checkbox" name="close"> Close
the chat after sending</label></p>
<p><button>Send</button> <button type="button" onclick="window.close()">Close this window</button>
<span id="typing"></span></p>
</form>
</section>
</main>
<script>
const id = new URLSearchParams(location.search).get('i');
document.getElementById('client').textContent = '#' + id;
document.getElementById('opener').textContent =
  window.opener ? 'Opened from the staff panel' : 'Opened on its own';
// As a chat page does: a timer that looks for new messages.
let polls = 0;
setInterval(() => {
  document.getElementById('typing').textContent = ++polls % 2 ? 'Client is typing...' : '';
}, 1000);
addEventListener('load', () => {
  navigator.sendBeacon('loaded?p=client&i=' + id);
  if (window.opener && window.opener.clientLoaded)
    window.opener.clientLoaded(Number(id));
  // The second frame begins once the first, with the loaded page, has been handed on to be
  // drawn; a page out of sight gets no frames.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    if (window.opener && window.opener.clientDrawn)
      window.opener.clientDrawn(Number(id));
  }));
});
</script>
</body>
</html>
)html";
}

} // namespace BenchPages
