#!/usr/bin/env python3
"""Checks the window's clip: the header fields the animation control needs,
read from the file, and what ffmpeg's decoder makes of it: one RLE8 video
stream and no sound, 316 x 90 pixels, 18 frames at 5 frames per second, every
frame different from the one before it.

Usage: check_usb_clip.py CLIP.avi
Exits 1 with the failed checks listed.
"""

import json
import struct
import subprocess
import sys

WIDTH, HEIGHT, FRAMES, FRAMES_PER_SECOND = 316, 90, 18, 5
RATE = f"{FRAMES_PER_SECOND}/1"


def chunks(data, start, end):
    """(fourcc, data offset, size) of each chunk between start and end."""
    while start + 8 <= end:
        fourcc, size = data[start:start + 4], struct.unpack_from("<I", data, start + 4)[0]
        yield fourcc, start + 8, size
        start += 8 + size + (size & 1)


def find(data, start, end, path):
    """The data offset and size of the chunk at path, such as [b'hdrl', b'strl', b'strh']."""
    for fourcc, offset, size in chunks(data, start, end):
        name = data[offset:offset + 4] if fourcc in (b"LIST", b"RIFF") else fourcc
        if name == path[0]:
            if len(path) == 1:
                return offset, size
            return find(data, offset + 4, offset + size, path[1:])
    return None


def header_faults(data):
    faults = []
    if data[:4] != b"RIFF" or data[8:12] != b"AVI ":
        return ["not a RIFF AVI file"]
    strh = find(data, 12, len(data), [b"hdrl", b"strl", b"strh"])
    strf = find(data, 12, len(data), [b"hdrl", b"strl", b"strf"])
    if strh is None or strf is None:
        return ["no stream header or stream format"]
    fcc_type, handler = data[strh[0]:strh[0] + 4], data[strh[0] + 4:strh[0] + 8]
    if fcc_type != b"vids":
        faults.append(f"stream type {fcc_type!r}, expected b'vids'")
    # The control opens only these handlers (0 needs biSizeImage as well).
    if handler not in (b"mrle", b"RLE ", b"\0\0\0\0"):
        faults.append(f"stream handler {handler!r} is one the animation control refuses")
    (_, width, height, _, bit_count, compression, size_image, _, _, colours_used, _) = struct.unpack_from(
        "<IiiHHIIiiII", data, strf[0])
    if (width, height, bit_count, compression) != (WIDTH, HEIGHT, 8, 1):
        faults.append(f"format {width} x {height}, {bit_count} bits, compression {compression}; "
                      f"expected {WIDTH} x {HEIGHT}, 8 bits, BI_RLE8")
    if size_image == 0:
        faults.append("biSizeImage is 0: the animation control shows such a clip as solid black")
    if colours_used != 256 or strf[1] < 40 + 4 * 256:
        faults.append(f"palette of {colours_used} colours in a format of {strf[1]} bytes, expected 256 colours")
    if find(data, 12, len(data), [b"idx1"]) is None:
        faults.append("no index")
    return faults


def decoder_faults(path):
    probe = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout)
    streams = probe.get("streams", [])
    video = [s for s in streams if s.get("codec_type") == "video"]
    faults = []
    if len(streams) != 1 or len(video) != 1:
        faults.append(f"streams {[s.get('codec_type') for s in streams]}, expected one video stream and no sound")
    if not video:
        return faults
    v = video[0]
    expected = {"codec_name": "msrle", "pix_fmt": "pal8", "width": WIDTH, "height": HEIGHT,
                "r_frame_rate": RATE, "nb_read_frames": str(FRAMES)}
    for key, value in expected.items():
        if v.get(key) != value:
            faults.append(f"{key} {v.get(key)!r}, expected {value!r}")

    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    size = WIDTH * HEIGHT * 3
    frames = [raw[i:i + size] for i in range(0, len(raw), size)]
    if len(frames) != FRAMES or len(raw) % size:
        faults.append(f"{len(raw)} bytes decoded, expected {FRAMES} frames of {size}")
        return faults
    # A loop: the last frame leads to the first.
    for i, current in enumerate(frames):
        if current == frames[i - 1]:
            faults.append(f"frame {i} is the same as frame {(i - 1) % FRAMES}")
    if all(frame == frame[:3] * (WIDTH * HEIGHT) for frame in frames):
        faults.append("every frame is one colour")
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-2])
    path = sys.argv[1]
    with open(path, "rb") as clip:
        faults = header_faults(clip.read()) + decoder_faults(path)
    for fault in faults:
        print(f"{path}: {fault}")
    if faults:
        sys.exit(1)
    print(f"{path}: {WIDTH} x {HEIGHT}, {FRAMES} RLE8 frames at {FRAMES_PER_SECOND} frames per second, "
          "each unlike the one before")


if __name__ == "__main__":
    main()
