#!/usr/bin/python3
"""Makes QuorvelMarkdownGhost.ttf, the face the scribble editor uses to hide markdown marks.

The font maps only `*`, `=` and the backtick, each to an empty glyph with zero advance, so text
set in it collapses those marks while every other character falls back to the next font.
The output is byte-for-byte the same on every run (fixed timestamps, no build data), so the
committed file can be checked against a fresh build:

    /usr/bin/python3 tools/ghost-font/make_ghost_font.py            # writes the committed file
    /usr/bin/python3 tools/ghost-font/make_ghost_font.py --check    # fails when it differs

Needs Debian's python3-fonttools.
"""

import argparse
import io
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

FAMILY = "QuorvelMarkdownGhost"
UNITS_PER_EM = 1000
ASCENT = 800
DESCENT = 200
# Seconds since 1904-01-01, the epoch of the head table: 2024-01-01T00:00:00Z.
FIXED_TIMESTAMP = 3786825600
GHOST_CHARACTERS = {"*": "asterisk", "=": "equal", "`": "grave"}
DEFAULT_OUTPUT = Path(__file__).resolve().parents[2] / "web" / "static" / "fonts" / f"{FAMILY}.ttf"


def build() -> bytes:
    glyph_order = [".notdef", *GHOST_CHARACTERS.values()]
    empty = TTGlyphPen(None).glyph()

    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(glyph_order)
    builder.setupCharacterMap({ord(char): name for char, name in GHOST_CHARACTERS.items()})
    builder.setupGlyf({name: empty for name in glyph_order})
    # .notdef keeps an ordinary advance: it is never shown (unmapped characters fall back to the
    # next font) but a font whose glyphs all have zero width has no average width.
    metrics = {name: (0, 0) for name in GHOST_CHARACTERS.values()}
    metrics[".notdef"] = (UNITS_PER_EM // 2, 0)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    builder.setupHead(unitsPerEm=UNITS_PER_EM, created=FIXED_TIMESTAMP, modified=FIXED_TIMESTAMP)
    builder.setupNameTable(
        {
            "familyName": FAMILY,
            "styleName": "Regular",
            "uniqueFontIdentifier": f"{FAMILY}-Regular-1.000",
            "fullName": FAMILY,
            "psName": f"{FAMILY}-Regular",
            "version": "Version 1.000",
        }
    )
    builder.setupOS2(
        sTypoAscender=ASCENT,
        sTypoDescender=-DESCENT,
        sTypoLineGap=0,
        usWinAscent=ASCENT,
        usWinDescent=DESCENT,
        achVendID="QRVL",
    )
    builder.setupPost()

    out = io.BytesIO()
    builder.save(out)
    return out.getvalue()


def check_font(data: bytes) -> list[str]:
    """The faults of a built font: a ghost mark with an advance, or a character it should not map."""
    font = TTFont(io.BytesIO(data))
    cmap = font.getBestCmap()
    faults = []
    if set(cmap) != {ord(char) for char in GHOST_CHARACTERS}:
        faults.append(f"maps {sorted(chr(code) for code in cmap)} instead of the three marks")
    for char in GHOST_CHARACTERS:
        name = cmap.get(ord(char))
        if name is not None and font["hmtx"][name][0] != 0:
            faults.append(f"{char!r} advances by {font['hmtx'][name][0]}")
    return faults


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", type=Path, default=DEFAULT_OUTPUT)
    parser.add_argument("--check", action="store_true", help="compare with the file instead of writing it")
    args = parser.parse_args()

    data = build()
    faults = check_font(data)
    if faults:
        print("ghost font: " + "; ".join(faults), file=sys.stderr)
        return 1
    if args.check:
        if not args.output.exists() or args.output.read_bytes() != data:
            print(f"ghost font: {args.output} differs from a fresh build; run {sys.argv[0]}", file=sys.stderr)
            return 1
        return 0
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
