#!/usr/bin/env python3
"""Regenerates core/texts.h: every text the module shows or hands to the host,
as Windows-932 bytes, so the sources stay ASCII and both compilers agree; and
core/texts_english.h: the English of the messages, for the tools that show
them outside the editor. Edit the tables below and run:
    python3 tools/gen_texts.py > core/texts.h
    python3 tools/gen_texts.py english > core/texts_english.h"""

import sys

TEXTS = [
    # registration
    ("TEXT_FILTER_NAME", "ペルスカリ"),
    ("TEXT_FILTER_INFORMATION", "ペルスカリ 色抜きマスク ver1.0"),
    ("TEXT_TRACK_COLOR_WIDTH", "色差幅%"),
    ("TEXT_TRACK_WIDTH_AID", "差幅補助"),
    ("TEXT_TRACK_PEN", "ペン先"),
    ("TEXT_TRACK_HOLD_FRAMES", "手持続F "),
    ("TEXT_TRACK_GRAIN_SIZE", "大粒P数"),
    ("TEXT_TRACK_ROUNDING", "丸め強度"),
    ("TEXT_TRACK_MASK_TYPE", "ﾏｽｸType"),
    ("TEXT_TRACK_MASK_COLOR1", "ﾏｽｸ色1"),
    ("TEXT_TRACK_MASK_COLOR2", "ﾏｽｸ色2"),
    ("TEXT_TRACK_TABLE_NO", "*Tbl№"),
    ("TEXT_TRACK_CHB_OFFSET", "chB先頭"),
    ("TEXT_CHECK_PICK_MODE", "*マウス色指定記録"),
    ("TEXT_CHECK_RECORD_MODE", "*手動修正(ﾏｽｸ手書き)記録(ﾍﾟﾝ先１は塗潰し)"),
    ("TEXT_CHECK_RANGE_MODE", "*色抜きテーブル範囲指定＆確認"),
    ("TEXT_CHECK_SNAP", "*範囲指定時に画面の隅に吸着"),
    ("TEXT_CHECK_TABLE1", "色抜きテーブル1有効"),
    ("TEXT_CHECK_TABLE2", "色抜きテーブル2有効"),
    ("TEXT_CHECK_TABLE3", "色抜きテーブル3有効"),
    ("TEXT_CHECK_TABLE4", "色抜きテーブル4有効"),
    ("TEXT_CHECK_TABLE5", "色抜きテーブル5有効"),
    ("TEXT_CHECK_TABLE6", "色抜きテーブル6有効"),
    ("TEXT_CHECK_TABLE7", "色抜きテーブル7有効"),
    ("TEXT_CHECK_GRAINS", "大粒自動消去(大粒P数で指定)"),
    ("TEXT_CHECK_ROUNDING", "エッジ強丸め"),
    ("TEXT_CHECK_CHB_REPLACE", "chBの画像に差替え"),
    ("TEXT_CHECK_CHB_ALONE", "*chBのフレーム確認(位置合せ用)"),
    # messages
    ("TEXT_CAPTION", "ペルスカリフィルタ"),
    ("TEXT_TABLE_LOAD_OPEN_FAILED", "色抜きテーブルデータ(kari)ファイルが開けません[%s]"),
    ("TEXT_TABLE_SAVE_OPEN_FAILED", "色抜きテーブルデータ(kari)ファイルファイルが開けません[%s]"),
    ("TEXT_TABLE_SAVE_WRITE_FAILED", "色抜きテーブルデータ(kari)ファイルに書き込めません[%s]"),
    ("TEXT_TABLE_WRONG_SIZE", "色抜きテーブルデータ(kari)ファイルの大きさが違います[%s]"),
    ("TEXT_TABLE_READ_FAILED", "色抜きテーブルデータ(kari)ファイルが読めません[%s]"),
    ("TEXT_TABLE_WRONG_FORMAT", "フォーマットが異なるバージョンのは読めません。ｻｰｾﾝ!w"),
    ("TEXT_TABLE_CLEAR_QUESTION", "色抜きテーブルのデータを初期化するの。(座標は据置き)"),
    ("TEXT_CSV_OPEN_FAILED", "手動修正データ(CSV)ファイルが開けません[%s]"),
    ("TEXT_CSV_WRITE_FAILED", "手動修正データ(CSV)ファイルに書き込めません[%s]"),
    ("TEXT_CSV_READ_FAILED", "手動修正データ(CSV)ファイルが読めません[%s]"),
    ("TEXT_CSV_TOO_MANY", "手動修正データが多すぎます。%d件だけ読み込み、残りは読み込みませんでした[%s]"),
    ("TEXT_CSV_TOO_LARGE", "手動修正データ(CSV)ファイルが大きすぎます。読み込めるのは%dバイトまでです[%s]"),
    ("TEXT_STEP_COUNT_TITLE", "ペルスカリ(手動修正Step数=%d)"),
    # file dialogs: filter texts end in an empty string, so two NULs
    ("TEXT_TABLE_FILE_FILTER", "KariFile (*.kari)\0*.kari\0"),
    ("TEXT_TABLE_FILE_SUFFIX", "_ColorTable.kari"),
    ("TEXT_CSV_FILE_FILTER", "CSVFile (*.csv)\0*.csv\0"),
    ("TEXT_CSV_FILE_SUFFIX", "_HandWork.csv"),
    # buttons
    ("TEXT_BUTTON_FONT_FACE", "ＭＳ Ｐゴシック"),
    ("TEXT_BUTTON_TABLE_CLEAR", "色抜抹消"),
    ("TEXT_BUTTON_TABLE_LOAD", "色抜LOAD"),
    ("TEXT_BUTTON_TABLE_SAVE", "色抜SAVE"),
    ("TEXT_BUTTON_CSV_UNDO", "手動修正Undo"),
    ("TEXT_BUTTON_CSV_LOAD", "手動修正LOAD"),
    ("TEXT_BUTTON_CSV_SAVE", "手動修正SAVE"),
    ("TEXT_BUTTON_CHB_FROM_FRAME", "現ﾌﾚをchB先頭"),
]

# The English of every text the filter shows in a message box or a title,
# with the same conversions (%s, %d) in the same order.
ENGLISH = [
    ("TEXT_CAPTION", "PelsKari filter"),
    ("TEXT_TABLE_LOAD_OPEN_FAILED", "Cannot open the colour table (kari) file [%s]"),
    ("TEXT_TABLE_SAVE_OPEN_FAILED", "Cannot create the colour table (kari) file [%s]"),
    ("TEXT_TABLE_SAVE_WRITE_FAILED", "Cannot write the colour table (kari) file [%s]"),
    ("TEXT_TABLE_WRONG_SIZE", "The colour table (kari) file has the wrong size [%s]"),
    ("TEXT_TABLE_READ_FAILED", "Cannot read the colour table (kari) file [%s]"),
    ("TEXT_TABLE_WRONG_FORMAT", "A file of another format version cannot be read. Sorry!"),
    ("TEXT_TABLE_CLEAR_QUESTION", "Clear the data of the colour tables? (The rectangles stay.)"),
    ("TEXT_CSV_OPEN_FAILED", "Cannot open the hand correction (CSV) file [%s]"),
    ("TEXT_CSV_WRITE_FAILED", "Cannot write the hand correction (CSV) file [%s]"),
    ("TEXT_CSV_READ_FAILED", "Cannot read the hand correction (CSV) file [%s]"),
    ("TEXT_CSV_TOO_MANY", "Too many hand corrections: only %d records were read, the rest was left out [%s]"),
    ("TEXT_CSV_TOO_LARGE", "The hand correction (CSV) file is too large: at most %d bytes can be read [%s]"),
    ("TEXT_STEP_COUNT_TITLE", "PelsKari (hand correction steps = %d)"),
]


def conversions(text):
    return [text[i:i + 2] for i in range(len(text) - 1) if text[i] == "%" and text[i + 1] in "sd"]


def c_literal(text):
    out = ""
    after_escape = False
    for b in text.encode("cp932"):
        c = chr(b)
        if 0x20 <= b < 0x7F and c not in '"\\?':
            # a hex digit right after \xHH would extend the escape
            if after_escape and c in "0123456789abcdefABCDEF":
                out += '""'
            out += c
            after_escape = False
        else:
            out += "\\x%02x" % b
            after_escape = True
    return '"' + out + '"'


def print_english():
    japanese = dict(TEXTS)
    print("// Generated by tools/gen_texts.py: edit the table there, not this file.")
    print("// The filter's messages and titles in English, for the tools that show them")
    print("// outside the editor beside the Japanese. ENGLISH_TEXTS(row) expands to")
    print("// row(text, english) for each: the text as in core/texts.h (Windows-932)")
    print("// and its English (ASCII), with the same conversions in the same order.")
    print("#ifndef PELSKARI_CORE_TEXTS_ENGLISH_H")
    print("#define PELSKARI_CORE_TEXTS_ENGLISH_H")
    print()
    print('#include "core/texts.h"')
    print()
    print("#define ENGLISH_TEXTS(row) \\")
    lines = []
    for name, english in ENGLISH:
        if conversions(japanese[name]) != conversions(english):
            sys.exit("%s: the English has other conversions than the text" % name)
        lines.append("    row(%s, %s)" % (name, c_literal(english)))
    print(" \\\n".join(lines))
    print()
    print("#endif")


def main():
    if sys.argv[1:] == ["english"]:
        print_english()
        return
    print("// Generated by tools/gen_texts.py: edit the table there, not this file.")
    print("// Every text the module shows or hands to the host, in the Windows-932 code page.")
    print("#ifndef PELSKARI_CORE_TEXTS_H")
    print("#define PELSKARI_CORE_TEXTS_H")
    print()
    for name, text in TEXTS:
        shown = text.replace("\0", "\\0")
        print("/* %s */" % shown)
        print("#define %s %s" % (name, c_literal(text)))
    print()
    print("#endif")


if __name__ == "__main__":
    main()
