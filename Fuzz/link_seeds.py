#!/usr/bin/env python3
# Writes the seed messages of the link fuzz targets into Fuzz/corpus/link_*:
# valid messages of several types for the fixture instance (editor client 2, whose
# first listener and undo ids are 2 x 65536 + 1). Run from the repository root.
import os
import struct


def i32(v):
    return struct.pack('<i', v)


def f64(v):
    return struct.pack('<d', v)


def s(text):
    data = text.encode()
    return i32(len(data)) + data


def change(group, first, values, replace=0, revision=0):
    # A change record of real values, element size 1.
    return (i32(group) + i32(first) + i32(len(values)) + i32(replace) + i32(1) + i32(0) + i32(revision) +
            b''.join(f64(v) for v in values))


def real_info(name, low, high, groups):
    # A parameter description (version 1) as the engine sends the fixture's "drymix":
    # flags global and storable, one real value per element, revision 1, one
    # element of 0 in each group.
    return (i32(1) + i32(1) + i32(1) + i32(0) + i32(0) + i32(0) + s('') + s(name) + s('') +
            i32(1) + i32(0) + i32(1) + s('real') + f64(low) + f64(high) +
            i32(groups) + b''.join(i32(1) + f64(0.0) for _ in range(groups)))


ID = 2 * 65536 + 1
# The editor's listener ids: ID is its own group-names listener, ID + 1 to ID + 3
# the three parameters it listens to, ID + 4 the parameter bridge on "drymix".
BRIDGE = ID + 4

engine = {
    'create-undo': i32(0) + i32(ID) + s('Drag') + i32(1) + i32(-1),
    'submit-undo': i32(2) + i32(ID) + s('Mix'),
    'undo-history': i32(3) + i32(2),
    'listen-param': i32(5) + s('plugin.modMain.drymix') + i32(ID),
    'change-param': i32(7) + i32(ID) + i32(ID) + change(3, 0, [0.5]),
    'change-bands': i32(7) + i32(ID + 1) + i32(-1) + change(1, 2, [0.25, 0.75], 1),
    'reset-param': i32(8) + i32(ID) + i32(-1) + i32(0) + i32(0),
    'listen-registry': i32(9) + s('plugin.param-registry') + i32(ID),
    'rename-preset': i32(12) + i32(ID) + i32(0) + s('Warm'),
    'listen-viz': i32(21) + i32(0) + s('meter') + i32(ID),
    'sample-rate': i32(28) + i32(2),
    'import-labels': i32(29),
}

editor = {
    'undo-history': i32(30) + i32(1) + i32(3) + s('a') + s('b') + s('c'),
    'param-info-none': i32(31) + i32(ID) + i32(0),
    'param-change': i32(32) + i32(ID) + change(3, 0, [0.5]),
    'param-change-bands': i32(32) + i32(ID + 1) + change(1, 0, [0.1, 0.2, 0.3, 0.4, 0.5], 1),
    'registry-change': i32(33) + i32(ID) + i32(1) + s('9qkx') + i32(0) + i32(2) + s('Init') + s('Warm'),
    'clear': i32(34),
    'group-count': i32(36) + i32(6),
    'io-counts': i32(37) + i32(2) + i32(2) + i32(1),
    'sample-rate': i32(38) + f64(44100.0),
    'viz-data': i32(40),
    'slot-names': i32(41),
    'bridge-description': i32(31) + i32(BRIDGE) + real_info('audio.modMain.drymix', 0.0, 100.0, 8),
    'bridge-change': i32(32) + i32(BRIDGE) + change(3, 0, [0.25], revision=1),
    'bridge-change-past-end': i32(32) + i32(BRIDGE) + change(1, 2, [0.25, 0.5, 0.75], 1, revision=1),
}

for target, seeds in (('link_engine_messages', engine), ('link_editor_messages', editor)):
    folder = os.path.join('Fuzz', 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)
