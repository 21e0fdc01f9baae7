#!/usr/bin/env python3
"""Writes N mixed files for the document-property row of bench/run.sh: Office Open XML
(docx, xlsx), OpenDocument (odt), PE DLLs (a copy of the test fixture), and plain text; with
"pdf", N PDF files of eight pages with an information dictionary instead.

    bench/make_documents.py FOLDER N [pdf]
"""
import os
import shutil
import sys
import zipfile

folder, count = sys.argv[1], int(sys.argv[2])
pdfs = len(sys.argv) > 3 and sys.argv[3] == "pdf"


def pdf(number):
    """A PDF of eight pages of text, with a cross-reference table poppler can use."""
    pages = 8
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>"
               % (" ".join(f"{5 + 2 * p} 0 R" for p in range(pages)), pages),
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               f"<< /Title (Report {number}) /Author (Author {number % 13}) /Keywords (a; b, c)"
               " /CreationDate (D:20240102030405Z) >>"]
    for p in range(pages):
        text = "".join(f"BT /F1 10 Tf 40 {780 - 14 * line} Td (Line {line} of page {p}) Tj ET\n"
                       for line in range(50))
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources"
                       f" << /Font << /F1 3 0 R >> >> /Contents {6 + 2 * p} 0 R >>")
        objects.append(f"<< /Length {len(text)} >>\nstream\n{text}endstream")
    out = "%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += f"{i + 1} 0 obj\n{body}\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n"
    out += "".join(f"{o:010d} 00000 n \n" for o in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R /Info 4 0 R >>\nstartxref\n{xref}\n%%EOF\n"
    return out.encode("latin-1")


tmp = folder + ".tmp"
shutil.rmtree(tmp, ignore_errors=True)
os.makedirs(tmp)
dll = open(os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "pe", "sample.dll"),
           "rb").read()
body = "x" * 50000  # content that the property readers must not read
for i in range(count if pdfs else 0):
    open(os.path.join(tmp, f"report{i:05d}.pdf"), "wb").write(pdf(i))
for i in range(0 if pdfs else count):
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
