<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- For the tests only: Qt's merged catalog as windeployqt ships it, with one text. -->
<TS version="2.1" language="de_DE">
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
</context>
</TS>
