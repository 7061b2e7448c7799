<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quillory - Transcript of chat #1040</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="sample">Sample installation - a made-up conversation to print.</div>
<header><h1>Transcript of chat #1040</h1><span>Ada Moreno with Dana (support)</span></header>
<main>
<p class="noprint"><button id="print" onclick="window.print()">Print</button>
  or press Ctrl+P: a printer, or "Print to file" for a PDF</p>
<section id="transcript">
<p class="said"><b>09:12 Ada Moreno:</b> Hello, invoice 2026-118 shows 19 % VAT, but we are VAT-exempt.</p>
<p class="said"><b>09:13 Dana:</b> Good morning! Let me look at your account.</p>
<p class="said"><b>09:15 Dana:</b> Your exemption certificate reached us after the invoice was made.</p>
<p class="said"><b>09:15 Ada Moreno:</b> Can you correct it?</p>
<p class="said"><b>09:16 Dana:</b> Yes: a corrected invoice without VAT goes out today, and the first one is cancelled.</p>
<p class="said"><b>09:17 Ada Moreno:</b> Perfect, thank you.</p>
</section>
</main>
</body>
</html>
