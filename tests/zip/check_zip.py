#!/usr/bin/env python3
"""Reads a ZIP archive with Python's zipfile and prints what the packing tests check.

First line: "entries <n> comment <len> testzip <first bad entry or OK>".
Then one line per entry, in archive order:
  <name> <compress_type> <file_size> <header CRC hex> <data CRC hex> <unix mode octal> <Y-M-D-h-m-s> <sha256 of data> <extra len>
"""
import hashlib
import sys
import zipfile
import zlib


def main(path):
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        bad = archive.testzip()
        print("entries %d comment %d testzip %s" % (len(infos), len(archive.comment), bad or "OK"))
        for info in infos:
            data = archive.read(info)
            print("%s %d %d %08x %08x %o %s %s %d" % (
                info.filename,
                info.compress_type,
                info.file_size,
                info.CRC,
                zlib.crc32(data) & 0xFFFFFFFF,
                info.external_attr >> 16,
                "-".join(str(v) for v in info.date_time),
                hashlib.sha256(data).hexdigest(),
                len(info.extra),
            ))


if __name__ == "__main__":
    main(sys.argv[1])
