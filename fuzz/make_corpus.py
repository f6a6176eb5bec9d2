#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/.

The seeds are the cases of the unit tests, in each target's input format
(fuzz/README.md), so that fuzzing starts from every path the tests know.
Run it after changing a seed here; files of the same name are overwritten,
files merged in by `scripts/fuzz --merge` and crash-* files are kept.
A crash-* file is an input that makes the program break an invariant:
it is kept by hand, not written here.
"""

from pathlib import Path

CORPUS = Path(__file__).resolve().parent / "corpus"

# ------------------------------------------------------------------ conversion

CONVERSION = {
    "plain": b"1998",
    "blanks-around": b"  1998  ",
    "plus-sign": b"+1998",
    "blank-between-digits": b"19 98",
    "leading-zeros": b"0001998",
    "fraction-below-half": b"1998.4",
    "half-to-even-down": b"1998.5",
    "half-to-even-up": b"1999.5",
    "exponent-e": b"2E3",
    "exponent-d-lower": b"2d3",
    "exponent-letter-alone": b"2000E",
    "hex": b"&H7CE",
    "hex-lower": b"&h7ce",
    "octal-o": b"&O3716",
    "octal-ampersand": b"&3716",
    "type-percent": b"1998%",
    "type-ampersand": b"1998&",
    "type-bang": b"1998!",
    "type-hash": b"1998#",
    "minus": b"-1998",
    "largest": b"32767",
    "smallest": b"-32768",
    "hex-ffff": b"&HFFFF",
    "empty": b"",
    "sign-alone": b"-",
    "point-alone": b".",
    "letters": b"abc",
    "letter-after": b"1998x",
    "comma": b"1998,1999",
    "two-type-characters": b"1998%%",
    "overflow": b"40000",
    "overflow-after-rounding": b"32767.5",
    "overflow-exponent": b"1E400",
    "hex-overflow": b"&H10000",
    "hex-ffff-long": b"&HFFFF&",
    "overflow-before-end-test": b"40000x",
    "percent-out-of-range": b"40000%",
    "percent-with-point": b"1998.5%",
    "percent-alone": b"%",
    "sign-then-hex": b"-&H10",
    "off-by-one-top": b"32768",
    "off-by-one-bottom": b"-32769",
    "negative-half-in-range": b"-32768.5",
    "almost-half": b"0.49999999999999994",
    "point-and-exponent": b"3.2767E4",
    "eighteenth-digit": b"2.50000000000000023",
    "nineteenth-digit": b"2.500000000000000229",
    "dropped-digits-move-point": b"1234567890123456789999E-18",
    "zeros-255": b"0" * 254 + b"1",
    "nines-255": b"9" * 255,
    "tiny": b"." + b"0" * 253 + b"1",
    "huge-exponent": b"1E99999999999",
    "exponent-wraps-64": b"1E18446744073709551617",
    "exponent-sign-only": b"1E-",
    "blanks-in-exponent": b"2 E - 3",
    "second-exponent": b"1E2E3",
    "octal-177777": b"&O177777",
    "hex-2-to-64": b"&H10000000000000000",
    "long-32-bit-pattern": b"&HFFFF8000&",
    "long-beyond-32": b"&H100000000&",
    "ampersand-ampersand": b"&&",
    "hex-blank-inside": b"&H1 0",
    "hex-bad-digit": b"&H1G",
    "long-top": b"2147483647&",
    "long-beyond": b"2147483648&",
    "blank-before-type": b"1998 %",
    "type-then-letter": b"1998%x",
    "blanks-255": b" " * 255,
    "sign-blank-digits": b"- 5",
    "second-number-joins": b"1998 1999",
    "tab": b"\t1998",
    "nbsp": b"1998\xff",
    "nul-inside": b"19\x0098",
    "two-signs": b"+-5",
    "two-points": b"1.2.3",
}

# ------------------------------------------------------------------ editor

# NamedKey numbers and the modifier bits, as key.hpp orders them.
UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL, TAB, BREAK, PRTSC = range(13)
F1, F2, F5, F12 = 13, 14, 17, 24
SHIFT, ALT, CTRL = 1, 2, 4


def screen(width=80, height=25, labels=False, empty_lines=0, prompt=0):
    return bytes([width - 10, height - 3, int(labels) | empty_lines << 1, prompt])


def ch(text, ahead=False):
    kind = 0x80 if ahead else 0x00
    return b"".join(bytes([kind, c]) for c in (text.encode("latin-1") if isinstance(text, str) else text))


def named(key, modifiers=0):
    return bytes([2 | modifiers << 2, key])


def alt(c):
    return bytes([3, ord(c)])


ENTER = ch("\r")
ESC = ch("\x1b")


def ctrl(letter):
    return ch(chr(ord(letter) & 0x1F))


EDITOR = {
    "overwrite": screen() + ch("1998") + named(HOME) + named(RIGHT) + ch("7") + ENTER,
    "insert": screen() + ch("1998") + named(HOME) + named(RIGHT) + named(INS) + ch("7") + ENTER,
    "backspace-at-start": screen() + ch("x1998") + named(HOME) + ch("\b") + ENTER,
    "right-at-end-types-blank": screen() + ch("1998") + named(RIGHT) + ENTER,
    "tab-stops": screen() + ch("abcdefghij") + named(HOME) + named(RIGHT) + ch("\t") + ENTER,
    "esc-erases": screen() + ch("abc") + ESC + ch("2000") + ENTER,
    "word-left-right": screen() + ch("abc def") + named(LEFT, CTRL) + named(LEFT, CTRL) + named(RIGHT, CTRL) + ENTER,
    "words-accented": screen() + ch("ab\x82cd,ef") + ctrl("B") + ctrl("B") + ctrl("F") + ENTER,
    "delete-and-erase-to-end": screen() + ch("12345") + named(HOME) + named(DEL) + named(END, CTRL) + ENTER,
    "ctrl-twins": screen() + ch("abcd") + ctrl("]") + ctrl("]") + ctrl("K") + ctrl("\\") + ch("X") + ctrl("N")
    + ch("Y") + ctrl("H") + ctrl("R") + ch("z") + ctrl("E") + ctrl("I") + ch("q") + ctrl("U") + ENTER,
    "control-pictures": screen() + ch("\x01\x04\x1a\x7f") + ENTER,
    "beeping-keys": screen() + ch("\x07\x0c\x1e\x1f\x00") + named(PGUP) + named(PGDN) + named(HOME, CTRL)
    + named(TAB, SHIFT) + alt("a") + alt("5") + alt("=") + named(F1, SHIFT) + named(F2, CTRL) + named(F12, ALT)
    + named(PRTSC, CTRL) + named(UP) + named(F5) + ENTER,
    "keys-doing-nothing": screen() + alt(",") + named(UP, CTRL) + named(LEFT, ALT) + named(DEL, CTRL) + ch("\n")
    + ENTER,
    "full-line": screen() + ch("7" * 255) + ch("8") + named(HOME) + named(INS) + ch("8") + named(END)
    + named(RIGHT) + ENTER,
    "tab-near-limit": screen() + ch("7" * 250) + ch("\t") + ENTER,
    "batches-of-16": screen() + ch("1" * 240, ahead=True) + ch("2" * 16, ahead=True) + ENTER,
    "batch-before-editing-key": screen() + ch("1998", ahead=True) + named(HOME) + ch("2") + ENTER,
    "wraps-at-width-10": screen(10, 6, prompt=2) + ch("abcdefghijkl") + ENTER,
    "scrolls-with-labels": screen(10, 4, labels=True, empty_lines=2, prompt=2) + ch("abcdefghijkl")
    + named(HOME) + ch("X") + ENTER,
    "shorter-line-blanks-cells": screen(10, 6) + ch("abcdefghijkl") + named(HOME) + ctrl("E") + ch("z") + ENTER,
    "toggle-labels": screen() + ch("19") + ctrl("T") + ctrl("T") + ctrl("T") + ENTER,
    "break": screen() + ch("1998") + named(HOME) + ctrl("C"),
    "break-named": screen() + ch("19") + named(BREAK, CTRL),
    "prompt-fills-the-row": screen(10, 6, prompt=10) + ch("1998") + ENTER,
    "bottom-row-start": screen(20, 5, empty_lines=10, prompt=5) + ch("x" * 40) + ENTER + ch("y" * 30) + ENTER,
    "several-lines": screen() + ch("abc") + ENTER + ch("40000") + ENTER + ch("1998") + ENTER,
    "long-line-small-screen": screen(10, 3) + ch("z" * 60) + named(LEFT) + ch("a") + ENTER,
}

# ------------------------------------------------------------------ decoder


UTF8, LATIN1, LATIN9, CP437 = range(4)


def reads(data, *lengths, erase=0x7F, charset=UTF8):
    """The decoder's input: erase character, character set and piece count,
    piece lengths (a paused() one followed by a pause), the terminal's bytes."""
    return bytes([erase, charset * 16 + len(lengths)] + [n - 1 for n in lengths]) + data


def paused(length):
    """A piece length after which the terminal pauses."""
    return length + 16


DECODER = {
    "up": reads(b"\x1b[A", 2),
    "application-up": reads(b"\x1bOA", 1),
    "ctrl-left": reads(b"\x1b[1;5D", 3),
    "page-up-ctrl": reads(b"\x1b[5;5~", 2, 1),
    "shift-f1": reads(b"\x1b[1;2P"),
    "alt-f5": reads(b"\x1b[15;3~", 4),
    "meta-up": reads(b"\x1b[1;9A"),
    "no-place-holder": reads(b"\x1b[;5A"),
    "ss3-modifier": reads(b"\x1bO5A"),
    "modify-other-keys": reads(b"\x1b[27;5;97~\x1b[27;3;120~", 5),
    "csi-u": reads(b"\x1b[97;5u\x1b[13;2u\x1b[233;5u\x1b[1;5u", 3),
    "keypad": reads(b"\x1bOM\x1bOj", 1),
    "linux-f1-f5": reads(b"\x1b[[A\x1b[[E\x1b[[Z", 2),
    "linux-f13": reads(b"\x1b[25~\x1b[34~"),
    "rxvt-shift-arrows": reads(b"\x1b[a\x1b[d\x1bOa\x1bOd"),
    "rxvt-ctrl": reads(b"\x1b[5^\x1b[11^\x1b[24^", 3),
    "rxvt-shift-dollar": reads(b"\x1b[2$\x1b[23$x", 2),
    "rxvt-ctrl-shift": reads(b"\x1b[7@"),
    "shift-tab": reads(b"\x1b[Z"),
    "alt-sequence": reads(b"\x1b\x1b[A\x1b\x1b[5~\x1b\x1bOa\x1b\x1b[2$", 1),
    "esc-letters": reads(b"\x1ba\x1bZ\x1b \x1b~"),
    "esc-control": reads(b"\x1b\r\x1b\x03\x1b\x7f"),
    "esc-utf8": reads(b"\x1b\xc3\xa9", 1),
    "esc-esc-letter": reads(b"\x1b\x1ba"),
    "esc-esc-esc-up": reads(b"\x1b\x1b\x1b[A"),
    "esc-esc-unknown": reads(b"\x1b\x1b[99~x"),
    "lone-esc": reads(b"\x1b"),
    "esc-bracket-alone": reads(b"\x1b[", 1),
    "unfinished": reads(b"\x1b[1;"),
    "utf8-accent": reads(b"\xc3\xa9\xc3\xa9", 1),
    "utf8-outside-code-page": reads(b"\xe2\x82\xacx"),
    "utf8-house": reads(b"\xe2\x8c\x82"),
    "utf8-note": reads(b"\xe2\x99\xaa"),
    "utf8-stray-continuation": reads(b"\x80a\xbf\xbfa"),
    "utf8-broken-by-ascii": reads(b"\xc3A\xc3\x1b[A\xe2\x82a"),
    "utf8-overlong": reads(b"\xc0\xa9\xe0\x80\xaf"),
    "utf8-surrogate": reads(b"\xed\xa0\x80"),
    "utf8-past-10ffff": reads(b"\xf4\x90\x80\x80\xf8\x88\x80\x80\x80a"),
    "utf8-nel": reads(b"\xc2\x85"),
    "utf8-cut-short": reads(b"\xf0\x9f\x98"),
    "utf8-four-bytes": reads(b"\xf0\x9f\x98\x80\xe2\x96\x91", 2),
    "unknown-sequences": reads(b"\x1b[99~x\x1b[?1;2cx\x1b[12;40Rx\x1b[2Ax\x1b[1;5:1Ax\x1b[ qx", 4),
    "huge-parameter": reads(b"\x1b[4294967301~x"),
    "cut-by-control": reads(b"\x1b[1\r\x1b[1;\x1b[B\x1b[\r\x1bO\x7f"),
    "overlong-sequence": reads(b"\x1b[" + b"1" * 300 + b"~x", 16),
    "overlong-cut-by-control": reads(b"\x1b[" + b"1" * 70 + b"\r", 7),
    "cut-sequence-then-pause": reads(b"\x1b[" + b"1" * 62 + b"1998", 16, 16, 16, paused(16)),
    "unended-sequence-then-pause": reads(b"\x1b[" + b"1" * 61 + b"1998", 16, 16, 16, paused(15)),
    "esc-then-pause": reads(b"\x1b[D", paused(1), 2),
    "control-strings": reads(b"\x1b]11;rgb:0000/0000/0000\x07x\x1bP1$r0m\x1b\\x\x1b_Gi=1;OK\x1b\\\x1b^p\x1b\\\x1bXs\x1b\\", 5),
    "control-string-broken": reads(b"\x1b]1\x1b[A\x1bP12", 2),
    "control-string-long": reads(b"\x1b]" + b"a" * 510 + b"\x1b\\x\x1bP" + b"b" * 600 + b"\x07y", 16),
    "c1-replies": reads(b"\x9d11;rgb:0000/0000/0000\x9cx\xc2\x9d2;\xc5\x9c\xc2\x9cx\x9b24;80Rx\xc2\x9b1;5D"
                        b"\x90" b"1$r0m\x1b\\x\x9d1\x1b[A\x1b]1\x9c\xc2\x9d", 3, paused(2), 5),
    "c1-replies-latin1": reads(b"\x9d11;rgb:0000/0000/0000\x9cx\x9b24;80Rx\x9d2;\xe9\x07x\x9d11", 4, charset=LATIN1),
    "c1-long-string": reads(b"\xc2\x9d" + b"a" * 509 + b"\xe2\x9c\x93b\xc2\x9cx\x9d" + b"1" * 600, 16, paused(16)),
    "cp437-high-letters": reads(b"\x9d11\x9c\x82\x9b\x90\x1b]1\x9c", 2, charset=CP437),
    "terminal-reports": reads(b"\x1b[M !!x\x1b[<0;12;5M\x1b[?64;1c\x1b[>41;379;0c\x1b[1;1R\x1b[1;2R\x1b[I\x1b[O\x1b[?2004;2$y", 3),
    "erase-ctrl-h": reads(b"\x08\x7f", erase=0x08),
    "erase-ctrl-u": reads(b"\x15\x7f", erase=0x15),
    "erase-none": reads(b"\x7f\x00", erase=0x00),
    "erase-esc": reads(b"\x7f\x1b[A", erase=0x1B),
    "alt-control-keys": reads(b"\x1b\t\x1b\x08\x1b\x1b\r\x1b\r\r\x1b[13;3u\x1b[27;3;13~\x1b[105;7u\x1b\x1bOM\x1bO3M", 3),
    "alt-esc": reads(b"\x1b\x1b"),
    "alt-backspace-erase": reads(b"\x1b\x7f\x1b\x08\x1b\x15", erase=0x15),
    "keypad-application": reads(b"\x1bOp\x1bOy\x1bOo\x1bOn\x1bOX\x1bOI\x1b[1;3M\x1b[1;5p", 2),
    "keypad-numlock-off": reads(b"\x1b[2~\x1bOF\x1b[E\x1bOE\x1b[G\x1b[5~\x1b[3~", 2),
    "control-codes": reads(bytes(range(0x00, 0x1B)) + bytes(range(0x1C, 0x20))),
    "printable-ascii": reads(bytes(range(0x20, 0x7F)), 16),
}

# ------------------------------------------------------------------ program

PROGRAM = {
    "year-1998": b"1998\r",
    "refused-lines": b"abc\r40000\r500\r1998\r",
    "empty": b"",
    "break": b"19\x03",
    "no-line-end": b"1998",
    "refused-then-end": b"abc\r19",
    "out-of-range": b"500\r3001\r\r1000\r",
    "year-3000": b"3000\r",
    "line-feed-ignored": b"19\n98\r",
    "backspace": b"1x\b998\r",
    "tab": b"1\t2\r",
    "erase-line": b"abc\x1b12\x151998\r",
    "hex-year": b"&H7CE\r",
    "rounded-year": b"1998.5\r",
    "exponent-year": b"2E3\r",
    "type-mismatch": b"40000%\r1582\r",
    "negative-then-year": b"-1998\r2024\r",
    "julian-year": b"1000\r",
    "ctrl-t-and-insert": b"19\x14\x12" b"98\r",
    "long-line": b"1" * 300 + b"\r1998\r",
}

TARGETS = {"conversion": CONVERSION, "editor": EDITOR, "decoder": DECODER, "program": PROGRAM}


def main():
    for target, seeds in TARGETS.items():
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)
        print(f"{target}: {len(seeds)} seeds")


if __name__ == "__main__":
    main()
