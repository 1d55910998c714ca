#!/usr/bin/env python3
"""Writes the "many small" corpus: COUNT files of 1 to 8 KiB into DEST,
32 to a folder, four folder levels deep, the same bytes every time.

   bench/make_small_files.py DEST COUNT

Most files are text (words of a fixed vocabulary, compressible about as
source files are), one in eight is random bytes and one in eight is text
with a random tail, so not every file compresses alike."""
import os
import random
import sys

WORDS = (
    "backup archive volume folder monitor catalog restore schedule daily weekly hourly file data block "
    "cipher password zlib stream header record entry directory name size time date attribute index "
    "the of and to in is for on with as by at from that this it be are was were will can not all "
    "int void return if else while struct const char static include define unsigned long buffer"
).split()

PER_FOLDER = 32
FANOUT = 8  # folders per level below the top one


def folder_of(index):
    # Folder k of the file: its base-8 digits name the levels, the top
    # level taking whatever is left so any COUNT fits.
    k = index // PER_FOLDER
    return os.path.join(
        "a%d" % (k // FANOUT**3), "b%d" % (k // FANOUT**2 % FANOUT), "c%d" % (k // FANOUT % FANOUT), "d%d" % (k % FANOUT)
    )


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_small_files.py DEST COUNT")
    dest, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(20261213)

    # Files are slices of two pools: cutting a slice costs nothing, where
    # drawing every word of 100,000 files would take minutes.
    lines, size = [], 0
    while size < 2 << 20:
        n = 4 + rng.randrange(10)
        line = "%6d " % rng.randrange(1000000) + " ".join(rng.choice(WORDS) for _ in range(n)) + "\n"
        lines.append(line)
        size += len(line)
    text = "".join(lines).encode()
    noise = rng.randbytes(1 << 20)

    made = None
    for i in range(count):
        folder = os.path.join(dest, folder_of(i))
        if folder != made:
            os.makedirs(folder, exist_ok=True)
            made = folder
        size = rng.randint(1024, 8192)
        kind = rng.randrange(8)
        if kind == 0:
            at = rng.randrange(len(noise) - size)
            data, ext = noise[at : at + size], "bin"
        else:
            at = rng.randrange(len(text) - size)
            data, ext = text[at : at + size], "txt"
            if kind == 1:
                tail = size // 2
                at = rng.randrange(len(noise) - tail)
                data, ext = data[: size - tail] + noise[at : at + tail], "dat"
        with open(os.path.join(folder, "f%06d.%s" % (i, ext)), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
