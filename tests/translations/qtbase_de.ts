<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- For the tests only: Qt's base catalog as Linux distributions ship it, with one text. -->
<TS version="2.1" language="de_DE">
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
</context>
</TS>
