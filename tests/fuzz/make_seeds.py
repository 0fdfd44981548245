#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

The seeds are small on purpose: valid files cut short (a short table file
loads as far as it reaches), the odd cases users produce, and message
sequences that reach each mode of the filter window.
"""
import os
import struct
import zlib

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
    # a table saved, cleared and loaded back: the load brings back what the pick marked
    write(t, "save-clear-load", start + check(0) + bytes([15, 1, 0, 10, 10]) + button("table_save", "tables") +
          button("table_clear") + button("table_load", "tables"))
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


def y4m_seeds():
    t = "fuzz_y4m_reader"
    def stream(header, frame_bytes, frames, params=b""):
        return header + b"\n" + b"".join(b"FRAME" + params + b"\n" + bytes((40 + 7 * k + i) % 256 for i in
                                                                             range(frame_bytes)) for k in range(frames))
    write(t, "420", stream(b"YUV4MPEG2 W4 H2 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG", 4 * 2 + 2 * 2 * 1, 3))
    write(t, "420-odd", stream(b"YUV4MPEG2 W3 H3 C420mpeg2 XCOLORRANGE=FULL", 9 + 2 * 4, 2))
    write(t, "422", stream(b"YUV4MPEG2 W4 H2 C422", 8 + 2 * 4, 2, b" Ixyz"))
    write(t, "444", stream(b"YUV4MPEG2 W2 H2 C444 XCOLORRANGE=LIMITED", 12, 2))
    write(t, "mono", stream(b"YUV4MPEG2 W5 H1 Cmono", 5, 2))
    write(t, "no-chroma-tag", stream(b"YUV4MPEG2 W2 H2", 4 + 2, 1))
    write(t, "truncated", stream(b"YUV4MPEG2 W4 H4 C444", 48, 2)[:-10])


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)


def png(w, h, color_type, depth, rows, extra=b"", interlace=0):
    head = struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, interlace)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", head) + extra + png_chunk(b"IDAT", zlib.compress(raw)) +
            png_chunk(b"IEND", b""))


def png_seeds():
    t = "fuzz_png_reader"
    write(t, "gray1", png(8, 2, 0, 1, [b"\xa5", b"\x5a"]))
    write(t, "gray4", png(2, 2, 0, 4, [b"\x1f", b"\xf1"]))
    write(t, "gray16-gamma", png(2, 1, 0, 16, [b"\x80\x80\xff\x7f"], png_chunk(b"gAMA", struct.pack(">I", 100000))))
    write(t, "gray-alpha8", png(2, 1, 4, 8, [b"\xc8\xff\xc8\x80"]))
    write(t, "rgb8", png(2, 2, 2, 8, [b"\x01\x02\x03\xfa\x80\x07", b"\x00\x00\x00\xff\xff\xff"]))
    write(t, "rgb16-trns", png(1, 1, 2, 16, [b"\x12\x34\x56\x78\x9a\xbc"],
                                png_chunk(b"tRNS", b"\x12\x34\x56\x78\x9a\xbc")))
    write(t, "rgba16", png(1, 1, 6, 16, [b"\xff\xff\x80\x80\x00\x00\x80\x80"]))
    palette = png_chunk(b"PLTE", b"\x0a\x14\x1e\xc8\x64\x32") + png_chunk(b"tRNS", b"\x00")
    write(t, "palette2-trns", png(4, 1, 3, 2, [b"\x14"], palette))
    write(t, "rgb8-interlaced", png(3, 3, 2, 8, [bytes(range(9))] * 3, interlace=1))


def option_seeds():
    t = "fuzz_options"
    lines = [
        ["render", "in.y4m", "out.y4m", "--tables", "t.kari", "--mask-type", "3", "--grain", "16", "--round", "5"],
        ["render", "-", "-", "--track", "6=3", "--check", "11=1", "--chb-offset", "100", "--chb", "--chroma", "mono"],
        ["render", "in.y4m", "o%04d.png", "--mask-color1", "black", "--mask-color2=white", "--table", "2",
         "--no-table", "3", "--matte", "--alpha"],
        ["teach", "in.y4m", "--click", "1,2,3,ctrl", "--stamp", "4,5", "--rect", "1,0,0,3,2", "--save", "t.kari",
         "--save-corrections", "c.csv", "--", "-x"],
        ["help", "render"],
        ["render", "--help"],
    ]
    for k, words in enumerate(lines):
        write(t, "line-%d" % k, b"\0".join(w.encode() for w in words))


if __name__ == "__main__":
    table_seeds()
    correction_seeds()
    message_seeds()
    y4m_seeds()
    png_seeds()
    option_seeds()
