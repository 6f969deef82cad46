#!/usr/bin/env python3
"""Makes Quorlin's own resources: the application icon (quorlin.ico, a
barcode on a rounded tile at 16, 32 and 48 pixels) and the arrival sound
(beep.wav: PCM, stereo, 44,100 Hz, 16-bit, 368,640 bytes of samples, a
short two-tone chime that fades out). Run it to regenerate both files."""
import math
import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent


def icon_image(size):
    """One 32-bit BGRA icon image (BITMAPINFOHEADER + pixels + AND mask)."""
    pixels = []
    radius = size * 0.2
    bars = [1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1]
    for y in range(size - 1, -1, -1):  # bottom-up rows
        for x in range(size):
            cx = min(x, size - 1 - x)
            cy = min(y, size - 1 - y)
            inside = True
            if cx < radius and cy < radius:
                inside = math.hypot(radius - cx, radius - cy) <= radius
            if not inside:
                pixels.append((0, 0, 0, 0))
                continue
            # Teal tile with a white label carrying black bars.
            margin = size * 0.18
            in_label = margin <= x < size - margin and margin <= y < size - margin
            if in_label:
                column = int((x - margin) / (size - 2 * margin) * len(bars))
                column = min(column, len(bars) - 1)
                black = bars[column] and y > size * 0.3
                pixels.append((20, 20, 20, 255) if black else (250, 250, 250, 255))
            else:
                pixels.append((136, 122, 0, 255))  # BGRA teal
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(struct.pack("<BBBB", *p) for p in pixels)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    return header + body + mask


def write_icon(path):
    sizes = [16, 32, 48]
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    out += b"".join(images)
    path.write_bytes(out)


def write_wave(path):
    rate = 44100
    frames = 368640 // 4
    samples = bytearray()
    for i in range(frames):
        t = i / rate
        # Two short notes (E6 then A6), each with a quick attack and a
        # long exponential tail; silence after about 1.5 s.
        v = 0.0
        for start, freq in ((0.0, 1318.5), (0.12, 1760.0)):
            if t >= start:
                d = t - start
                env = min(1.0, d / 0.005) * math.exp(-d * 4.0)
                v += 0.35 * env * math.sin(2 * math.pi * freq * d)
        s = max(-32767, min(32767, int(v * 32767)))
        samples += struct.pack("<hh", s, s)
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    data = bytes(samples)
    riff = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", len(riff)) + riff)


if __name__ == "__main__":
    write_icon(HERE / "quorlin.ico")
    write_wave(HERE / "beep.wav")
    sys.exit(0)
