#!/usr/bin/python3
"""Searches reverb tap sets through the linear model of the loop.

For each program it draws random sets of eight taps, scales each to the
program's decay time at 1 kHz (0.05 s for program 0, 13.4 % longer per
program, 2.5 s for program 31), moves every tap to a prime number of frames
and ranks the sets by peak excess, late left/right correlation and envelope
flutter (and, for the rooms, low-frequency boom). The model leaves out the
converter's 12 bits, which shorten long tails; with --renderer and --proms the
best few sets are rendered through the program itself, rescaled to the decay
time measured there and ranked again. Prints "reverb" lines for
proms/reference/reference.qmp.

    /usr/bin/python3 tools/reverb_measure/search_taps.py --programs 0-15 --candidates 60 \
        --renderer build/tools/renderer/quorvanel-render --proms "build/reference/Quorvanel Reference PROMs"
"""

import argparse
import math
import os
import sys
import tempfile

import numpy as np

from loop_model import FRAME_RATE, impulse_response
import measure_reverbs
import reverb_measures as rm

FIRST_DECAY_S, LAST_DECAY_S = 0.05, 2.5
MIN_SAME_SIDE_GAP_FRAMES = 40   # 1 ms: each tap stays a separate echo in the dry response
MIN_CROSS_GAP_FRAMES = 8        # left and right taps never coincide
MIN_TAP_FRAMES = 20
DECAY_TOLERANCE = 0.04        # relative; steps are 13.4 %, so neighbours never cross


def target_decay_s(program):
    return FIRST_DECAY_S * (LAST_DECAY_S / FIRST_DECAY_S) ** (program / 31)


def _prime_sieve(limit):
    sieve = np.ones(limit + 1, dtype=bool)
    sieve[:2] = False
    for k in range(2, int(math.isqrt(limit)) + 1):
        if sieve[k]:
            sieve[k * k::k] = False
    return sieve


PRIMES = _prime_sieve(65536)  # every possible frame count


def is_prime(n):
    return 0 <= n < len(PRIMES) and bool(PRIMES[n])


def nearest_prime(n, taken):
    for offset in range(0, 200):
        for candidate in (n - offset, n + offset):
            if candidate > 1 and candidate not in taken and is_prime(candidate):
                return candidate
    raise ValueError(n)


def spaced(taps):
    left, right = sorted(taps[0::2]), sorted(taps[1::2])
    same = min(np.diff(left).min(), np.diff(right).min())
    cross = min(abs(a - b) for a in left for b in right)
    return min(taps) >= MIN_TAP_FRAMES and same >= MIN_SAME_SIDE_GAP_FRAMES and cross >= MIN_CROSS_GAP_FRAMES


def snapped(shape, scale):
    taps, taken = [], set()
    for value in shape:
        prime = nearest_prime(max(int(round(value * scale)), MIN_TAP_FRAMES), taken)
        taken.add(prime)
        taps.append(prime)
    return taps


def evaluate(taps, decay_s):
    left, right = impulse_response(taps, max(0.4, 1.6 * decay_s) + max(taps) / FRAME_RATE)
    t30 = rm.t30_per_octave(left, right, FRAME_RATE, (125, 1000))
    return {"t30_1k": t30[1000], "boom": t30[125] / t30[1000],
            "peak": rm.peak_excess(left, right, FRAME_RATE),
            "corr": rm.lr_correlation(left, right),
            "flutter": rm.envelope_flutter(left, right, FRAME_RATE)}


def cost(m, program):
    """Lower is better; the goals of rooms and chambers weigh in as hinges."""
    if any(math.isnan(v) for v in m.values()):
        return math.inf
    value = m["peak"] / 6 + max(m["corr"], 0) / 0.6 + m["flutter"] / 0.3
    if program < 16:
        value += 10 * (max(0, m["peak"] - 5) + max(0, m["corr"] - 0.5) + max(0, m["flutter"] - 0.25))
    if program < 8:
        value += 10 * max(0, m["boom"] - 1.7)
    return value


def fitted(shape, program):
    """The shape scaled to the program's decay time, or None when it will not fit."""
    target = target_decay_s(program)
    scale = target * FRAME_RATE / 6 / np.mean(shape)  # a first guess: about 10 dB lost per pass
    for _ in range(8):
        taps = snapped(shape, scale)
        if max(taps) > 65535 or not spaced(taps):
            return None, None
        m = evaluate(taps, target)
        if math.isnan(m["t30_1k"]):
            return None, None
        if abs(m["t30_1k"] / target - 1) < DECAY_TOLERANCE:
            return taps, m
        scale *= (target / m["t30_1k"]) ** 0.8  # damped: the 1 kHz decay is not quite proportional to size
    return None, None


def random_shape(generator):
    gaps = np.exp(generator.normal(0.0, generator.uniform(0.1, 1.0), 8))  # from even to very uneven
    gaps[0] *= generator.uniform(0.2, 6.0)  # how far the first tap is from the start
    shape = list(np.cumsum(gaps) / np.sum(gaps))
    # Even steps sound left, odd steps right: mostly alternate sides along the
    # taps, so that taps of one side stay apart; now and then swap a pair.
    if generator.uniform() < 0.5:
        k = int(generator.integers(0, 7))
        shape[k], shape[k + 1] = shape[k + 1], shape[k]
    return shape if generator.uniform() < 0.5 else [shape[k ^ 1] for k in range(8)]  # right side first


def model_finalists(program, candidates, keep, generator):
    """The best few (cost, taps, measures) of the model's candidates."""
    found = []
    for _ in range(candidates):
        taps, m = fitted(random_shape(generator), program)
        if taps is not None:
            found.append((cost(m, program), taps, m))
    return sorted(found, key=lambda entry: entry[0])[:keep]


def next_prime(n, direction):
    n += direction
    while n > 2 and not is_prime(n):
        n += direction
    return n


def refined(program, taps, steps, generator):
    """Hill climb from a fitted set: move one tap to a neighbouring prime at a
    time, keeping the move when the cost, decay error included, falls."""
    target = target_decay_s(program)

    def total(m):
        return cost(m, program) + 20 * max(0.0, abs(m["t30_1k"] / target - 1) - DECAY_TOLERANCE / 2)

    m = evaluate(taps, target)
    best = total(m)
    for _ in range(steps):
        trial = list(taps)
        k = int(generator.integers(0, 8))
        for _ in range(int(generator.integers(1, 4))):
            trial[k] = next_prime(trial[k], 1 if generator.uniform() < 0.5 else -1)
        if len(set(trial)) < 8 or not spaced(trial):
            continue
        trial_m = evaluate(trial, target)
        if total(trial_m) < best:
            taps, m, best = trial, trial_m, total(trial_m)
    return taps, m


def rendered(taps, program, renderer, proms, folder):
    """Measures of the program rendered with these taps in IC3/IC4 (all other words blank)."""
    high, low = bytearray(b"\xff" * 256), bytearray(b"\xff" * 256)
    for step, frames in enumerate(taps):
        word = ~frames & 0xFFFF
        high[program * 8 + step], low[program * 8 + step] = word >> 8, word & 0xFF
    images = os.path.join(folder, "images")
    os.makedirs(images, exist_ok=True)
    for name, data in (("IC3.bin", high), ("IC4.bin", low)):
        with open(os.path.join(images, name), "wb") as out:
            out.write(data)
    left, right = measure_reverbs.render_program(renderer, [proms, images], program,
                                                 1.0 + 2.0 * target_decay_s(program), folder)
    m = rm.measure(left, right, measure_reverbs.RATE, with_density=False)
    return {"t30_1k": m["t30"][1000], "boom": m["t30"][125] / m["t30"][1000], "peak": m["peak_excess_db"],
            "corr": m["lr_correlation"], "flutter": m["flutter"]}


def rendered_best(program, finalists, renderer, proms):
    """Renders each finalist, rescales it to the decay time measured there, keeps the best."""
    target = target_decay_s(program)
    best = (math.inf, None, None)
    with tempfile.TemporaryDirectory() as folder:
        for _, taps, _ in finalists:
            shape = [t / max(taps) for t in taps]
            scale = max(taps)
            for _ in range(4):
                m = rendered(taps, program, renderer, proms, folder)
                if math.isnan(m["t30_1k"]):
                    break
                if abs(m["t30_1k"] / target - 1) < DECAY_TOLERANCE:
                    if cost(m, program) < best[0]:
                        best = (cost(m, program), taps, m)
                    break
                scale *= (target / m["t30_1k"]) ** 0.7
                taps = snapped(shape, scale)
                if max(taps) > 65535 or not spaced(taps):
                    break
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--programs", default="0-31", help="e.g. 0-7 or 3,5,9")
    parser.add_argument("--candidates", type=int, default=40, help="random tap sets per program (default 40)")
    parser.add_argument("--keep", type=int, default=6, help="model finalists rendered per program (default 6)")
    parser.add_argument("--refine", type=int, default=60, help="hill-climbing moves per finalist (default 60)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--renderer", help="quorvanel-render, to check the finalists")
    parser.add_argument("--proms", help="a complete PROM set to render with (its IC3/IC4 are replaced)")
    args = parser.parse_args()

    generator = np.random.default_rng(args.seed)
    for program in measure_reverbs.parse_programs(args.programs):
        finalists = model_finalists(program, args.candidates, args.keep, generator)
        finalists = [(cost(m, program), taps, m)
                     for taps, m in (refined(program, taps, args.refine, generator) for _, taps, _ in finalists)]
        finalists.sort(key=lambda entry: entry[0])
        if args.renderer and args.proms:
            _, taps, m = rendered_best(program, finalists, args.renderer, args.proms)
        else:
            _, taps, m = finalists[0] if finalists else (None, None, None)
        if taps is None:
            print(f"; program {program}: no tap set fits", flush=True)
            continue
        times = " ".join(f"{t / 40:8.3f}" for t in taps)
        print(f"reverb {program:2d} {times}   ; T30 {m['t30_1k']:.3f} s, peak {m['peak']:.1f} dB, "
              f"corr {m['corr']:.2f}, flutter {m['flutter']:.2f}, boom {m['boom']:.2f}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
