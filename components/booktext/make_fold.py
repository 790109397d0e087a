#!/usr/bin/env python3
"""Writes Fold.inc, the character data of the book's text search, from
Python's unicodedata (its Unicode version is named in the output):

  kClassRuns  which characters make words: sorted runs of (start << 2 | class)
              from U+0080 on, each running to the next one's start; class 0
              separates words, 1 is a letter or digit (categories L, M, N), 2
              a letter that is a word by itself (Han ideographs, hiragana and
              katakana: those scripts put no spaces between words), 3 a mark
              that joins the word before it whatever it is (the kana voicing
              marks, the ideographic tone marks, variation selectors).
  kFoldRuns   how a letter folds: sorted runs of (start << 11 | length - 1)
  kFoldOps    with one op each (op << 29 | value): 0 cp + value - 2^28,
              1 value, 2 cp | 1, 3 (cp + 1) & ~1 (upper and lower case in
              turns), 4 the UTF-8 text at kFoldPool[value >> 5], value & 31
              bytes long (empty for a mark that goes). A letter outside
              every run folds to itself.

A letter folds to: its compatibility decomposition (NFKD: "ﬁ" is "fi",
fullwidth and mathematical letters are plain ones), case-folded, decomposed
again, without the combining diacritical marks (U+0300..036F, 0483..0489,
1AB0..1AFF, 1DC0..1DFF, 20D0..20FF, FE20..FE2F), then æ, œ, ø, ł, đ, ħ and
ı as ae, oe, o, l, d, h and i (ß, ẞ and İ come out as ss and i by the steps
before, final sigma as σ). The fold is kept only when everything it gives is
a letter or digit of a script with case (Latin, Greek, Cyrillic, Armenian,
Georgian, Cherokee, Glagolitic, Coptic, Deseret, Osage, ...) or nothing:
other scripts stay as they are (Hangul syllables are not taken apart, Arabic
presentation forms and CJK compatibility characters are left alone), and so
does a letter whose decomposition holds a non-letter ("½"). Characters that
are not assigned are free for either side of a run boundary, which keeps the
runs few; they fold to themselves.

    python3 components/booktext/make_fold.py > components/booktext/Fold.inc
"""
import bisect
import sys
import unicodedata as ud

DIACRITICS = [(0x0300, 0x036F), (0x0483, 0x0489), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF),
              (0xFE20, 0xFE2F)]
# Letters and digits of the scripts that have case (and ASCII digits): a fold
# may give these only.
CASED = [(0x30, 0x39), (0x41, 0x5A), (0x61, 0x7A), (0xC0, 0x58F), (0x10A0, 0x10FF), (0x13A0, 0x13FF),
         (0x1C80, 0x1CBF), (0x1D00, 0x1DBF), (0x1E00, 0x1FFF), (0x2C00, 0x2CFF), (0x2D00, 0x2D2F),
         (0x2DE0, 0x2DFF), (0xA640, 0xA69F), (0xA720, 0xA7FF), (0xAB30, 0xABBF), (0x10400, 0x1044F),
         (0x104B0, 0x104FF), (0x10570, 0x105BF), (0x10C80, 0x10CFF), (0x118A0, 0x118FF), (0x16E40, 0x16E9F),
         (0x1E900, 0x1E95F)]
SPECIAL = {"æ": "ae", "œ": "oe", "ø": "o", "ł": "l", "đ": "d", "ħ": "h", "ı": "i"}
ALONE = ("CJK UNIFIED IDEOGRAPH", "CJK COMPATIBILITY IDEOGRAPH", "HIRAGANA LETTER", "KATAKANA LETTER",
         "HALFWIDTH KATAKANA LETTER")
JOINING_MARKS = [(0x302A, 0x302F), (0x3099, 0x309A), (0xFE00, 0xFE0F), (0xE0100, 0xE01EF)]

SEPARATOR, LETTER, ALONE_LETTER, JOINING_MARK = 0, 1, 2, 3
DELTA, CONST, ODD, EVEN, TEXT = 0, 1, 2, 3, 4
DELTA_BIAS = 1 << 28


def inside(cp, ranges):
    return any(a <= cp <= b for a, b in ranges)


def is_word(ch):
    return ud.category(ch)[0] in "LMN"


def class_of(cp):
    """The class of an assigned code point."""
    ch = chr(cp)
    cat = ud.category(ch)
    if cat in ("Cs", "Co") or not is_word(ch):
        return SEPARATOR
    if inside(cp, JOINING_MARKS):
        return JOINING_MARK
    if ud.name(ch, "").startswith(ALONE):
        return ALONE_LETTER
    return LETTER


def fold(cp):
    ch = chr(cp)
    s = ud.normalize("NFKD", ud.normalize("NFKD", ch).casefold())
    s = "".join(c for c in s if not inside(ord(c), DIACRITICS))
    s = "".join(SPECIAL.get(c, c) for c in s)
    if not all(is_word(c) and inside(ord(c), CASED) for c in s):
        return ch
    return s


def ops_for(cp, folded):
    """The ops that give folded for cp."""
    if len(folded) != 1:
        return {(TEXT, folded)}
    f = ord(folded)
    ops = {(DELTA, f - cp), (CONST, f)}
    if f == cp | 1:
        ops.add((ODD, 0))
    if f == (cp + 1) & ~1:
        ops.add((EVEN, 0))
    return ops


def class_runs():
    runs = []
    for cp in range(0x80, 0x110000):
        if ud.category(chr(cp)) == "Cn":
            continue  # free: stays in the run before
        cls = class_of(cp)
        if not runs or runs[-1][1] != cls:
            runs.append((cp, cls))
    return runs


def fold_runs():
    """Runs [start, end] of letters that one op folds. A letter that folds
    to itself may stand inside a run where the op gives it itself, and a
    character that is never folded (no letter) anywhere in one."""
    runs = []
    current = None  # [start, last letter, ops]
    for cp in range(0x80, 0x110000):
        ch = chr(cp)
        cat = ud.category(ch)
        if cat != "Cn" and (cat in ("Cs", "Co") or not is_word(ch)):
            continue  # never folded: free
        folded = fold(cp) if cat != "Cn" else ch
        ops = ops_for(cp, folded)
        if current and current[2] & ops:
            current[2] &= ops
            current[1] = cp
            continue
        current = None
        if folded != ch:
            current = [cp, cp, ops]
            runs.append(current)
    return [(start, end, min(ops)) for start, end, ops in runs]


def c_bytes(data):
    return "".join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F) else "\\%03o" % b for b in data)


def main():
    classes = class_runs()
    folds = fold_runs()
    pool = b""
    offsets = {}
    encoded = []
    for start, end, (op, arg) in folds:
        length = end - start + 1
        assert length <= 2048
        if op == TEXT:
            data = arg.encode("utf-8")
            if data not in offsets:
                found = pool.find(data) if data else 0
                offsets[data] = found if found >= 0 else len(pool)
                if found < 0:
                    pool += data
            assert len(data) < 32
            value = offsets[data] << 5 | len(data)
        elif op == DELTA:
            value = arg + DELTA_BIAS
        elif op == CONST:
            value = arg
        else:
            value = 0
        assert 0 <= value < 1 << 29
        encoded.append((start << 11 | (length - 1), op << 29 | value))

    # Read the runs back as the C++ side does and compare with fold().
    starts = [key >> 11 for key, _ in encoded]

    def lookup(cp):
        k = bisect.bisect_right(starts, cp) - 1
        if k >= 0:
            key, data = encoded[k]
            start, length = key >> 11, (key & 0x7FF) + 1
            if cp < start + length:
                op, value = data >> 29, data & ((1 << 29) - 1)
                if op == DELTA:
                    return chr(cp + value - DELTA_BIAS)
                if op == CONST:
                    return chr(value)
                if op == ODD:
                    return chr(cp | 1)
                if op == EVEN:
                    return chr((cp + 1) & ~1)
                return pool[value >> 5:(value >> 5) + (value & 31)].decode("utf-8")
        return chr(cp)

    for cp in range(0x80, 0x110000):
        ch = chr(cp)
        if ud.category(ch) in ("Cn", "Cs", "Co") or not is_word(ch):
            continue
        assert lookup(cp) == fold(cp), hex(cp)

    size = 4 * len(classes) + 8 * len(encoded) + len(pool)
    out = sys.stdout
    out.write("// Generated by make_fold.py from Unicode %s (Python's unicodedata); do not\n" % ud.unidata_version)
    out.write("// edit. %d class runs, %d fold runs, %d bytes of fold text: %d bytes.\n"
              % (len(classes), len(encoded), len(pool), size))
    out.write("static const std::uint32_t kClassRuns[] = {\n")
    for k in range(0, len(classes), 8):
        out.write("    " + " ".join("0x%07x," % (cp << 2 | cls) for cp, cls in classes[k:k + 8]) + "\n")
    out.write("};\nstatic const std::uint32_t kFoldRuns[] = {\n")
    for k in range(0, len(encoded), 8):
        out.write("    " + " ".join("0x%08x," % key for key, _ in encoded[k:k + 8]) + "\n")
    out.write("};\nstatic const std::uint32_t kFoldOps[] = {\n")
    for k in range(0, len(encoded), 8):
        out.write("    " + " ".join("0x%08x," % data for _, data in encoded[k:k + 8]) + "\n")
    out.write("};\nstatic const char kFoldPool[] =\n")
    for k in range(0, len(pool), 24):
        out.write('    "%s"\n' % c_bytes(pool[k:k + 24]))
    out.write(";\n")


main()
