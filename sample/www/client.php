<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quillory - Client</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="sample">Sample installation - a made-up client conversation.</div>
<header><h1>Client <span id="client"></span></h1><span id="opener"></span></header>
<main>
<section id="conversation">
<h2>Conversation</h2>
<p class="said"><b>Client:</b> Hello, I have a question.</p>
<p class="said"><b>Dana:</b> Hello! How can I help?</p>
</section>
<section>
<h2>Reply</h2>
<form id="reply-form" onsubmit="sendReply(); return false">
<textarea id="reply" name="reply" spellcheck="true" rows="3">Thank you for wating, I will chekc the invoice now.</textarea>
<p><button type="submit">Send reply</button> Misspelt words are underlined once you click into the reply; right-click one for suggestions.</p>
</form>
</section>
<section>
<h2>Actions</h2>
<p><button id="details" onclick="window.open('client.php?id=details', '_blank', 'width=500,height=400')">Open client details in a separate window</button></p>
<p><button id="close" onclick="window.close()">End chat</button> (closes this window)</p>
</section>
</main>
<script>
const id = new URLSearchParams(location.search).get('id') || '?';
document.getElementById('client').textContent = '#' + id;
document.getElementById('opener').textContent =
  window.opener ? 'Opened from the staff panel' : 'Opened on its own';
function sendReply() {
  const reply = document.getElementById('reply');
  const said = document.createElement('p');
  said.className = 'said';
  said.append(Object.assign(document.createElement('b'), { textContent: 'Dana:' }), ' ' + reply.value);
  document.getElementById('conversation').append(said);
  reply.value = '';
}
</script>
</body>
</html>
