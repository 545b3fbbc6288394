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


def block(rows, bpp):
    # rows: lists of pixels (colour bytes, alpha); the row-run coding of the layers.
    out = bytearray(struct.pack('<H', len(rows)) + b'\0' * (4 * len(rows)))
    for y, row in enumerate(rows):
        start = len(out)
        runs = []
        for colour, alpha in row:
            cls = 0 if alpha <= 3 else (1 if alpha <= 248 else 2)
            if runs and runs[-1][0] == cls:
                runs[-1][1].append((colour, alpha))
            else:
                runs.append((cls, [(colour, alpha)]))
        for cls, pixels in runs:
            n = len(pixels)
            out += bytes([n << 3 | cls]) if n <= 31 else struct.pack('<H', n << 3 | 4 | cls)
            for colour, alpha in pixels:
                if cls == 0:
                    continue
                out += bytes(colour[:bpp - 1]) + (bytes([alpha]) if cls == 1 else b'')
        if len(runs) == 1 and runs[0][0] == 0:
            start = 0
        out[2 + 4 * y:6 + 4 * y] = u32(start)
    return bytes(out)


def picture(w, h, seed):
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            d = (x - w / 2) ** 2 + (y - h / 2) ** 2
            alpha = 255 if d < (w / 3) ** 2 else (120 if d < (w / 2) ** 2 else 0)
            row.append((((x * 40 + seed) % 256, (y * 9) % 256, seed % 256), alpha))
        rows.append(row)
    return rows


def layer(colour_index, bpp, w, h, seed, advance=0.0):
    out = u32(colour_index) + u32(bpp) + u32(3) + f64(0.8) + f64(1.0) + f64(1.25)
    for scale in (0.8, 1.0, 1.25):
        sw, sh = max(1, round(w * scale)), max(1, round(h * scale))
        b = block(picture(sw, sh, seed), bpp)
        out += u32(sw) + u32(sh) + f64(round(advance * scale)) + u32(0) + u32(-sh if advance else 0) + \
            u32(sw) + u32(sh) + u32(len(b)) + b
    return out


def image(layers):
    return u32(len(layers)) + b''.join(layers)


def image_set(ranges, images, version=1):
    out = u32(version) + u32(len(ranges))
    for name, first, last in ranges:
        out += s(name) + u32(first) + u32(last)
    out += u32(len(images))
    for number, record in images:
        out += u32(number) + record
    return out


def font(codes, ascent, descent, leading, version=1):
    glyphs = [(c, image([layer(0, 1, 5, 8, c, advance=5)])) for c in codes]
    return u32(version) + image_set([], glyphs) + u32(ascent) + u32(descent) + u32(leading)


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
    'imageset_reads': {
        'button': image_set([('', 1, 2), ('Pushed', 2, 2)], [(1, image([layer(0, 2, 6, 5, 1)])),
                                                              (2, image([layer(0, 2, 6, 5, 2), layer(1, 2, 4, 4, 3)]))]),
        'knob': image_set([('', 0, 1)], [(0, image([layer(k, 2, 9, 9, k) for k in range(3)])),
                                         (1, image([layer(0, 4, 7, 3, 5)]))]),
        'wide': image_set([], [(0, image([layer(0, 1, 40, 2, 7)]))]),
        'version2': image_set([], [], version=2),
    },
    'font_reads': {
        'base': font([32, 65, 66, 233], 14, 3, 3),
        'version2': font([], 0, 0, 0, version=2),
    },
}

for target, files in seeds.items():
    folder = os.path.join('Fuzz', 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
