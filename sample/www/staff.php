<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quillory - Staff panel</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="sample">Sample installation - the data below is made up for trying Quillory Desktop.</div>
<header><h1>Quillory</h1><span>Staff panel - signed in as <b>Dana (support)</b></span></header>
<main>
<section>
<h2>Waiting clients</h2>
<table id="waiting">
<thead><tr><th>#</th><th>Client</th><th>Topic</th><th>Waiting</th><th></th></tr></thead>
<tbody>
<tr><td>1041</td><td>Ada Moreno</td><td>Invoice 2026-118 shows the wrong VAT</td><td>4 min</td>
  <td><a href="client.php?id=1041" class="open" onclick="return openClient(1041)">Open chat</a></td></tr>
<tr><td>1042</td><td>Kofi Mensah</td><td>Cannot reset password</td><td>2 min</td>
  <td><a href="client.php?id=1042" class="open" onclick="return openClient(1042)">Open chat</a></td></tr>
<tr><td>1043</td><td>Lena Vogt</td><td>Question about the yearly plan</td><td>1 min</td>
  <td><a href="client.php?id=1043" class="open" onclick="return openClient(1043)">Open chat</a></td></tr>
</tbody>
</table>
</section>
<section>
<h2>Tools</h2>
<p><a id="history" href="client.php?id=history" target="_blank">Chat history</a> (opens in a new window)</p>
<form id="message" action="message.php" method="post" target="_blank">
  <label>Send a message to
    <select name="client"><option>Ada Moreno</option><option>Kofi Mensah</option><option>Lena Vogt</option></select>
  </label>
  <input name="text" value="We are looking into it." size="30">
  <button type="submit">Send in a new window</button>
</form>
<p><a id="transcript" href="transcript.php">Download the chat transcript</a> (an attachment)</p>
<p><a id="printable" href="printable.php?id=1040" target="_blank">Printable transcript of chat #1040</a> (opens in a new window)</p>
<p><a id="supervisor" href="admin/" target="_blank">Supervisor area</a> (asks for a user name and password)</p>
<p><button id="ring" onclick="ring()">Ring</button> <span id="rang"></span></p>
<p><button id="announce" onclick="announceLater()">Announce waiting clients in 5 seconds</button>
  <span id="permission"></span> (minimize to the notification area meanwhile; it rings too)</p>
</section>
</main>
<script>
function ring() {
  const rang = document.getElementById('rang');
  new Audio('ring.wav').play().then(
    () => rang.textContent = 'Rang at ' + new Date().toLocaleTimeString(),
    e => rang.textContent = 'The sound was refused: ' + e.name);
}
function announceLater() {
  Notification.requestPermission().then(p => {
    document.getElementById('permission').textContent = 'Notifications: ' + p;
    setTimeout(() => {
      if (p === 'granted')
        new Notification('3 clients waiting', { body: 'Ada Moreno, Kofi Mensah, Lena Vogt' });
      ring();
    }, 5000);
  });
}
function openClient(id) {
  window.open('client.php?id=' + id, 'client' + id, 'width=640,height=480');
  return false;
}
</script>
</body>
</html>
