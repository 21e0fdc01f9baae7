#!/usr/bin/env python3
"""Writes N mixed files for the document-property row of bench/run.sh: Office Open XML
(docx, xlsx), OpenDocument (odt), PE DLLs (a copy of the test fixture), and plain text.

    bench/make_documents.py FOLDER N
"""
import os
import shutil
import sys
import zipfile

folder, count = sys.argv[1], int(sys.argv[2])
tmp = folder + ".tmp"
shutil.rmtree(tmp, ignore_errors=True)
os.makedirs(tmp)
dll = open(os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "pe", "sample.dll"),
           "rb").read()
body = "x" * 50000  # content that the property readers must not read
for i in range(count):
    kind = i % 5
    if kind in (0, 1):
        name = os.path.join(tmp, f"doc{i:05d}." + ("docx" if kind == 0 else "xlsx"))
        with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("[Content_Types].xml", "<Types/>")
            z.writestr("word/document.xml", "<document>" + body + "</document>")
            z.writestr("docProps/core.xml",
                       '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/'
                       'metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/">'
                       f"<dc:title>Document {i}</dc:title><dc:creator>Author {i % 17}</dc:creator>"
                       "</cp:coreProperties>")
    elif kind == 2:
        with zipfile.ZipFile(os.path.join(tmp, f"text{i:05d}.odt"), "w") as z:
            z.writestr("mimetype", "application/vnd.oasis.opendocument.text")
            z.writestr("content.xml", "<c>" + body + "</c>")
            z.writestr("meta.xml",
                       '<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:'
                       'office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
                       'xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta>'
                       f"<dc:title>Text {i}</dc:title><meta:initial-creator>Writer {i % 5}"
                       "</meta:initial-creator></office:meta></office:document-meta>")
    elif kind == 3:
        open(os.path.join(tmp, f"lib{i:05d}.dll"), "wb").write(dll)
    else:
        open(os.path.join(tmp, f"note{i:05d}.txt"), "w").write("plain text\n")
os.rename(tmp, folder)
