<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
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
</context>
<context>
    <name>TQuilloryDeskForm</name>
    <message>
        <source>Quillory Desktop - v1.0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TabSheet1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find in page:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter: next, Shift+Enter: previous, Esc: close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Quillory Desktop 1.0 - Copyright (C) Corvane. Staff window for Quillory installations.</source>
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
</context>
</TS>
