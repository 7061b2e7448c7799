<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Chat - Quillory</title>
<script>
// The page's title names the visitor, so that a chat's tab tells whose it is.
const query = new URLSearchParams(location.search);
const id = query.get('id') || '?';
const visitors = { 1041: 'Ada Moreno', 1042: 'Kofi Mensah', 1043: 'Lena Vogt' };
const detailsOf = query.get('of');
const isDetails = id === 'details';
const visitor = visitors[isDetails ? detailsOf : id];
document.title = (isDetails ? (visitor ? visitor + ': client details' : 'Client details')
    : id === 'history' ? 'Chat history'
    : visitor ? 'Chat with ' + visitor : 'Chat #' + id) + ' - Quillory';
</script>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="sample">Sample installation - a made-up client conversation.</div>
<header><h1 id="heading"></h1><span id="opener"></span></header>
<main>
<section id="conversation">
<h2>Conversation</h2>
<p class="said"><b>Client:</b> Hello, I have a question.</p>
<p class="said"><b>Dana:</b> Hello! How can I help?</p>
</section>
<section id="reply-section">
<h2>Reply</h2>
<form id="reply-form" onsubmit="sendReply(); return false">
<textarea id="reply" name="reply" spellcheck="true" rows="3">Thank you for wating, I will chekc the invoice now.</textarea>
<p><button type="submit">Send reply</button> Misspelt words are underlined once you click into the reply; right-click one for suggestions.
Closing the chat while you have typed a reply that is not sent asks first.</p>
</form>
</section>
<section id="facts" hidden>
<h2>Client</h2>
<p id="about"></p>
</section>
<section id="actions">
<h2>Actions</h2>
<p><button id="details" onclick="openDetails()">Open client details in a separate window</button></p>
<p><button id="close" onclick="window.close()">End chat</button> (closes this window)</p>
</section>
</main>
<script>
document.getElementById('heading').textContent =
  isDetails ? 'Client details' : visitor ? visitor + ' #' + id : 'Client #' + id;
document.getElementById('opener').textContent = !window.opener ? 'Opened on its own'
  : isDetails ? 'Opened from the chat' : 'Opened from the staff panel';
if (isDetails) {
  // A small window: what it is about, and "End chat" without scrolling.
  document.getElementById('facts').hidden = false;
  document.getElementById('about').textContent = visitor
    ? visitor + ', chat #' + detailsOf + ': a made-up client.'
    : 'A made-up client.';
  for (const part of ['details', 'conversation', 'reply-section'])
    document.getElementById(part).closest('section, p').hidden = true;
}
const reply = document.getElementById('reply');
// What the staff typed and has not sent yet: closing the chat asks first.
let typed = false;
reply.addEventListener('input', () => typed = true);
addEventListener('beforeunload', e => {
  if (typed && reply.value.trim() !== '') {
    e.preventDefault();
    e.returnValue = '';
  }
});
function openDetails() {
  window.open('client.php?id=details&of=' + encodeURIComponent(id), '_blank', 'width=500,height=400');
}
function sendReply() {
  const said = document.createElement('p');
  said.className = 'said';
  said.append(Object.assign(document.createElement('b'), { textContent: 'Dana:' }), ' ' + reply.value);
  document.getElementById('conversation').append(said);
  reply.value = '';
  typed = false;
}
</script>
</body>
</html>
