#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

The seeds are small on purpose: valid files cut short (a short table file
loads as far as it reaches), the odd cases users produce, and message
sequences that reach each mode of the filter window.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MAGIC = b"PelsKari FV1.0\0"
INT_MIN, INT_MAX = -(2**31), 2**31 - 1


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def table_file(rects, settings, table=b"", byte15=0):
    head = MAGIC + bytes([byte15])
    for top, bottom, left, right in rects:
        head += struct.pack("<4i", top, bottom, left, right)
    return head + struct.pack("<16i", *settings) + table


def settings(enables=(1,) * 7, grain=16, mask_type=1, color1=1, color2=2, grains=1, rounding=1):
    return [0, *enables, 0, grain, mask_type, color1, color2, grains, rounding, 0]


ZERO_RECTS = [(0, 0, 0, 0)] * 7
SPREAD_RECTS = [(0, 9, 0, 9), (5, 40, 5, 60), (-3, 2, -3, 2), (10, 5, 0, 9), (0, 1000, 30, 31), (2, 2, 2, 2),
                (16, 47, 0, 63)]
EXTREME_RECTS = [(INT_MIN, INT_MAX, INT_MIN, INT_MAX), (INT_MAX, INT_MAX, INT_MAX, INT_MAX),
                 (INT_MIN, INT_MIN, INT_MIN, INT_MIN), (INT_MAX, INT_MIN, 0, 5), (-1, 2048, -1, 2048),
                 (2047, 2049, 2047, 2049), (0, INT_MAX, INT_MIN, 0)]
PATTERN = bytes((i * 37) & 0xff for i in range(512))


def table_seeds():
    t = "fuzz_table_file"
    write(t, "spread", table_file(SPREAD_RECTS, settings(), PATTERN))
    write(t, "extremes", table_file(EXTREME_RECTS, settings((-1, INT_MIN, INT_MAX, 2, 0, 1, 7), INT_MIN, -1,
                                                               INT_MAX, INT_MIN, -5, 0x7fffffff), PATTERN[:64]))
    write(t, "grain-limits", table_file(ZERO_RECTS, settings(grain=0, mask_type=2, color1=8, color2=-8), b"\xff" * 256))
    write(t, "big-grain", table_file(SPREAD_RECTS, settings(grain=INT_MAX, mask_type=3), b"\x01" * 256))
    write(t, "mask-type-0", table_file(SPREAD_RECTS, settings(mask_type=0, rounding=0), b"\xff" * 300))
    write(t, "header-and-settings", table_file(ZERO_RECTS, [0] * 16))
    write(t, "header-only", table_file(ZERO_RECTS, [0] * 16)[:128])
    write(t, "cut-in-header", MAGIC + b"\x07" + b"\x01\x02\x03")
    write(t, "byte15-set", table_file(SPREAD_RECTS, settings(), PATTERN[:40], byte15=0xff))
    write(t, "other-version", b"PelsKari FV1.1\0" + bytes(200))
    write(t, "no-zero-after-magic", b"PelsKari FV1.0 " + bytes(200))
    write(t, "empty", b"")


def csv_line(*fields):
    return ("%6d, %5d, %3d, %4d, %4d\n" % fields).encode()


def correction_seeds():
    t = "fuzz_correction_file"
    write(t, "saved", b"".join(csv_line(*r) for r in [(0, 0, 5, 10, 10), (0, 3, 103, 20, 12), (2, 0, 1, 5, 5),
                                                        (1, 10, 101, 30, 20), (4, 2, 2, 39, 29)]))
    write(t, "odd-lines", b"1.5, 2, 3, 4, 5\n-7, 1, 3, 2, 2\n1, 2, 3, 4, 5, 6, 7\n1, 2, 3, 4\n\nstamp here\n"
          b"4294967306, 70000, 300, 40000, 32768\n2147483647, 32767, 255, 32767, 32767\n"
          b"2147483648, 1, 4, 0, 0\r\n9, 9, 99, 1, 1")
    write(t, "fills", b"0, 100, 1, 20, 15\n0, 100, 1, 20, 15\n0, 100, 101, 0, 0\n0, 5, 6, 39, 29\n")
    write(t, "long-line", b"1, " + b" " * 520 + b"2, 3, 4, 5\n" + b"7" * 600 + b"\n")
    write(t, "wrapping-frames", b"4294967295, 32767, 5, 1, 1\n2147483647, 32767, 3, 2, 2\n")
    write(t, "binary", bytes(range(256)) + b"\0\0\0, 1, 2, 3\n")
    write(t, "empty", b"")


# Message sequences, in the byte code of fuzz_messages.cpp.
NO_FAILURE = 7


def mouse(flags, x, y, move=False):
    # x, y: small coordinates (the "near the origin" form of the reader)
    return bytes([0, 1 if move else 0, flags, (x << 3) & 0xf8, (y << 3) & 0xf8])


def check(i, v=1):
    return bytes([7, i, v & 1])


def track_edge(i, edge_index):
    return bytes([8, i, 200, edge_index])


FRAME_64x48 = bytes([9, 16, 15, 3, 6, 200, 30, 30, 30, 200, 30, 30, 30, 200])
PROCESS = bytes([12])
BUTTON = {"table_load": 0, "table_save": 1, "table_clear": 2, "csv_load": 3, "csv_save": 4, "csv_undo": 5, "chb": 6,
          "unknown": 7}
FILES = {"tables": 0, "corrections": 1, "folder_kari": 2, "folder_csv": 3, "missing_kari": 4, "missing_csv": 5}


def button(name, file=None, notification=0):
    if file is None:
        return bytes([5, 0, BUTTON[name], notification])
    return bytes([5, 1, FILES[file], BUTTON[name], notification])


def message_seeds():
    t = "fuzz_messages"
    start = bytes([NO_FAILURE]) + FRAME_64x48 + PROCESS
    write(t, "pick", start + check(0) + bytes([15, 1, 0, 20, 20]) + mouse(9, 3, 3) + PROCESS)
    write(t, "range", start + check(2) + check(4) + check(3) + mouse(5, 2, 2) + mouse(9, 30, 20, move=True) +
          track_edge(9, 21) + mouse(5, 1, 1))
    write(t, "record", start + check(1) + bytes([3, 1, 40, 20, 1, 1, 8]) + bytes([4, 0, 0, 0, 0, 0]) +
          button("csv_save", "corrections") + button("csv_load", "corrections") + button("csv_undo"))
    write(t, "tables-file", start + check(0) + bytes([15, 1, 0, 10, 10]) + button("table_save", "tables") +
          button("table_clear") + bytes([14, 2]) + button("table_clear") + bytes([14, 0]) + button("table_load", "tables"))
    write(t, "bad-files", start + button("table_load", "folder_kari") + button("csv_load", "folder_csv") +
          button("table_save", "missing_kari") + button("csv_save", "folder_csv"))
    write(t, "cleanup", start + check(11) + check(12) + track_edge(4, 22) + track_edge(5, 22) + PROCESS +
          track_edge(5, 0) + PROCESS + track_edge(4, 21) + track_edge(5, 21) + PROCESS)
    write(t, "mask-settings", start + check(1) + mouse(1, 5, 5) + track_edge(6, 21) + track_edge(7, 22) +
          track_edge(8, 26) + PROCESS + check(13) + track_edge(10, 21) + bytes([10, 200, 21]) + PROCESS + check(14) +
          PROCESS)
    write(t, "picking-widths", start + check(0) + track_edge(0, 21) + track_edge(1, 22) + bytes([15, 1, 0, 3, 3]) +
          track_edge(2, 22) + bytes([15, 1, 0, 4, 4]))
    write(t, "frame-numbers", start + check(1) + bytes([10, 200, 21]) + mouse(1, 5, 5) + bytes([10, 200, 22]) +
          PROCESS + button("chb") + PROCESS)
    write(t, "largest-frame", bytes([NO_FAILURE, 9, 250, 250, 0, 2, 0, 0, 0, 255, 255, 255, 9, 9, 9]) + check(11) +
          check(12) + check(1) + mouse(1, 5, 5) + PROCESS)
    write(t, "too-wide-frame", bytes([NO_FAILURE, 9, 251, 0, 0, 2, 0, 0, 0, 255, 255, 255, 9, 9, 9]) + check(0) +
          mouse(1, 5, 0) + PROCESS)
    write(t, "too-tall-frame", bytes([NO_FAILURE, 9, 0, 251, 0, 2, 0, 0, 0, 255, 255, 255, 9, 9, 9]) + PROCESS)
    write(t, "host-states", start + bytes([11, 0x43]) + check(0) + mouse(1, 2, 2) + bytes([11, 0x8d]) + PROCESS +
          bytes([13, 0x80, 0x11, 0x01, 0xc0, 0x9c, 0, 0, 0, 0, 0, 0]))
    for k in range(1, 7):
        write(t, "commit-fails-%d" % k, bytes([k]) + FRAME_64x48 + check(0) + mouse(1, 3, 3) + check(1) +
              mouse(1, 4, 4) + check(2) + check(4) + mouse(5, 1, 1) + bytes([4, 0, 0, 0, 0, 0]) +
              button("table_load", "tables") + button("csv_save", "corrections") + button("table_clear") +
              button("chb") + PROCESS)


if __name__ == "__main__":
    table_seeds()
    correction_seeds()
    message_seeds()
