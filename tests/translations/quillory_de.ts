<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A catalog for the tests only: it shows that the program picks up a language's catalog. -->
<TS version="2.1" language="de_DE">
<context>
    <name>TQuilloryDeskForm</name>
    <message>
        <source>Config</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>TCfgDlg</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
