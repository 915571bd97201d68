#!/usr/bin/env python3
"""Writes the small banner images of the shipped promotion feed (solid colours, 64 x 32)."""
import struct, sys, zlib, os

BANNERS = {
    "skyharbor.png": (40, 120, 200),
    "dunerush.png": (210, 150, 60),
    "nightline.png": (60, 40, 110),
    "harbourtow.png": (30, 160, 110),
    "velqora.png": (200, 40, 60),
}

def png(w, h, rgb):
    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
for name, rgb in BANNERS.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(png(64, 32, rgb))
