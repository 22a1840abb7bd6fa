#!/usr/bin/env python3
"""Compares two float WAV exports sample by sample: prints their lengths,
peaks, the first frame where they part and the largest difference, and exits
non-zero unless they hold the same bits (and are not silent). When they part,
it also says whether one is the other moved in time: a host that started
reading the region late or early, not a plug-in that sounds different.

usage: compare_exports.py A.wav B.wav
"""
import struct
import sys


def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, channels, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            fmt_tag, channels = struct.unpack("<HH", data[pos + 8:pos + 12])
            bits = struct.unpack("<H", data[pos + 22:pos + 24])[0]
            if (fmt_tag, bits) not in ((3, 32), (0xFFFE, 32)):
                sys.exit(f"{path}: not 32-bit float")
        elif chunk == b"data":
            samples = struct.unpack(f"<{size // 4}f", data[pos + 8:pos + 8 + size - size % 4])
        pos += 8 + size + (size & 1)
    return channels, samples


def time_shift(a, b, channels, most=4800, span=4096):
    """The number of frames b lags a by over a stretch from the start (negative:
    b leads), or None if no shift of at most `most` frames lines them up."""
    span -= span % channels
    for frames in range(1, most + 1):
        k = frames * channels
        if len(a) >= k + span and b[k:k + span] == a[:span]:
            return frames
        if len(b) >= k + span and a[k:k + span] == b[:span]:
            return -frames
    return None


def main():
    (ca, a), (cb, b) = read_float_wav(sys.argv[1]), read_float_wav(sys.argv[2])
    peak_a, peak_b = max(map(abs, a)), max(map(abs, b))
    print(f"{sys.argv[1]}: {len(a) // ca} frames, peak {peak_a:.6f}")
    print(f"{sys.argv[2]}: {len(b) // cb} frames, peak {peak_b:.6f}")
    differing = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
    if differing:
        print(f"they part at frame {differing[0] // ca}: {len(differing)} samples differ, "
              f"largest difference {max(abs(a[i] - b[i]) for i in differing):.3g}")
        first = differing[0] - differing[0] % ca
        print(f"  first differing frame: {a[first:first + ca]} against {b[first:first + ca]}")
        if ca == cb:
            shift = time_shift(a, b, ca)
            if shift is not None:
                print(f"  the second is the first moved by {shift} frames")
    same = ca == cb and len(a) == len(b) and not differing
    print("same bits" if same else "DIFFERENT")
    sys.exit(0 if same and peak_a > 0 else 1)


if __name__ == "__main__":
    main()
