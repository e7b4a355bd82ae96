#!/usr/bin/python3
"""Builds the toolkit's supplementary icon font from its outline file.

The font holds only the glyphs drawn in the outline file and has the metrics
of the installed icon font (a square em, the glyph box from the baseline up to
the ascent), so a glyph taken from it lines up with the others of a row.

Usage: make_icon_supplement.py OUTLINES FAMILY OUT.ttf
"""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_EM = 512
GRID = 24


class OutlineError(Exception):
    pass


def read_outlines(path):
    """Returns {code point: (glyph name, [contour, ...])} in file order."""
    glyphs = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            where = f"{path}:{number}"
            if len(fields) < 5:
                raise OutlineError(f"{where}: a contour needs a code point, a name and at least three corners")
            code, name, corners = fields[0], fields[1], fields[2:]
            if not code.upper().startswith("U+"):
                raise OutlineError(f"{where}: code point {code!r} is not written U+XXXX")
            try:
                point = int(code[2:], 16)
            except ValueError:
                raise OutlineError(f"{where}: code point {code!r} is not hexadecimal") from None
            if not name.isidentifier():
                raise OutlineError(f"{where}: glyph name {name!r} is not a plain name")
            contour = []
            for corner in corners:
                try:
                    x, y = (float(v) for v in corner.split(","))
                except ValueError:
                    raise OutlineError(f"{where}: corner {corner!r} is not x,y") from None
                if not (0 <= x <= GRID and 0 <= y <= GRID):
                    raise OutlineError(f"{where}: corner {corner!r} lies outside the {GRID} x {GRID} grid")
                contour.append((x, y))
            known = glyphs.setdefault(point, (name, []))
            if known[0] != name:
                raise OutlineError(f"{where}: U+{point:04X} is named {known[0]!r} above")
            known[1].append(contour)
    if not glyphs:
        raise OutlineError(f"{path}: no glyph drawn")
    return glyphs


def signed_area(contour):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(contour, contour[1:] + contour[:1])) / 2


def draw(contours):
    """The glyph of the contours, each wound clockwise so that it is filled."""
    pen = TTGlyphPen(None)
    scale = UNITS_PER_EM / GRID
    for contour in contours:
        if signed_area(contour) > 0:
            contour = contour[::-1]
        pen.moveTo(tuple(round(v * scale) for v in contour[0]))
        for corner in contour[1:]:
            pen.lineTo(tuple(round(v * scale) for v in corner))
        pen.closePath()
    return pen.glyph()


def notdef():
    pen = TTGlyphPen(None)
    return pen.glyph()


def build(glyphs, family):
    names = [".notdef"] + [name for name, _ in glyphs.values()]
    if len(set(names)) != len(names):
        raise OutlineError("two code points share a glyph name")
    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({point: name for point, (name, _) in glyphs.items()})
    outlines = {".notdef": notdef()}
    outlines.update({name: draw(contours) for name, contours in glyphs.values()})
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics({name: (UNITS_PER_EM, 0) for name in names})
    fb.setupHorizontalHeader(ascent=UNITS_PER_EM, descent=0)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=UNITS_PER_EM, sTypoDescender=0, sTypoLineGap=0,
                usWinAscent=UNITS_PER_EM, usWinDescent=0)
    fb.setupPost()
    return fb.font


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    outlines, family, out = argv[1:]
    try:
        font = build(read_outlines(outlines), family)
    except (OSError, OutlineError) as e:
        print(f"make_icon_supplement: {e}", file=sys.stderr)
        return 1
    # Written beside the target and renamed over it, so the folder's time
    # changes and fontconfig rescans it rather than trusting its cache.
    font.save(out + ".tmp")
    os.replace(out + ".tmp", out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
