<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quillory - Supervisor area</title>
<link rel="stylesheet" href="../style.css">
</head>
<body>
<div class="sample">Sample installation - this folder is behind HTTP authentication; the figures are made up.</div>
<header><h1>Supervisor area</h1><span>Signed in with the user name and password the sample server printed</span></header>
<main>
<section>
<h2>Today</h2>
<table id="figures">
<thead><tr><th>Agent</th><th>Chats</th><th>Average wait</th></tr></thead>
<tbody>
<tr><td>Dana (support)</td><td>14</td><td>2 min</td></tr>
<tr><td>Malik (billing)</td><td>9</td><td>3 min</td></tr>
</tbody>
</table>
</section>
</main>
</body>
</html>
