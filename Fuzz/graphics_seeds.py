#!/usr/bin/env python3
# Writes the seed streams of the graphics fuzz targets into Fuzz/corpus/: small
# palettes (colours, a variant family, a duplicate name, version 2) and brush sets
# (three brushes at the three stored scales with few sub-pixel positions). The
# streams have the form the writers produce. Run from the repository root.
import math
import os
import struct


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def f64(v):
    return struct.pack('<d', v)


def s(text):
    data = text.encode()
    return u32(len(data)) + data


def colour(r, g, b, opacity=1.0):
    # A plain linear ramp towards the colour: the reader does not care how it was made.
    ramps = bytes(r * i // 255 for i in range(256)) + bytes(g * i // 255 for i in range(256)) + \
        bytes(b * i // 255 for i in range(256))
    return f64(opacity) + ramps


def palette(colours, families, version=1):
    out = u32(version) + u32(len(colours))
    for name, c in colours:
        out += s(name) + c
    out += u32(len(families))
    for name, n in families:
        out += s(name) + u32(n)
    return out


def brush(width, bits, scales):
    out = f64(width) + u32(bits) + u32(len(scales))
    out += b''.join(f64(scale) for scale, _ in scales)
    for scale, n in scales:
        count = (1 << (2 * bits)) * n * n
        masks = bytes((i * 37 + n) % 256 for i in range(count))
        out += u32(n) + f64((scale * width + 1.0) * 0.5) + u32(count) + masks
    return out


def brush_set(brushes, version=1):
    return u32(version) + u32(len(brushes)) + b''.join(brushes)


seeds = {
    'palette_reads': {
        'small': palette([('Default', colour(128, 128, 128)), ('Knob', colour(255, 140, 0, 0.5))], []),
        'family': palette([('Alarm|0', colour(255, 0, 0)), ('Alarm|1', colour(128, 0, 0)),
                           ('Default', colour(10, 10, 10))], [('Alarm', 2)]),
        'duplicate': palette([('Knob', colour(1, 2, 3)), ('Knob', colour(4, 5, 6))], [('Knob', 3)]),
        'version2': palette([], [], version=2),
    },
    'brushset_reads': {
        'three': brush_set([brush(w, 1, [(0.8, math.ceil(0.8 * w + 2)), (1.0, math.ceil(w + 2)),
                                         (1.25, math.ceil(1.25 * w + 2))]) for w in (0.0, 1.48, 2.96)]),
        'fine': brush_set([brush(1.0, 3, [(1.0, 3)])]),
        'version2': brush_set([], version=2),
    },
}

for target, files in seeds.items():
    folder = os.path.join('Fuzz', 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
