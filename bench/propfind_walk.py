#!/usr/bin/env python3
"""The sequential yardstick: walks a WebDAV tree depth-first with one PROPFIND (Depth 1) at a
time over one kept-alive connection and prints the number of items found.

propfind_walk.py http://127.0.0.1:PORT/
"""
import http.client
import sys
import urllib.parse
import xml.etree.ElementTree as ET

BODY = (b'<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop>'
        b"<D:resourcetype/><D:getcontentlength/><D:getlastmodified/><D:creationdate/>"
        b"</D:prop></D:propfind>")


def main(url):
    parts = urllib.parse.urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port)
    items = 0
    stack = [parts.path or "/"]
    while stack:
        path = stack.pop()
        connection.request("PROPFIND", path, BODY, {"Depth": "1", "Content-Type": "application/xml"})
        answer = connection.getresponse()
        document = ET.fromstring(answer.read())
        children = []
        for response in document.findall("{DAV:}response"):
            href = urllib.parse.urlsplit(response.findtext("{DAV:}href")).path
            if href.rstrip("/") == path.rstrip("/"):
                continue
            items += 1
            if response.find(".//{DAV:}collection") is not None:
                children.append(href if href.endswith("/") else href + "/")
        stack.extend(reversed(children))
    print(items)


if __name__ == "__main__":
    main(sys.argv[1])
