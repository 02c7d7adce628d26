#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How well each stretcher keeps real instruments, judged from outside.

Short pieces written here as MIDI are played by fluidsynth with the General
MIDI soundfont (nylon guitar, piano, a slurred violin with vibrato, finger bass
with drums, an ensemble, a held organ note), made into the recordings Lentaro
takes (mono, 44100 or 22050 Hz, 16 or 8 bits), and stretched by Studio,
Classic, soundstretch, rubberband (R2) and rubberband -3. aubio's pitch and
onset trackers judge input and output alike; none of Lentaro's analysis is
used. Every program runs as a whole process, the programs in turn on the same
input, several times: the times are medians.

The judge's figures move by a few samples' shift of the input as much as by a
real change in a stretcher, so --shifts N also runs every program on N-1 more
copies of each input, led by k steps of silence (about 3 ms in all), trims the
stretched lead back off and judges every copy: cells are means over the
copies, and the summary adds each measure's spread over them.

    /usr/bin/python3 tools/bench/bench_instruments.py [--build build] [--runs 3] [--only TEXT]
        [--programs NAME,...] [--baseline OTHER_BUILD] [--shifts N]

Needs fluidsynth, fluid-soundfont-gm, python3-aubio, sox, soundstretch and
rubberband-cli (scripts/deps.sh installs them).
"""
import argparse
import concurrent.futures
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

try:
    import aubio
except ImportError:
    sys.exit("bench_instruments: needs python3-aubio (scripts/deps.sh installs it) and /usr/bin/python3")

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"

# The stretch steps' semitones by rate and width, as the stretch table has them.
STEPS = ["20%", "30%", "40%", "50%", "100%", "150%", "200%"]
SEMITONES = {
    (22050, 8): [-3.2, -4.6, -5.9, -6.9, -12.0, -16.0, -19.0],
    (22050, 16): [-3.4, -4.5, -6.0, -7.0, -12.0, -16.0, -19.0],
    (44100, 8): [-3.35, -4.5, -6.0, -7.0, -12.0, -16.0, -19.0],
    (44100, 16): [-3.35, -4.5, -6.0, -7.0, -12.0, -16.0, -19.0],
}


def stretch_factor(rate, bits, step):
    semitones = float(np.float32(SEMITONES[(rate, bits)][STEPS.index(step)]))
    return 2.0 ** (-semitones / 12.0)


# ---------------------------------------------------------------- the music

class Piece:
    """Notes (start s, length s, MIDI key, velocity, channel) and the programs of the channels."""

    def __init__(self, name, programs, vibrato=()):
        self.name = name
        self.programs = programs  # channel -> GM program
        self.vibrato = vibrato    # channels with the modulation wheel up
        self.notes = []

    def add(self, start, length, key, velocity=90, channel=0):
        self.notes.append((start, length, key, velocity, channel))

    def end(self):
        return max(s + l for s, l, *_ in self.notes)

    def attacks(self):
        """The written note-ons, drums and slurred joins included, once each."""
        return sorted({round(s, 4) for s, *_ in self.notes})


def guitar():
    p = Piece("nylon guitar", {0: 24})
    line = [64, 67, 71, 72, 71, 67, 64, 62, 60, 64, 67, 72, 69, 65, 62, 59]
    for i, key in enumerate(line):
        p.add(0.1 + 0.3 * i, 0.6, key, 80 + 10 * (i % 3))
        if i % 4 == 0:
            p.add(0.1 + 0.3 * i, 1.1, key - 12, 70)
    return p


def piano():
    p = Piece("piano chords", {0: 0})
    chords = [(48, 52, 55), (45, 48, 52), (41, 45, 48), (43, 47, 50)]
    melody = [72, 74, 76, 77, 79, 77, 76, 74, 72, 71, 72, 74, 76, 79, 77, 72]
    for i, chord in enumerate(chords):
        for key in chord:
            p.add(0.1 + 1.2 * i, 1.15, key, 75)
    for i, key in enumerate(melody):
        p.add(0.1 + 0.3 * i, 0.28, key, 95)
    return p


def violin():
    # Slurred: each note starts as the one before lets go, with vibrato.
    p = Piece("slurred violin", {0: 40}, vibrato=(0,))
    line = [(67, 0.8), (69, 0.5), (71, 0.5), (72, 1.0), (74, 0.5), (72, 0.5), (71, 0.8), (67, 1.2)]
    t = 0.1
    for key, length in line:
        p.add(t, length + 0.03, key, 85)
        t += length
    return p


def bass_drums():
    p = Piece("bass and drums", {0: 33, 9: 0})
    bass = [40, 40, 47, 40, 45, 45, 43, 42] * 2
    for i, key in enumerate(bass):
        p.add(0.1 + 0.25 * i, 0.22, key, 100)
    for beat in range(8):
        t = 0.1 + 0.5 * beat
        p.add(t, 0.1, 36 if beat % 2 == 0 else 38, 110, 9)
        p.add(t + 0.25, 0.1, 42, 80, 9)
    return p


def ensemble():
    p = Piece("strings, piano, bass", {0: 48, 1: 0, 2: 33})
    chords = [(55, 60, 64), (57, 60, 65), (55, 59, 62), (55, 60, 64)]
    for i, chord in enumerate(chords):
        for key in chord:
            p.add(0.1 + 1.6 * i, 1.6, key, 70, 0)
        root = chord[0] - 24
        for k in range(4):
            p.add(0.1 + 1.6 * i + 0.4 * k, 0.38, root + (7 if k % 2 else 0), 95, 2)
            p.add(0.1 + 1.6 * i + 0.4 * k + 0.2, 0.2, chord[k % 3] + 12, 85, 1)
    return p


def held_organ():
    p = Piece("held organ A4", {0: 19})
    p.add(0.1, 30.0, 69, 90)
    return p


def midi_bytes(piece):
    """A one-track type 0 file at 960 ticks a second."""
    events = []  # (tick, order, bytes)
    for channel, program in piece.programs.items():
        events.append((0, 0, bytes([0xC0 | channel, program])))
        events.append((0, 0, bytes([0xB0 | channel, 91, 30])))  # a little reverb, as in a room
        events.append((0, 0, bytes([0xB0 | channel, 93, 0])))
    for channel in piece.vibrato:
        events.append((0, 0, bytes([0xB0 | channel, 1, 80])))
    for start, length, key, velocity, channel in piece.notes:
        events.append((round(start * 960), 2, bytes([0x90 | channel, key, velocity])))
        events.append((round((start + length) * 960), 1, bytes([0x80 | channel, key, 0])))
    # Room for the last notes to ring out.
    events.append((round((piece.end() + 1.0) * 960), 3, bytes([0xB0, 7, 100])))
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20")  # 500000 us a quarter
    last = 0
    for tick, _, data in events:
        delta = tick - last
        var = [delta & 0x7F]
        delta >>= 7
        while delta:
            var.insert(0, 0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(var) + data
        last = tick
    track += b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def read_audio(path):
    """Mono float samples and the rate of any sound file sox reads."""
    rate = int(subprocess.run(["soxi", "-r", path], capture_output=True, text=True, check=True).stdout)
    raw = subprocess.run(["sox", "-V1", path, "-t", "f32", "-c", "1", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype=np.float32).astype(np.float64), rate


def wave_bytes(data, rate, bits):
    """A mono PCM WAVE file around its sample bytes."""
    return b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * bits // 8, bits // 8, bits) + b"data" + struct.pack("<I", len(data)) + data


def write_wave(path, samples, rate, bits):
    """A mono PCM WAVE as a recording of that format holds it (8 bits with TPDF dither)."""
    rng = np.random.default_rng(1)
    if bits == 16:
        data = np.clip(np.round(samples * 32768), -32768, 32767).astype("<i2").tobytes()
    else:
        dither = rng.random(len(samples)) - rng.random(len(samples))
        data = (np.clip(np.round(samples * 128 + dither), -128, 127) + 128).astype(np.uint8).tobytes()
    with open(path, "wb") as f:
        f.write(wave_bytes(data, rate, bits))


def write_led(source, path, lead, rate, bits):
    """The recording written by write_wave, its very samples behind `lead` samples of silence."""
    with open(source, "rb") as f:
        data = f.read()[44:]
    with open(path, "wb") as f:
        f.write(wave_bytes((b"\x00\x00" if bits == 16 else b"\x80") * lead + data, rate, bits))


def trim_lead(out, lead):
    """The output with its first `lead` samples (a fraction included) taken off.

    The stretched lead is rarely a whole number of samples; rounding it would
    itself shift the copy by up to half a sample, so the fraction is taken off
    by a band-limited delay.
    """
    whole = int(np.floor(lead))
    fraction = lead - whole
    kept = out[whole:]
    length = int(round(len(out) - lead))
    if fraction == 0.0 or not len(kept):
        return kept[:length]
    # Zeros behind, so that what the advance wraps round is silence.
    n = len(kept) + 4096
    spectrum = np.fft.rfft(kept, n) * np.exp(2j * np.pi * np.fft.rfftfreq(n) * fraction)
    return np.fft.irfft(spectrum, n)[:length]


def render(piece, rate, bits, folder):
    mid = os.path.join(folder, "piece.mid")
    stereo = os.path.join(folder, "stereo.wav")
    with open(mid, "wb") as f:
        f.write(midi_bytes(piece))
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(rate), "-O", "s16", "-T", "wav", "-F", stereo,
                    SOUNDFONT, mid], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples, got = read_audio(stereo)
    assert got == rate
    # Mastered as a CD is: peaks a little below full scale.
    samples *= 0.7 / max(1e-9, np.max(np.abs(samples)))
    path = os.path.join(folder, "in.wav")
    write_wave(path, samples, rate, bits)
    return path


# ---------------------------------------------------------------- the judge

def frames_for(rate):
    scale = 2 if rate >= 44100 else 1
    return 1024 * scale, 256 * scale


def onsets(samples, rate):
    window, hop = frames_for(rate)
    detector = aubio.onset("default", window, hop, rate)
    detector.set_minioi_ms(40)
    detector.set_silence(-50)
    found = []
    block = np.zeros(hop, dtype=np.float32)
    for start in range(0, len(samples) - hop, hop):
        block[:] = samples[start:start + hop]
        if detector(block):
            found.append(detector.get_last_s())
    return np.array(found)


def pitches(samples, rate):
    """(time s, MIDI pitch, confidence, level dB) a frame."""
    window, hop = frames_for(rate)
    window *= 2
    tracker = aubio.pitch("yinfast", window, hop, rate)
    tracker.set_unit("midi")
    rows = []
    block = np.zeros(hop, dtype=np.float32)
    padded = np.concatenate([samples, np.zeros(window)])
    for start in range(0, len(samples), hop):
        block[:] = padded[start:start + hop]
        p = tracker(block)[0]
        # The tracker reports the frame that ends here: its centre lies half a window back.
        centre = (start + hop - window / 2) / rate
        level = 10 * np.log10(np.mean(padded[max(0, start + hop - window):start + hop] ** 2) + 1e-20)
        rows.append((centre, p, tracker.get_confidence(), level))
    return np.array(rows)


def third_octave_levels(samples, rate, centres_s):
    """Band levels (dB) of frames centred at the given times, bands from 50 Hz to 0.45 of the rate."""
    n = 4096 if rate >= 44100 else 2048
    window = np.hanning(n)
    freqs = np.fft.rfftfreq(n, 1 / rate)
    edges = [50 * 2 ** (k / 3) for k in range(40)]
    edges = [e for e in edges if e < min(16000, 0.45 * rate)]
    bands = [(freqs >= lo) & (freqs < hi) for lo, hi in zip(edges, edges[1:])]
    levels = []
    padded = np.concatenate([np.zeros(n), samples, np.zeros(n)])
    for c in centres_s:
        at = int(round(c * rate)) + n - n // 2
        spectrum = np.abs(np.fft.rfft(padded[at:at + n] * window)) ** 2
        levels.append([10 * np.log10(spectrum[b].sum() + 1e-20) for b in bands])
    return np.array(levels)


def judge(inp, out, rate, factor, piece):
    m = {}
    expected_len = round(len(inp) * factor)
    m["length ms"] = (len(out) - expected_len) * 1000.0 / rate
    m["level dB"] = 10 * np.log10(np.mean(out ** 2) / np.mean(inp ** 2))

    # Attacks: the input's onsets that stand for written notes, where the stretch should put them.
    written = np.array(piece.attacks())
    found_in = onsets(inp, rate)
    found_out = onsets(out, rate)
    real = [t for t in found_in if len(written) and np.min(np.abs(written - t)) < 0.04]
    belong = np.array(real) * factor
    if len(belong) and len(found_out):
        errors = np.array([found_out[np.argmin(np.abs(found_out - t))] - t for t in belong])
        distance = np.minimum(np.abs(errors), 0.1)
        m["attacks %"] = 100.0 * np.mean(distance <= 0.020)
        m["attack p90 ms"] = 1000 * np.percentile(distance, 90)
        near = errors[np.abs(errors) <= 0.05]
        m["attack bias ms"] = 1000 * np.median(near) if len(near) else float("nan")
    else:
        m["attacks %"], m["attack p90 ms"], m["attack bias ms"] = 0.0, 100.0, float("nan")
    everything_in = found_in * factor
    if len(found_out):
        extra = [t for t in found_out if not len(everything_in) or np.min(np.abs(everything_in - t)) > 0.05]
        m["extra %"] = 100.0 * len(extra) / len(found_out)
    else:
        m["extra %"] = 0.0

    # Pitch: where notes sound and the input's tracker is sure and steady (over a chord
    # that may be the chord's common fundamental: the partials move it all the same).
    pin, pout = pitches(inp, rate), pitches(out, rate)
    sounding = [(s + 0.06, s + l - 0.03) for s, l, _, _, ch in piece.notes if ch != 9]
    errors = []
    for t, p, conf, level in pout:
        source = t / factor
        i = int(np.searchsorted(pin[:, 0], source))
        if i <= 1 or i >= len(pin) - 1:
            continue
        _, q, qconf, qlevel = pin[i]
        if qconf < 0.85 or qlevel < -45 or q <= 0 or max(abs(pin[i - 1, 1] - q), abs(pin[i + 1, 1] - q)) > 0.25:
            continue
        if not any(a <= source <= b for a, b in sounding):
            continue
        # A tracker that jumps an octave says nothing of the stretch: whole octaves are folded away.
        cents = abs(100 * (p - q)) % 1200 if p > 0 else 600.0
        errors.append(min(cents, 1200 - cents))
    if errors:
        m["pitch med c"] = float(np.median(errors))
        m["pitch p90 c"] = float(np.percentile(errors, 90))
    else:
        m["pitch med c"] = m["pitch p90 c"] = float("nan")

    # Third-octave band distance, frame by frame at matching moments, the overall level change taken out.
    duration = len(inp) / rate
    centres = np.arange(0.05, duration - 0.05, 0.025)
    lin = third_octave_levels(inp, rate, centres)
    lout = third_octave_levels(out, rate, centres * factor)
    loudest = lin.max()
    keep = lin.max(axis=1) > loudest - 40
    lin, lout = lin[keep], lout[keep]
    diff = lout - lin - m["level dB"]
    audible = lin > (lin.max(axis=1, keepdims=True) - 40)
    m["band dB"] = float(np.mean(np.abs(diff[audible]))) if audible.any() else float("nan")
    return m


# ---------------------------------------------------------------- the programs

def programs(build, factor, step, baseline=""):
    convert = os.path.join(build, "lentaro-convert")
    tempo = (1.0 / factor - 1.0) * 100.0
    earlier = [("Studio baseline", lambda i, o: [os.path.join(baseline, "lentaro-convert"), "--stretch", step, i, o])]
    return (earlier if baseline else []) + [
        ("Studio", lambda i, o: [convert, "--engine", "studio", "--stretch", step, i, o]),
        ("Studio 4 cores", lambda i, o: ["taskset", "-c", "0-3", convert, "--engine", "studio", "--stretch", step, i, o]),
        ("Classic", lambda i, o: [convert, "--engine", "classic", "--stretch", step, i, o]),
        ("soundstretch", lambda i, o: ["soundstretch", i, o, "-tempo=%.6f" % tempo]),
        ("rubberband R2", lambda i, o: ["rubberband", "-q", "-t", "%.10f" % factor, i, o]),
        ("rubberband -3", lambda i, o: ["rubberband", "-q", "-3", "-t", "%.10f" % factor, i, o]),
    ]


def timed(command):
    """Wall and processor seconds of one whole process."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("failed: " + " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime


def shift_step(rate, shifts):
    """Samples between successive copies' leads: the copies span about 3 ms."""
    return max(1, round(0.003 * rate / (shifts - 1))) if shifts > 1 else 0


def judge_shifted(command, source, inp, led, out, lead, rate, bits, factor, piece):
    """Runs one program (its arguments reading `led`, writing `out`) on the input led by `lead`
    samples of silence, and judges the output against `inp`, the unled input's samples, with the
    stretched lead trimmed off."""
    write_led(source, led, lead, rate, bits)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    got, _ = read_audio(out)
    os.remove(led)
    os.remove(out)
    return judge(inp, trim_lead(got, lead * factor), rate, factor, piece)


def mean_over_shifts(judged):
    """Each measure's mean over the copies, those where it has no value left out."""
    means = {}
    for key in judged[0]:
        values = [m[key] for m in judged if key in m and not np.isnan(m[key])]
        means[key] = float(np.mean(values)) if values else float("nan")
    return means


CASES = [
    (guitar, 44100, 16, "20%"), (guitar, 44100, 16, "50%"), (guitar, 44100, 16, "100%"), (guitar, 44100, 16, "200%"),
    (piano, 44100, 16, "50%"), (piano, 44100, 16, "100%"), (piano, 22050, 16, "100%"),
    (piano, 22050, 8, "50%"), (piano, 22050, 8, "100%"),
    (violin, 44100, 16, "50%"), (violin, 44100, 16, "100%"),
    (bass_drums, 44100, 16, "50%"), (bass_drums, 44100, 16, "100%"),
    (ensemble, 44100, 16, "50%"), (ensemble, 22050, 8, "50%"),
    (held_organ, 44100, 16, "50%"),
]

COLUMNS = [("pitch med c", "%6.1f"), ("pitch p90 c", "%6.1f"), ("attacks %", "%5.0f"), ("attack p90 ms", "%6.1f"),
           ("attack bias ms", "%+6.1f"), ("extra %", "%5.0f"), ("band dB", "%5.2f"), ("level dB", "%+6.2f"),
           ("length ms", "%+7.1f"), ("wall s", "%6.2f"), ("cpu s", "%6.2f")]
HEADS = ["p.med", "p.p90", "at%", "at.p90", "at.bias", "ext%", "band", "level", "len ms", "wall", "cpu"]


def row(label, engine, m, signed=True):
    cells = []
    for (key, fmt), head in zip(COLUMNS, HEADS):
        fmt = fmt if signed else fmt.replace("+", "")
        width = len(fmt % 0.0)
        cells.append((fmt % m[key]).rjust(max(width, len(head))) if key in m else "-".rjust(max(width, len(head))))
    return "%-36s %-15s %s" % (label, engine, " ".join(cells))


def header():
    cells = [h.rjust(max(len(fmt % 0.0), len(h))) for (_, fmt), h in zip(COLUMNS, HEADS)]
    return "%-36s %-15s %s" % ("case", "program", " ".join(cells))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder with lentaro-convert")
    parser.add_argument("--runs", type=int, default=3, help="timed runs of every program (the median is shown)")
    parser.add_argument("--only", default="", help="only the cases whose label holds this text")
    parser.add_argument("--baseline", default="", help="another build folder whose Studio runs beside this one's")
    parser.add_argument("--programs", default="", help="only the programs whose names hold one of these (comma-separated)")
    parser.add_argument("--shifts", type=int, default=1,
                        help="judge every program on this many copies of each input, led by 0 to about 3 ms of "
                             "silence; cells are means over the copies and the summary adds each measure's spread "
                             "(times stay those of the unled input)")
    args = parser.parse_args()
    if args.shifts < 1:
        sys.exit("bench_instruments: --shifts needs 1 or more")
    for tool in ("fluidsynth", "sox", "soundstretch", "rubberband", "taskset"):
        if not shutil.which(tool):
            sys.exit("bench_instruments: needs %s (scripts/deps.sh installs it)" % tool)
    if not os.path.exists(SOUNDFONT):
        sys.exit("bench_instruments: needs fluid-soundfont-gm (scripts/deps.sh installs it)")
    print("command: %s" % " ".join([os.path.basename(sys.argv[0])] + sys.argv[1:]))
    print("%d processors; times are medians of %d runs, the programs in turn; cents, ms and dB against the input"
          % (os.cpu_count(), args.runs))
    if args.shifts > 1:
        print("judged on %d copies of each input led by k steps of silence (%d samples at 44100 Hz, %d at 22050 Hz); "
              "cells are means over the copies" % (args.shifts, shift_step(44100, args.shifts),
                                                   shift_step(22050, args.shifts)))
    print(header())
    results = {}
    shifted = {}  # (label, program) -> the judged measures of every copy, the unled first
    # The copies are not timed, so they may run side by side.
    pool = concurrent.futures.ProcessPoolExecutor(min(8, os.cpu_count())) if args.shifts > 1 else None
    with tempfile.TemporaryDirectory(prefix="lnt-instruments-") as folder:
        for make, rate, bits, step in CASES:
            piece = make()
            label = "%s %d Hz %d-bit %s" % (piece.name, rate, bits, step)
            if args.only not in label:
                continue
            factor = stretch_factor(rate, bits, step)
            source = render(piece, rate, bits, folder)
            inp, _ = read_audio(source)
            chosen = [(n, c) for n, c in programs(args.build, factor, step, args.baseline)
                      if not args.programs or any(w and w in n for w in args.programs.split(","))]
            times = {name: [] for name, _ in chosen}
            for _ in range(args.runs):
                for name, command in chosen:
                    times[name].append(timed(command(source, os.path.join(folder, "out.wav"))))
                    if name == "Studio 4 cores":
                        continue
                    if len(times[name]) == 1:
                        out, _ = read_audio(os.path.join(folder, "out.wav"))
                        results[(label, name)] = judge(inp, out, rate, factor, piece)
            if pool:
                step_samples = shift_step(rate, args.shifts)
                jobs = {}
                for name, command in chosen:
                    if name == "Studio 4 cores":
                        continue
                    for k in range(1, args.shifts):
                        tag = "%d-%d" % (len(jobs), k)
                        led, out = os.path.join(folder, "in-%s.wav" % tag), os.path.join(folder, "out-%s.wav" % tag)
                        jobs[(name, k)] = pool.submit(judge_shifted, command(led, out), source, inp, led, out,
                                                      k * step_samples, rate, bits, factor, piece)
                for name, _ in chosen:
                    if name != "Studio 4 cores":
                        copies = [results[(label, name)]] + [jobs[(name, k)].result() for k in range(1, args.shifts)]
                        shifted[(label, name)] = copies
                        results[(label, name)] = mean_over_shifts(copies)
            for name, _ in chosen:
                m = results.setdefault((label, name), {})
                m["wall s"] = statistics.median(t[0] for t in times[name])
                m["cpu s"] = statistics.median(t[1] for t in times[name])
                print(row(label, name, m), flush=True)
            print()
    names = [n for n, _ in programs(args.build, 1.0, "50%", args.baseline)]
    print("median over the cases, and the worst case of each measure that has one:")
    print(header())
    for name in names:
        ms = [m for (label, n), m in results.items() if n == name]
        if not ms:
            continue
        copies = [c for (label, n), c in shifted.items() if n == name]
        if copies:
            # The median over the cases of each copy, then their mean and spread over the copies.
            by_shift = [median_over_cases([c[k] for c in copies]) for k in range(args.shifts)]
            summary = median_over_cases(ms)
            summary.update(mean_over_shifts(by_shift))
            spread = {key: max(s[key] for s in by_shift) - min(s[key] for s in by_shift)
                      for key in by_shift[0] if all(key in s for s in by_shift)}
        else:
            summary = median_over_cases(ms)
        print(row("median", name, summary))
        if copies:
            print(row("spread over %d shifts" % args.shifts, name, spread, signed=False))
        worst = {"pitch p90 c": max, "attacks %": min, "attack p90 ms": max, "extra %": max, "band dB": max}
        w = {key: f(m[key] for m in ms if key in m) for key, f in worst.items() if any(key in m for m in ms)}
        print(row("worst", name, w))
    if pool:
        pool.shutdown()


def median_over_cases(ms):
    """Each measure's median over the cases that have a value of it."""
    return {key: float(np.median([m[key] for m in ms if key in m and not np.isnan(m[key])]))
            for key, _ in COLUMNS if any(key in m and not np.isnan(m[key]) for m in ms)}


if __name__ == "__main__":
    main()
