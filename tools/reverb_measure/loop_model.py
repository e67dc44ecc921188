"""Linear model of the unit's reverb loop, for searching tap sets.

At the frame rate of 40000 Hz a reverb program's word d (frames) sounds d + 1
frames after the converter input, and the feedback reaches the next frame's
input: every tap closes the loop after d + 2 frames. The eight taps are summed
at an eighth each (a quarter per side, halved into the feedback), pass the
fixed pre-filter, the LF high-pass and HF low-pass and the feedback gain
1.1 x knob / 10. Left is the even taps at a quarter each, right the odd ones.
The converter's 12 bits and the host rate conversion are left out.
"""

import math

import numpy as np

FRAME_RATE = 40000.0


def _biquad_response(b, a, z):
    return (b[0] + b[1] / z + b[2] / z ** 2) / (1.0 + a[0] / z + a[1] / z ** 2)


def _feedback_filters(z, lf_knob, hf_knob):
    """Pre-filter, LF high-pass and HF low-pass of the feedback chain at points z."""
    def design(f):
        w = 2 * math.pi * f / FRAME_RATE
        return math.cos(w), math.sin(w) / 1.41421356

    c, alpha = design(1000.0 * 0.02 ** (lf_knob / 10))
    high_pass = _biquad_response(((1 + c) / 2 / (1 + alpha), -(1 + c) / (1 + alpha), (1 + c) / 2 / (1 + alpha)),
                                 (-2 * c / (1 + alpha), (1 - alpha) / (1 + alpha)), z)
    hf = 1000.0 * 16 ** (hf_knob / 10)
    if hf > 19600.0:
        low_pass = _biquad_response((0.9565432254886402, 1.9130864509772805, 0.9565432254886402),
                                    (1.911197067289735, 0.9149758346648258), z)
    else:
        c, alpha = design(hf)
        low_pass = _biquad_response(((1 - c) / 2 / (1 + alpha), (1 - c) / (1 + alpha), (1 - c) / 2 / (1 + alpha)),
                                    (-2 * c / (1 + alpha), (1 - alpha) / (1 + alpha)), z)
    return (0.8633 + 0.1367 / z) * high_pass * low_pass


def impulse_response(tap_frames, seconds, feedback_knob=8.0, lf_knob=10.0, hf_knob=10.0):
    """Left and right responses at FRAME_RATE to a unit impulse at frame 0.

    Evaluated on a circle of radius r > 1 and undamped afterwards, so the
    recirculating tail does not wrap round the transform."""
    length = int(seconds * FRAME_RATE)
    size = 1 << int(math.ceil(math.log2(2 * length)))
    r = 10 ** (5.0 / size)  # r^-size = 1e-5: what wraps round is 100 dB down
    omega = 2 * math.pi * np.arange(size // 2 + 1) / size
    z = r * np.exp(1j * omega)
    taps = [r ** -(int(d) + 1) * np.exp(-1j * omega * (int(d) + 1)) for d in tap_frames]
    loop = 1.1 * feedback_knob / 10 * _feedback_filters(z, lf_knob, hf_knob) * sum(taps) / 8 / z
    converter = 1.0 / (1.0 - loop)
    undamp = r ** np.arange(length)
    left = np.fft.irfft(0.25 * sum(taps[0::2]) * converter, size)[:length] * undamp
    right = np.fft.irfft(0.25 * sum(taps[1::2]) * converter, size)[:length] * undamp
    return left, right
