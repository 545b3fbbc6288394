#!/usr/bin/env python3
# Writes the seeds of the plug-in state fuzz target into Fuzz/corpus/plugin_state:
# the "KorPluginState" bytes that the product saves after a few factory presets and
# host settings, each once as it stands (first byte 0) and once as its preset
# record, inflated (first byte 1; the target compresses it again). The states come
# from dthost of a release build. Run from the repository root:
#   python3 Fuzz/plugin_state_seeds.py [build/release/Host/dthost]
import os
import struct
import subprocess
import sys
import tempfile
import zlib

dthost = sys.argv[1] if len(sys.argv) > 1 else os.path.join('build', 'release', 'Host', 'dthost')

states = {
    'default': ['--preset', 'Default'],
    'tight-kick': ['--preset', 'Tight Kick'],
    'warm-saturation': ['--preset', 'Warm Saturation'],
    'parallel-thump': ['--preset', 'Parallel Thump'],
    'host-values': ['--preset', 'Dub Weight', '--set', 'LFGain=-6', '--set', 'XOverFr=80', '--set', 'Oversmp@0.75',
                    '--set', 'Bypass@1'],
}


def payload(path):
    # The hexadecimal lines below the '"KorPluginState" data N' line of a state file.
    lines = open(path).read().splitlines()
    for i, line in enumerate(lines):
        if line.startswith('"KorPluginState" data '):
            size = int(line.split()[-1])
            digits = ''
            for more in lines[i + 1:]:
                if not more.startswith(' '):
                    break
                digits += more.strip()
            data = bytes.fromhex(digits)
            if len(data) != size:
                sys.exit(path + ': the payload is not whole')
            return data
    sys.exit(path + ': no "KorPluginState"')


def record(block):
    # Tag, size before compression, Adler-32 of the size field, zlib stream.
    tag, size, check = struct.unpack('<4sII', block[:12])
    if tag != b'aprs' or check != zlib.adler32(block[4:8]):
        sys.exit('not a preset block')
    data = zlib.decompress(block[12:])
    if len(data) != size:
        sys.exit('the record is not whole')
    return data


folder = os.path.join('Fuzz', 'corpus', 'plugin_state')
os.makedirs(folder, exist_ok=True)
with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, 'config'), XDG_DATA_HOME=os.path.join(work, 'data'))
    for name, options in states.items():
        path = os.path.join(work, name + '.state')
        subprocess.run([dthost, '--quiet'] + options + ['--save-state', path], check=True, env=env)
        block = payload(path)
        with open(os.path.join(folder, name + '.block'), 'wb') as out:
            out.write(b'\0' + block)
        with open(os.path.join(folder, name + '.record'), 'wb') as out:
            out.write(b'\1' + record(block))
