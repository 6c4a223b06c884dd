#!/usr/bin/env python3
"""Draws the pictures the plug-in window embeds: the round header logo (512 x 512) and four feature
pictures (128 x 128), all 8-bit RGBA PNGs, into editor/resources/.

The PNGs are committed; run this again only to change a picture:
    /usr/bin/python3 scripts/make-editor-images.py
Needs numpy; the PNG writer is our own (zlib + struct), so the output is byte-for-byte reproducible.
"""

import pathlib
import struct
import zlib

import numpy as np

OUT = pathlib.Path(__file__).resolve().parent.parent / "editor" / "resources"
SUPERSAMPLE = 4

# The window's accent: blue, purple, pink, orange.
ACCENT = [(0.0, (13, 124, 255)), (0.38, (125, 44, 255)), (0.68, (240, 42, 166)), (1.0, (255, 138, 31))]


def write_png(path, rgba):
    height, width, _ = rgba.shape
    raw = b"".join(b"\x00" + rgba[y].astype(np.uint8).tobytes() for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path.write_bytes(png)


def gradient(t, stops):
    t = np.clip(t, 0.0, 1.0)
    out = np.zeros(t.shape + (3,))
    positions = np.array([p for p, _ in stops])
    colours = np.array([c for _, c in stops], dtype=float)
    for channel in range(3):
        out[..., channel] = np.interp(t, positions, colours[:, channel])
    return out


def grid(size):
    n = size * SUPERSAMPLE
    coords = (np.arange(n) + 0.5) / SUPERSAMPLE
    return np.meshgrid(coords, coords)


def downsample(premultiplied, size):
    s = SUPERSAMPLE
    return premultiplied.reshape(size, s, size, s, 4).mean(axis=(1, 3))


class Canvas:
    """Premultiplied RGBA floats at the supersampled size, painted with coverage masks."""

    def __init__(self, size):
        self.size = size
        self.x, self.y = grid(size)
        self.pixels = np.zeros(self.x.shape + (4,))

    def paint(self, mask, colour, alpha=1.0):
        mask = np.clip(mask, 0.0, 1.0) * alpha
        colour = np.broadcast_to(np.asarray(colour, dtype=float), self.x.shape + (3,))
        a = mask[..., None]
        self.pixels[..., :3] = colour / 255.0 * a + self.pixels[..., :3] * (1.0 - a)
        self.pixels[..., 3:] = a + self.pixels[..., 3:] * (1.0 - a)

    def rgba(self):
        small = downsample(self.pixels, self.size)
        alpha = small[..., 3:]
        colour = np.where(alpha > 0, small[..., :3] / np.maximum(alpha, 1e-9), 0.0)
        return np.round(np.concatenate([colour, alpha], axis=-1) * 255.0).clip(0, 255).astype(np.uint8)


def polygon_mask(x, y, points):
    inside = np.zeros(x.shape, dtype=bool)
    count = len(points)
    for i in range(count):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % count]
        crosses = (y1 > y) != (y2 > y)
        with np.errstate(divide="ignore", invalid="ignore"):
            at = (x2 - x1) * (y - y1) / (y2 - y1) + x1
        inside ^= crosses & (x < at)
    return inside.astype(float)


def rounded_rect_mask(x, y, left, top, width, height, radius):
    cx = np.clip(x, left + radius, left + width - radius)
    cy = np.clip(y, top + radius, top + height - radius)
    return (((x - cx) ** 2 + (y - cy) ** 2) <= radius ** 2).astype(float)


def segment_mask(x, y, a, b, thickness):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = np.clip(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return (np.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= thickness / 2).astype(float)


def header_logo():
    size = 512
    c = Canvas(size)
    x, y = c.x, c.y
    centre = size / 2
    r = np.hypot(x - centre, y - centre)
    angle = (np.arctan2(y - centre, x - centre) + np.pi) / (2 * np.pi)

    # Dark disc, lighter towards the middle.
    disc = (r <= 246).astype(float)
    shade = gradient(r / 246, [(0.0, (24, 36, 72)), (1.0, (6, 11, 28))])
    c.paint(disc, shade)

    # Accent ring running around the disc.
    ring = ((r >= 226) & (r <= 246)).astype(float)
    c.paint(ring, gradient(np.abs(angle * 2 - 1), ACCENT))

    # A symmetric bar waveform, coloured along the accent from left to right.
    bars = np.zeros(x.shape)
    bar_count = 23
    span = 300
    left = centre - span / 2
    step = span / bar_count
    for i in range(bar_count):
        t = (i + 0.5) / bar_count
        envelope = 0.25 + 0.75 * np.sin(np.pi * t) ** 1.5 * (0.65 + 0.35 * np.cos(i * 1.7))
        half = 135 * envelope
        bx = left + i * step + step * 0.18
        bars = np.maximum(bars, rounded_rect_mask(x, y, bx, centre - half, step * 0.64, 2 * half, step * 0.32))
    c.paint(bars * disc, gradient((x - left) / span, ACCENT))

    # A thin bright centre line across the bars.
    c.paint(((np.abs(y - centre) <= 2.5) & (np.abs(x - centre) <= span / 2 + 10)).astype(float), (247, 250, 255), 0.8)
    return c.rgba()


def feature_tile(draw_icon, stops):
    size = 128
    c = Canvas(size)
    x, y = c.x, c.y
    tile = rounded_rect_mask(x, y, 6, 6, 116, 116, 24)
    c.paint(tile, gradient((y - 6) / 116, [(0.0, (18, 35, 63)), (1.0, (7, 16, 32))]))
    border = tile - rounded_rect_mask(x, y, 9, 9, 110, 110, 21)
    c.paint(border, gradient((x + y - 12) / 232, stops))
    icon = draw_icon(x, y)
    c.paint(icon, gradient((x + y - 40) / 176, stops))
    return c.rgba()


def star(x, y):
    points = []
    for k in range(10):
        radius = 42 if k % 2 == 0 else 18
        a = -np.pi / 2 + k * np.pi / 5
        points.append((64 + radius * np.cos(a), 66 + radius * np.sin(a)))
    return polygon_mask(x, y, points)


def lightning(x, y):
    return polygon_mask(x, y, [(74, 18), (34, 72), (60, 72), (50, 110), (94, 54), (67, 54), (80, 18)])


def stacked_files(x, y):
    mask = np.zeros(x.shape)
    for i, (left, top) in enumerate([(26, 22), (40, 36), (54, 50)]):
        sheet = rounded_rect_mask(x, y, left, top, 48, 58, 7)
        hole = rounded_rect_mask(x, y, left + 5, top + 5, 38, 48, 4) if i < 2 else 0.0
        mask = np.maximum(mask * (1 - sheet), sheet - hole)
    return np.clip(mask, 0.0, 1.0)


def check_mark(x, y):
    return np.maximum(segment_mask(x, y, (32, 66), (54, 88), 14), segment_mask(x, y, (54, 88), (98, 40), 14))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    write_png(OUT / "Halcyra_Round_Header.png", header_logo())
    write_png(OUT / "Feature_High_Quality.png", feature_tile(star, ACCENT))
    write_png(OUT / "Feature_Fast_Efficient.png", feature_tile(lightning, [(0.0, (25, 200, 255)), (1.0, (125, 44, 255))]))
    write_png(OUT / "Feature_Many_Formats.png", feature_tile(stacked_files, [(0.0, (240, 42, 166)), (1.0, (255, 138, 31))]))
    write_png(OUT / "Feature_Easy_Use.png", feature_tile(check_mark, [(0.0, (57, 230, 122)), (1.0, (25, 200, 255))]))


if __name__ == "__main__":
    main()
