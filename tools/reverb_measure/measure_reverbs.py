#!/usr/bin/python3
"""Renders the 32 reverb programs of a PROM set through quorvanel-render and
prints their measures (docs/reverb-measures.md).

Each program's impulse response at 48 kHz comes from a 2 s sine sweep through
REVERB alone (DELAY and ECHO off, no direct path), feedback 8, LF and HF
response 10, compander off, input level and trim at 0 dB.

    /usr/bin/python3 tools/reverb_measure/measure_reverbs.py --renderer build/tools/renderer/quorvanel-render \\
        --proms "build/reference/Quorvanel Reference PROMs"
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

import reverb_measures as rm

RATE = 48000
SWEEP_S, SWEEP_LEVEL, SWEEP_HZ = 2.0, 0.1, (10.0, 22000.0)
SETTINGS = {"/Quorvanel/Mode/Delay": "Off", "/Quorvanel/Mode/Reverb": "On", "/Quorvanel/Mode/Echo": "Off",
            "/Quorvanel/Front/Feedback": "8", "/Quorvanel/Front/HF_Response": "10",
            "/Quorvanel/Front/LF_Response": "10", "/Quorvanel/Front/Bypass_Level": "-60",
            "/Quorvanel/Front/Input_Level": "0", "/Quorvanel/Plugin/Output_Trim": "0",
            "/Quorvanel/Plugin/Compander": "Off"}


def sweep():
    """Exponential sine sweep: 28 dB more energy than a full-scale click, so the
    converter's 12 bits stay far below the decay being measured; low enough
    that the loop's resonances never clip it."""
    t = np.arange(int(SWEEP_S * RATE)) / RATE
    rate = math.log(SWEEP_HZ[1] / SWEEP_HZ[0])
    phase = 2 * math.pi * SWEEP_HZ[0] * SWEEP_S / rate * (np.exp(t * rate / SWEEP_S) - 1)
    fade = np.minimum(1.0, np.minimum(t / 0.01, (SWEEP_S - t) / 0.01))
    return SWEEP_LEVEL * fade * np.sin(phase)


def render_program(renderer, proms, program, tail_s, folder):
    """The program's left and right impulse responses, tail_s long: a sweep
    rendered and divided out. proms is one PROM path or a list of them, later
    images replacing earlier ones."""
    excitation = sweep()
    source = os.path.join(folder, "sweep.wav")
    if not os.path.exists(source):
        wavfile.write(source, RATE, excitation.astype(np.float32))
    result = os.path.join(folder, f"program{program}.wav")
    settings = dict(SETTINGS, **{"/Quorvanel/Reverb/Memory": str(program)})
    command = [renderer, "--tail", str(tail_s)]
    for path in ([proms] if isinstance(proms, str) else proms):
        command += ["--proms", path]
    for name, value in settings.items():
        command += ["--set", f"{name}={value}"]
    subprocess.run(command + [source, result], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, audio = wavfile.read(result)
    audio = np.asarray(audio, dtype=float)

    size = 1 << int(math.ceil(math.log2(len(audio) + len(excitation))))
    sweep_spectrum = np.fft.rfft(excitation, size)
    freqs = np.fft.rfftfreq(size, 1 / RATE)
    inside = (freqs >= SWEEP_HZ[0] * 1.5) & (freqs <= SWEEP_HZ[1] / 1.1)
    inverse = np.where(inside, 1.0 / np.where(inside, sweep_spectrum, 1.0), 0.0)
    length = int(tail_s * RATE)
    return tuple(np.fft.irfft(np.fft.rfft(audio[:, channel], size) * inverse, size)[:length] for channel in (0, 1))


def parse_programs(text):
    programs = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        programs += range(int(first), int(last or first) + 1)
    return programs


def format_row(program, m):
    def value(x, pattern):
        return "     -" if x is None or math.isnan(x) else pattern % x
    t30 = " ".join(value(m["t30"][c], "%6.3f") for c in rm.OCTAVE_CENTRES_HZ)
    return (f"{program:3d}  {t30}  {value(m['density'], '%5.2f')} {value(1000 * m['density_time_s'], '%6.0f')}"
            f"  {value(m['peak_excess_db'], '%5.1f')}  {value(m['lr_correlation'], '%5.2f')}  {value(m['flutter'], '%5.2f')}")


HEADER = ("      T30 (s) per octave band                              density   ms to   peak   L/R   flutter\n"
          "prog    125    250    500     1k     2k     4k     8k    late    0.9     dB   corr")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--renderer", required=True, help="path of quorvanel-render")
    parser.add_argument("--proms", required=True, help="PROM folder, file or ZIP archive")
    parser.add_argument("--programs", default="0-31", help="e.g. 0-7 or 3,5,9 (default 0-31)")
    parser.add_argument("--tail", type=float, default=6.0, help="seconds of impulse response (default 6)")
    parser.add_argument("--json", action="store_true", help="print the measures as JSON")
    args = parser.parse_args()

    results = {}
    if not args.json:
        print(HEADER)
    with tempfile.TemporaryDirectory() as folder:
        for program in parse_programs(args.programs):
            left, right = render_program(args.renderer, args.proms, program, args.tail, folder)
            results[program] = rm.measure(left, right, RATE)
            if not args.json:
                print(format_row(program, results[program]), flush=True)
    if args.json:
        print(json.dumps(results, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
