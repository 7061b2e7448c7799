<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AuthDialog</name>
    <message>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user name or password was not accepted. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;User name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 asks for a user name and password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password is sent unencrypted: anybody on the network between you and the server can read it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The proxy %1 asks for a user name and password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is your Quillory installation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not your Quillory installation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In the server&apos;s words: &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CertificateBar</name>
    <message>
        <source>Trust this certificate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trust it only if its SHA-256 fingerprint is the one your administrator published: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 sent a certificate that is not trusted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This certificate is not the one you trusted for %1 (was %2). Somebody may be pretending to be this server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Untrusted certificate</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CertificateTrust</name>
    <message>
        <source>The trusted certificate for %1 could not be stored in %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ClientTabs</name>
    <message>
        <source>Admin Area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The staff page asked for another client tab; %1 are open, no more can be</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Config</name>
    <message>
        <source>The address of the staff page is too long: %1 characters, at most %2 can be opened</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Download</name>
    <message>
        <source>no data arrived for a while</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1: %2 % of %3 KB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1: %2 KB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download of %1 cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download of %1 could not be saved under that name (%2); it is complete in %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download of %1 failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download of %1 failed: the connection broke off</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Downloads</name>
    <message>
        <source>Save download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download of %1 cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download of %1 failed: cannot write in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A download that no page in view started was cancelled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageDialog</name>
    <message>
        <source>Don&apos;t let this page open more dialogs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PageFindBar</name>
    <message>
        <source>Find in page:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter: next, Shift+Enter: previous, Esc: close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the find bar (Esc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the find bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No matches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PagePrinter</name>
    <message>
        <source>Already printing: wait until the page being printed is done, then try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printing cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printed to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Printing failed: the printer or file could not be written, or the page could not be printed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print the page, or save it as a PDF file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A PDF file saved here keeps the page&apos;s text, to search and copy. A PDF printer writes the pages as images.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as PDF...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page out of view (%1) asked to print; it was not printed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page from %1 asked to print without a click; it was not printed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QWebEnginePage</name>
    <message>
        <source>Are you sure you want to leave this page? Changes that you made may not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Registry</name>
    <message>
        <source>Failed to get data for &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid data type for &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no write access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (32-bit view)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%1&apos;: it could not be saved in %2 (%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; was saved in %2, but the value in %3 comes first</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Another start of the program cannot reach this one (%1): it would not come forward.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillory Desktop cannot start: its data folder %1 cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillory Desktop cannot start here: %1 still holds its data folder (%2). Close it there first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillory Desktop cannot start: the lock file %1 names no program. If Quillory Desktop does not run for you anywhere, delete that file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillory Desktop is already running for you in another session on this computer. Close it there first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillory Desktop is already running for you on this computer (process %1), but it does not answer. Close it, or end that process if it does not close.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCfgDlg</name>
    <message>
        <source>Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Base URL </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please set the base URL of where you&apos;ve installed the Quillory. For instance if admin panel of Quillory can be accessed at http://www.example.com/quillory/admin.php then base URL will be: http://www.example.com/quillory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Base URL of Quillory:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This address cannot be opened:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TQuilloryDeskForm</name>
    <message>
        <source>Quillory Desktop - v%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TabSheet1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Quillory Desktop %1 - Copyright (C) Corvane. Staff window for Quillory installations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quillory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no notification area: the program minimizes to the taskbar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page loading progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The address is saved in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The address is saved for you only, in %1: only an administrator can save it for everybody on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The staff page asks something.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The new address is used only until the program ends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing new is loaded; the next start uses the stored address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The staff page stays as it was; choose Config again to save the address</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebBrowser</name>
    <message>
        <source>the connection was refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server name was not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the connection timed out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server closed the connection without an answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the connection was reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the network cannot reach the server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this computer is not connected to a network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the connection failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the server answered with HTTP error %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>only http and https addresses are supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no host name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the host name &quot;%1&quot; contains a space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the port &quot;%1&quot; is not a number from 1 to 65535</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not your Quillory installation: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page from %1 asked for a new window without a click; it was not opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page asked for another window; %1 are open, no more can be</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open this link with another program?

%1

This window cannot show &quot;%2:&quot; links; the program your system has for them would be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot reach the server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be reached: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This page stopped working</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 crashed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 was ended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is loaded again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press F5 to load it again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The certificate of %1 was refused: %2 The page was not opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Warning: the certificate of %1 has changed since it was trusted.&lt;/b&gt; Somebody may be pretending to be this server; ask your administrator before you trust the new one.&lt;br&gt;Trusted: &lt;code&gt;%2&lt;/code&gt;&lt;br&gt;Now: &lt;code&gt;%3&lt;/code&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Valid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SHA-256 fingerprint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare the fingerprint with the one your administrator published. Only if they match, press &quot;Trust this certificate&quot; above.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This problem cannot be overridden.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trying again in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a moment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 says</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A frame from %1 inside the page asked for a user name and password; it was refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no host name (&quot;//&quot; after the scheme is missing)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page from %1 asked for more than %2 new windows within a minute without a click; this one was not opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page out of view (%1) started a download; it was cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page out of view (%1) asked to choose files; none were given</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page from %1 started a download without a click; it was cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A page from %1 sent more than %2 windows elsewhere within a minute without a click; this one was closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The address tried: %1. To change it, choose Quillory &gt; Config.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
