#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The instrument benchmark's led copies: the silence put before a recording
is silence at its width, the recording behind it is untouched, and the
stretched lead comes back off to the fraction of a sample.

Usage: bench_instruments_test.py SOURCE_FOLDER (needs python3-numpy; aubio is
not used here and is stubbed out).
"""
import os
import sys
import tempfile
import types
import wave

import numpy as np

sys.modules.setdefault("aubio", types.ModuleType("aubio"))
sys.path.insert(0, os.path.join(sys.argv[1], "tools", "bench"))
import bench_instruments as bench  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def tone_burst(n, delay, rate=44100):
    """A smooth burst in silence, `delay` samples (a fraction allowed) late."""
    t = (np.arange(n) - delay) / rate
    centre, width = 4000 / rate, 700 / rate
    envelope = np.exp(-0.5 * ((t - centre) / width) ** 2)
    return envelope * (0.5 * np.sin(2 * np.pi * 440 * t) + 0.3 * np.sin(2 * np.pi * 3100 * t))


# Trimming a lead of whole and fractional samples gives the unled signal back, at its length.
for lead in (0.0, 37.0, 37.25, 141.6, 0.5):
    original = tone_burst(8000, 0.0)
    led = tone_burst(8000 + int(np.ceil(lead)), lead)
    got = bench.trim_lead(led, lead)
    expected_length = int(round(len(led) - lead))
    check(len(got) == expected_length, "lead %.2f: length %d, not %d" % (lead, len(got), expected_length))
    n = min(len(got), len(original))
    error = np.max(np.abs(got[:n] - original[:n]))
    check(error < 1e-4, "lead %.2f: off by %.2g" % (lead, error))

# A copy led by silence holds the recording's own samples behind silence of its width.
with tempfile.TemporaryDirectory() as folder:
    samples = 0.6 * np.sin(np.arange(500) * 0.05)
    for bits in (8, 16):
        source = os.path.join(folder, "in-%d.wav" % bits)
        led = os.path.join(folder, "led-%d.wav" % bits)
        bench.write_wave(source, samples, 22050, bits)
        bench.write_led(source, led, 33, 22050, bits)
        frames = []
        for path in (source, led):
            with wave.open(path) as w:
                check(w.getframerate() == 22050 and w.getsampwidth() == bits // 8 and w.getnchannels() == 1,
                      "%d-bit: the format changed" % bits)
                raw = w.readframes(w.getnframes())
            if bits == 16:
                frames.append(np.frombuffer(raw, dtype="<i2").astype(int))
            else:
                frames.append(np.frombuffer(raw, dtype=np.uint8).astype(int) - 128)
        plain, padded = frames
        check(len(padded) == len(plain) + 33, "%d-bit: %d samples led, not %d" % (bits, len(padded), len(plain) + 33))
        check(not padded[:33].any(), "%d-bit: the lead is not silence" % bits)
        check(np.array_equal(padded[33:], plain), "%d-bit: the recording changed behind the lead" % bits)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
