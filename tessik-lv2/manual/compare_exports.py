#!/usr/bin/env python3
# Compares ardour_export.lua's crushed export with the dry export rendered through Tessik.clap
# by the host tool with the same settings. Usage: compare_exports.py HOST_TOOL TESSIK_CLAP DIR
import math, struct, subprocess, sys

host, clap, folder = sys.argv[1:4]
subprocess.run([host, 'render', clap, folder + '/out/dry.wav', folder + '/expected.wav', '--set', '12=12',
                '--set', '13=0', '--set', '15=2', '--set', '17=1', '--set', '18=100', '--set', '37=100'], check=True)

def read(path):
    b = open(path, 'rb').read()
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], struct.unpack('<I', b[pos + 4:pos + 8])[0]
        if cid == b'fmt ': fmt = struct.unpack('<HHIIHH', b[pos + 8:pos + 24])
        if cid == b'data': data = b[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt[5] != 32: raise SystemExit(path + ': not 32-bit float')
    s = struct.unpack('<%df' % (len(data) // 4), data)
    return [s[c::fmt[1]] for c in range(fmt[1])]

dry, crushed, expected = read(folder + '/out/dry.wav'), read(folder + '/out/crushed.wav'), read(folder + '/expected.wav')
rms = lambda x: math.sqrt(sum(v * v for v in x) / len(x))
n = len(dry[0])
worst = 0.0
for c in range(2):
    # The second second only: Ardour ran the plug-in before the export began.
    k, e = crushed[c][n // 2:], expected[c]
    lag = min(range(120), key=lambda l: sum((a - b) ** 2 for a, b in zip(k[:2400], e[n // 2 + l:])))
    diff = [a - b for a, b in zip(k, e[n // 2 + lag:])]
    worst = max(worst, max(abs(v) for v in diff))
    print('channel %d: rms dry %.4f, rms crushed %.4f, distinct levels %d; against Tessik.clap (lag %d): max |diff| %.2e'
          % (c, rms(dry[c][n // 2:]), rms(k), len(set(k)), lag, max(abs(v) for v in diff)))
sys.exit(0 if worst < 1e-5 else 1)
