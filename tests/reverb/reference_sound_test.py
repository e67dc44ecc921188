#!/usr/bin/python3
"""The reference set's reverb programs, rendered through quorvanel-render and
measured with tools/reverb_measure (docs/reverb-measures.md).

    reference_sound_test.py series RENDERER PROMS
        T30 at 1 kHz rises by about 13 % per program, from about 0.05 s
        (program 0) to about 2.5 s (program 31), and never falls.
    reference_sound_test.py rooms RENDERER PROMS
        Rooms and chambers (0-15): peak excess at most 6 dB, late left/right
        correlation at most 0.6, envelope flutter at most 0.3; rooms (0-7)
        ring at 125 Hz for at most twice their 1 kHz decay.

Exits with 1 and names every failing program.
"""

import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "reverb_measure"))

import measure_reverbs  # noqa: E402
import reverb_measures as rm  # noqa: E402

FIRST_DECAY_S, LAST_DECAY_S = (0.04, 0.065), (2.0, 3.0)
STEP_RATIO = (1.05, 1.25)   # about 13.4 % per step


def tail_seconds(program):
    """Twice the program's intended decay time and a second more: the late tail falls 50 dB well inside."""
    return 1.0 + 2.0 * 0.05 * 50 ** (program / 31)


def series(renderer, proms):
    failures, decays = [], []
    with tempfile.TemporaryDirectory() as folder:
        for program in range(32):
            left, right = measure_reverbs.render_program(renderer, proms, program, tail_seconds(program), folder)
            decays.append(rm.t30_per_octave(left, right, measure_reverbs.RATE, (1000,))[1000])
            print(f"program {program:2d}: T30 at 1 kHz {decays[-1]:.3f} s", flush=True)

    if not FIRST_DECAY_S[0] <= decays[0] <= FIRST_DECAY_S[1]:
        failures.append(f"program 0 decays in {decays[0]:.3f} s, not about 0.05 s")
    if not LAST_DECAY_S[0] <= decays[31] <= LAST_DECAY_S[1]:
        failures.append(f"program 31 decays in {decays[31]:.3f} s, not about 2.5 s")
    for program in range(1, 32):
        ratio = decays[program] / decays[program - 1]
        if math.isnan(ratio) or not STEP_RATIO[0] <= ratio <= STEP_RATIO[1]:
            failures.append(f"program {program - 1} to {program}: T30 at 1 kHz x {ratio:.3f}")
    return failures


def rooms(renderer, proms):
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for program in range(16):
            left, right = measure_reverbs.render_program(renderer, proms, program, tail_seconds(program), folder)
            m = rm.measure(left, right, measure_reverbs.RATE, with_density=False)
            boom = m["t30"][125] / m["t30"][1000]
            print(f"program {program:2d}: peak {m['peak_excess_db']:.1f} dB, correlation {m['lr_correlation']:.2f}, "
                  f"flutter {m['flutter']:.2f}, T30 125 Hz / 1 kHz {boom:.2f}", flush=True)
            checks = [(m["peak_excess_db"] <= 6.0, f"peak excess {m['peak_excess_db']:.1f} dB"),
                      (m["lr_correlation"] <= 0.6, f"correlation {m['lr_correlation']:.2f}"),
                      (m["flutter"] <= 0.3, f"flutter {m['flutter']:.2f}"),
                      (program >= 8 or boom <= 2.0, f"T30 at 125 Hz {boom:.2f} times that at 1 kHz")]
            failures += [f"program {program}: {what}" for ok, what in checks if not ok]
    return failures


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("series", "rooms"):
        print(__doc__)
        return 2
    failures = {"series": series, "rooms": rooms}[sys.argv[1]](sys.argv[2], sys.argv[3])
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
