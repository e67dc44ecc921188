"""Measures of a stereo reverb impulse response (numpy/scipy).

Every function takes the left and right responses as float arrays at one
sample rate, starting at the impulse. docs/reverb-measures.md explains what
each measure means and how to read it.
"""

import math

import numpy as np
from scipy import signal, special

OCTAVE_CENTRES_HZ = (125, 250, 500, 1000, 2000, 4000, 8000)
T30_FROM_DB, T30_TO_DB = -5.0, -35.0            # the main decay: T30 and flutter
LATE_FROM_DB, LATE_TO_DB = -20.0, -50.0          # the late tail: after the early echoes, before the noise
DENSITY_WINDOW_S = 0.020                         # Abel-Huang window
FLUTTER_LAGS_S = (0.003, 0.300)
PEAK_BAND_HZ = (200.0, 8000.0)
REFERENCE_NOISE_SEEDS = 4


def _noise_corrected_decay(energy):
    """Schroeder backward integral in dB (0 at the start), with the noise floor
    (mean energy of the last tenth) taken out so the curve does not flatten."""
    floor = float(np.mean(energy[-max(len(energy) // 10, 1):]))
    remaining = np.cumsum(energy[::-1])[::-1] - floor * np.arange(len(energy), 0, -1)
    remaining = np.maximum(remaining, remaining[0] * 1e-12)
    return 10.0 * np.log10(remaining / remaining[0])


def _decay_fit_seconds(decay_db, rate):
    """Decay time from the line through decay_db between -5 and -35 dB (T30); nan when it does not get there."""
    inside = np.nonzero((decay_db <= T30_FROM_DB) & (decay_db >= T30_TO_DB))[0]
    if len(inside) < 4 or decay_db.min() > T30_TO_DB:
        return math.nan
    slope = np.polyfit(inside / rate, decay_db[inside], 1)[0]
    return -60.0 / slope if slope < 0 else math.nan


def octave_bands(x, rate, centres=OCTAVE_CENTRES_HZ):
    """x through 4th-order Butterworth octave band-passes run forwards and
    backwards (zero phase), one array per centre. Done in the frequency domain,
    padded so nothing wraps round."""
    size = 1 << int(math.ceil(math.log2(2 * len(x))))
    spectrum = np.fft.rfft(x, size)
    delay = np.exp(-2j * math.pi * np.arange(len(spectrum)) / size)  # z^-1 at each bin
    delay2 = delay * delay
    bands = []
    for centre in centres:
        sos = signal.butter(4, [centre / math.sqrt(2), min(centre * math.sqrt(2), 0.45 * rate)],
                            btype="bandpass", fs=rate, output="sos")
        gain = np.ones(len(spectrum))
        for b0, b1, b2, _, a1, a2 in sos:
            gain *= np.abs((b0 + b1 * delay + b2 * delay2) / (1 + a1 * delay + a2 * delay2)) ** 2
        bands.append(np.fft.irfft(spectrum * gain, size)[:len(x)])
    return bands


def t30_per_octave(left, right, rate, centres=OCTAVE_CENTRES_HZ):
    """T30 (s) per octave band, from the Schroeder integral of both channels."""
    result = {}
    for centre, l, r in zip(centres, octave_bands(left, rate, centres), octave_bands(right, rate, centres)):
        result[centre] = _decay_fit_seconds(_noise_corrected_decay(l ** 2 + r ** 2), rate)
    return result


def decay_window(left, right, from_db, to_db):
    """Sample range where the broadband decay curve lies between from_db and to_db."""
    decay_db = _noise_corrected_decay(left ** 2 + right ** 2)
    start = int(np.argmax(decay_db <= from_db))
    end = int(np.argmax(decay_db <= to_db)) if decay_db.min() <= to_db else len(decay_db)
    return start, max(end, start + 2)


def tail_window(left, right):
    """The late tail: the broadband decay between -20 and -50 dB."""
    return decay_window(left, right, LATE_FROM_DB, LATE_TO_DB)


def echo_density_profile(x, rate, hop_s=0.001):
    """Abel-Huang normalised echo density every hop_s: the share of samples in a
    20 ms Hann window lying outside one standard deviation, divided by the share
    Gaussian noise would have (erfc(1/sqrt 2)). Returns (times in s, profile)."""
    size = int(round(DENSITY_WINDOW_S * rate)) | 1
    hop = max(int(round(hop_s * rate)), 1)
    weights = np.hanning(size + 2)[1:-1]
    weights /= weights.sum()
    padded = np.pad(x, (size // 2, size // 2))
    frames = np.lib.stride_tricks.sliding_window_view(padded, size)[::hop]
    sigma = np.sqrt(frames ** 2 @ weights)
    outside = (np.abs(frames) > sigma[:, None]) @ weights
    profile = np.where(sigma > 0, outside / special.erfc(1 / math.sqrt(2)), 0.0)
    return np.arange(len(profile)) * hop / rate, profile


def echo_density(left, right, rate):
    """(mean density over the late tail, seconds from the impulse until the
    density first reaches 0.9 after the first echo, or nan)."""
    times, profile = echo_density_profile(left, rate)
    profile = 0.5 * (profile + echo_density_profile(right, rate)[1])
    start, end = tail_window(left, right)
    late = profile[(times >= start / rate) & (times < end / rate)]
    magnitude = np.maximum(np.abs(left), np.abs(right))
    first_echo = int(np.argmax(magnitude >= 0.1 * magnitude.max())) / rate  # before it: silence
    reached = np.nonzero((profile >= 0.9) & (times >= first_echo))[0]
    return float(np.mean(late)) if len(late) else math.nan, float(times[reached[0]]) if len(reached) else math.nan


def _fractional_octave_db(power, freqs, centres, fraction):
    """Mean power in the band of 1/fraction octave round each centre, in dB."""
    cumulative = np.concatenate(([0.0], np.cumsum(power)))
    lo = np.searchsorted(freqs, centres * 2 ** (-0.5 / fraction))
    hi = np.maximum(np.searchsorted(freqs, centres * 2 ** (0.5 / fraction)), lo + 1)
    return 10.0 * np.log10((cumulative[hi] - cumulative[lo]) / (hi - lo) + 1e-300)


def _largest_peak_db(left, right, rate):
    """Largest 1/24-octave level above the 1-octave level, 200 Hz-8 kHz."""
    size = 1 << int(math.ceil(math.log2(len(left) * 2)))
    power = np.abs(np.fft.rfft(left, size)) ** 2 + np.abs(np.fft.rfft(right, size)) ** 2
    freqs = np.fft.rfftfreq(size, 1 / rate)
    centres = PEAK_BAND_HZ[0] * 2 ** (np.arange(int(48 * math.log2(PEAK_BAND_HZ[1] / PEAK_BAND_HZ[0])) + 1) / 48)
    return float(np.max(_fractional_octave_db(power, freqs, centres, 24) - _fractional_octave_db(power, freqs, centres, 1)))


def _envelope(x, rate, smoothing_s):
    size = max(int(round(smoothing_s * rate)), 1)
    window = np.hanning(size + 2)[1:-1]
    return np.sqrt(np.maximum(signal.fftconvolve(x ** 2, window / window.sum(), mode="same"), 0.0))


def peak_excess(left, right, rate):
    """dB by which the response's largest 1/24-octave peak (over its 1-octave
    trend) exceeds that of Gaussian noise with the same 10 ms energy envelope
    (mean of a few seeds): the colour an impulse response adds beyond a
    perfectly dense decay of the same length."""
    envelopes = (_envelope(left, rate, 0.010), _envelope(right, rate, 0.010))
    generator = np.random.default_rng(1)
    reference = np.mean([_largest_peak_db(*(e * generator.standard_normal(len(e)) for e in envelopes), rate)
                         for _ in range(REFERENCE_NOISE_SEEDS)])
    return _largest_peak_db(left, right, rate) - float(reference)


def lr_correlation(left, right):
    """Correlation coefficient of left and right over the late tail."""
    start, end = tail_window(left, right)
    l, r = left[start:end], right[start:end]
    norm = math.sqrt(float(np.dot(l, l) * np.dot(r, r)))
    return float(np.dot(l, r)) / norm if norm > 0 else math.nan


def envelope_flutter(left, right, rate):
    """Largest autocorrelation, at lags 3-300 ms (at most half the range), of
    the 1 ms amplitude envelope over the main decay (-5 to -35 dB), relative to
    its fitted exponential decay: how strongly the loudness repeats itself."""
    start, end = decay_window(left, right, T30_FROM_DB, T30_TO_DB)
    hop = max(int(round(0.0005 * rate)), 1)
    envelope = _envelope(np.hypot(left, right), rate, 0.001)[start:end:hop]
    if len(envelope) < 16:
        return math.nan
    t = np.arange(len(envelope))
    trend = np.exp(np.polyval(np.polyfit(t, np.log(envelope + 1e-30), 1), t))
    deviation = envelope / trend - 1.0
    deviation -= deviation.mean()
    correlation = signal.fftconvolve(deviation, deviation[::-1], mode="full")[len(deviation) - 1:]
    correlation /= correlation[0]
    lo = int(math.ceil(FLUTTER_LAGS_S[0] * rate / hop))
    hi = min(int(FLUTTER_LAGS_S[1] * rate / hop), len(deviation) // 2)
    return float(np.max(correlation[lo:hi + 1])) if hi >= lo else math.nan


def measure(left, right, rate, with_density=True):
    """All measures of one response, as a dict."""
    left, right = np.asarray(left, float), np.asarray(right, float)
    result = {"t30": t30_per_octave(left, right, rate),
              "peak_excess_db": peak_excess(left, right, rate),
              "lr_correlation": lr_correlation(left, right),
              "flutter": envelope_flutter(left, right, rate)}
    if with_density:
        result["density"], result["density_time_s"] = echo_density(left, right, rate)
    return result
