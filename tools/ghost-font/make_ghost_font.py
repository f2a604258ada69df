#!/usr/bin/python3
"""Makes QuorvelMarkdownGhost.ttf, the face the scribble editor sets its text in first.

The font maps only `*`, `=` and the backtick, each to that character's glyph from the pad's own
face (DM Sans, regular, as the page bundles it) with an advance of zero, so text set in it gives
those marks no width while every other character falls back to the next font. The marks of inline
emphasis sit in the rendered layer's hidden spans and so take no room there either; a `*` or `=`
that is ordinary text ("2 * 3 = 6") is still drawn, its outline centred on the place where it
stands, over the edges of its neighbours' room (a space on each side leaves it clear of them).
The output is byte-for-byte the same on every run (fixed timestamps, no build data), so the
committed file can be checked against a fresh build:

    /usr/bin/python3 tools/ghost-font/make_ghost_font.py            # writes the committed file
    /usr/bin/python3 tools/ghost-font/make_ghost_font.py --check    # fails when it differs

Needs Debian's python3-fonttools and the page's npm packages (`npm ci` in web/). The glyphs are
DM Sans's, under the SIL Open Font License 1.1, which the font carries on in its name table.
"""

import argparse
import io
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

FAMILY = "QuorvelMarkdownGhost"
UNITS_PER_EM = 1000
ASCENT = 800
DESCENT = 200
# Seconds since 1904-01-01, the epoch of the head table: 2024-01-01T00:00:00Z.
FIXED_TIMESTAMP = 3786825600
GHOST_CHARACTERS = {"*": "asterisk", "=": "equal", "`": "grave"}
WEB = Path(__file__).resolve().parents[2] / "web"
DEFAULT_OUTPUT = WEB / "static" / "fonts" / f"{FAMILY}.ttf"
SOURCE_FACE = WEB / "node_modules" / "@fontsource" / "dm-sans" / "files" / "dm-sans-latin-400-normal.woff"
LICENSE = "This Font Software is licensed under the SIL Open Font License, Version 1.1."
LICENSE_URL = "https://openfontlicense.org"


def ghost_glyphs(source: TTFont) -> dict:
    """Each mark's outline from `source`, scaled to our em and centred on the pen's place."""
    scale = UNITS_PER_EM / source["head"].unitsPerEm
    glyph_set = source.getGlyphSet()
    cmap = source.getBestCmap()
    glyphs = {}
    for char, name in GHOST_CHARACTERS.items():
        # The grave accent is built of components in some faces; the copy holds plain outlines.
        recorded = DecomposingRecordingPen(glyph_set)
        glyph_set[cmap[ord(char)]].draw(recorded)
        bounds = ControlBoundsPen(None)
        recorded.replay(bounds)
        x_min, _, x_max, _ = bounds.bounds
        pen = TTGlyphPen(None)
        recorded.replay(TransformPen(pen, (scale, 0, 0, scale, -scale * (x_min + x_max) / 2, 0)))
        glyphs[name] = pen.glyph()
    return glyphs


def build(source_face: Path = SOURCE_FACE) -> bytes:
    source = TTFont(source_face)
    glyph_order = [".notdef", *GHOST_CHARACTERS.values()]

    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(glyph_order)
    builder.setupCharacterMap({ord(char): name for char, name in GHOST_CHARACTERS.items()})
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph(), **ghost_glyphs(source)})
    # .notdef keeps an ordinary advance: it is never shown (unmapped characters fall back to the
    # next font) but a font whose glyphs all have zero width has no average width.
    glyf = builder.font["glyf"]
    metrics = {}
    for name in GHOST_CHARACTERS.values():
        glyf[name].recalcBounds(glyf)
        metrics[name] = (0, glyf[name].xMin)
    metrics[".notdef"] = (UNITS_PER_EM // 2, 0)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    builder.setupHead(unitsPerEm=UNITS_PER_EM, created=FIXED_TIMESTAMP, modified=FIXED_TIMESTAMP)
    builder.setupNameTable(
        {
            "copyright": source["name"].getDebugName(0),
            "familyName": FAMILY,
            "styleName": "Regular",
            "uniqueFontIdentifier": f"{FAMILY}-Regular-2.000",
            "fullName": FAMILY,
            "psName": f"{FAMILY}-Regular",
            "version": "Version 2.000",
            "licenseDescription": LICENSE,
            "licenseInfoURL": LICENSE_URL,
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
    """The faults of a built font: a mark with an advance or without an outline, or a character it
    should not map."""
    font = TTFont(io.BytesIO(data))
    cmap = font.getBestCmap()
    faults = []
    if set(cmap) != {ord(char) for char in GHOST_CHARACTERS}:
        faults.append(f"maps {sorted(chr(code) for code in cmap)} instead of the three marks")
    for char in GHOST_CHARACTERS:
        name = cmap.get(ord(char))
        if name is None:
            continue
        if font["hmtx"][name][0] != 0:
            faults.append(f"{char!r} advances by {font['hmtx'][name][0]}")
        if font["glyf"][name].numberOfContours <= 0:
            faults.append(f"{char!r} has no outline")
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
