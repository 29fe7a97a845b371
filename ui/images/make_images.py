#!/usr/bin/env python3
"""Draws the program's own pictures (window icon, busy spinner, close mark) as
8-bit RGBA PNG files. Run once; the PNG files are kept in the repository."""
import math
import os
import struct
import zlib

SS = 4  # supersampling per axis


def png(path, size, pixel):
    """pixel(x, y) -> (r, g, b, a) with x, y in picture pixels (floats)."""
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = pixel(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def rounded_square(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def icon(x, y):
    # A blue rounded tile with a white upward arrow over a white bar.
    if not rounded_square(x, y, 2, 2, 62, 62, 12):
        return (0, 0, 0, 0)
    white = (255, 255, 255, 1.0)
    if 12 <= y <= 34 and abs(x - 32) <= (y - 12) * 17 / 22:
        return white  # arrow head
    if 34 <= y <= 46 and abs(x - 32) <= 6:
        return white  # arrow shaft
    if 50 <= y <= 54 and 16 <= x <= 48:
        return white  # base bar
    t = y / 64
    return (0, round(95 + 40 * (1 - t)), round(184 + 40 * (1 - t)), 1.0)


def spinner(x, y):
    # Eight white dots on a ring, shrinking around it.
    cx = cy = 24
    for i in range(8):
        ang = -math.pi / 2 + i * math.pi / 4
        px, py = cx + 17 * math.cos(ang), cy + 17 * math.sin(ang)
        r = 5.0 - i * 0.5
        if (x - px) ** 2 + (y - py) ** 2 <= r * r:
            return (255, 255, 255, 1.0)
    return (0, 0, 0, 0)


def close_mark(x, y):
    # A white cross inside a white circle.
    cx = cy = 16
    d = math.hypot(x - cx, y - cy)
    if 12.5 <= d <= 15:
        return (255, 255, 255, 1.0)
    u, v = (x - cx), (y - cy)
    if max(abs(u), abs(v)) <= 6.5 and (abs(u - v) <= 1.6 or abs(u + v) <= 1.6):
        return (255, 255, 255, 1.0)
    return (0, 0, 0, 0)


here = os.path.dirname(os.path.abspath(__file__))
png(os.path.join(here, "app_icon.png"), 64, icon)
png(os.path.join(here, "spinner.png"), 48, spinner)
png(os.path.join(here, "close_mark.png"), 32, close_mark)
