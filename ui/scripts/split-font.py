#!/usr/bin/python3
"""Cuts a large multi-script font into pieces by script, each with the CSS unicode-range it covers,
so that a page fetches only the pieces whose characters it draws.

Usage: ui/scripts/split-font.py FONT OUT_DIR   (needs Debian's python3-fonttools)

Writes OUT_DIR/<stem>.<NN>-<name>.ttf per piece and merges the pieces' ranges into
OUT_DIR/unicode-ranges.json (file name → unicode-range). Scripts that share marks or punctuation
stay in one piece (a combining mark must come from the font of its base to be placed), characters
that several scripts use go with the piece of those scripts, and Han is cut into runs of code
points, which need no shaping across each other.
"""
import json
import os
import sys

from fontTools import subset
from fontTools import unicodedata as ucd
from fontTools.ttLib import TTFont

# Pieces by script, in the order they are written; scripts not named go to "other" pieces.
GROUPS = [
    ("latin", {"Latn", "Grek", "Cyrl", "Zyyy", "Zinh", "Copt", "Glag", "Ogam", "Runr", "Goth", "Brai"}),
    ("indic", {"Deva", "Beng", "Guru", "Gujr", "Orya", "Taml", "Telu", "Knda", "Mlym", "Sinh", "Gran", "Tirh",
               "Takr", "Sind", "Mahj", "Dogr", "Nand", "Gonm", "Gong", "Sylo", "Khoj", "Kthi", "Modi", "Shrd",
               "Sidd", "Brah", "Khar", "Wcho", "Olck", "Sora", "Saur", "Lepc", "Limb", "Takr", "Bhks", "Kawi"}),
    ("southeast-asian", {"Thai", "Laoo", "Tibt", "Mymr", "Khmr", "Bali", "Java", "Sund", "Batk", "Bugi", "Cham",
                         "Kali", "Lana", "Tavt", "Talu", "Tale", "Rjng", "Tglg", "Hano", "Buhd", "Tagb", "Mtei",
                         "Ahom", "Phag", "Marc", "Cakm", "Newa", "Soyo", "Zanb", "Hmng", "Hmnp", "Mroo", "Pauc",
                         "Kits", "Lisu", "Diak", "Dak"}),
    ("middle-eastern", {"Arab", "Syrc", "Thaa", "Nkoo", "Samr", "Mand", "Hebr", "Armn", "Geor", "Adlm", "Rohg",
                        "Yezi", "Mani", "Sogd", "Sogo", "Chrs", "Ougr", "Hung", "Elym", "Nbat", "Palm", "Phli",
                        "Phlp", "Prti", "Avst", "Armi", "Phnx", "Sarb", "Narb", "Mong"}),
    ("cjk", {"Hira", "Kana", "Bopo", "Hang", "Yiii", "Nshu", "Tang", "Kits"}),
]
HAN_RUN = 2400  # code points of Han per piece
OTHER_RUN = 1600  # code points per piece of the scripts not grouped
# Symbol blocks that no first frame of Latin text needs, given their own piece.
SYMBOL_BLOCK_WORDS = ("Arrows", "Mathematical", "Technical", "Box Drawing", "Block Elements", "Geometric",
                      "Dingbats", "Braille", "Symbols", "Musical", "Domino", "Mahjong", "Playing Cards",
                      "Chess", "Control Pictures", "Optical Character", "Enclosed Alphanumeric Supplement",
                      "Tai Xuan Jing", "Counting Rod", "Pictographs", "Emoticons", "Alchemical",
                      "Ornamental", "Transport", "Znamenny", "Shorthand Format", "Ideographic Symbols")
# Symbol blocks that ordinary Latin text uses (€, £, ™, №): they stay in the Latin piece, so such a
# character does not fetch the whole symbols piece.
LATIN_SYMBOL_BLOCKS = ("Currency Symbols", "Letterlike Symbols")
CJK_BLOCK_WORDS = ("CJK", "Kangxi", "Ideographic Description", "Halfwidth and Fullwidth", "Enclosed Ideographic",
                   "Hangul", "Kanbun", "Vertical Forms", "Small Form Variants")


def piece_of(cp):
    block = ucd.block(chr(cp))
    scripts = ucd.script_extension(chr(cp)) - {"Zyyy", "Zinh"} or ucd.script_extension(chr(cp))
    if "Hani" in scripts and len(scripts) == 1:
        return "han"
    if any(word in block for word in CJK_BLOCK_WORDS) or scripts & GROUPS[4][1] or "Hani" in scripts:
        return "cjk"
    if (scripts <= {"Zyyy", "Zinh"} and block not in LATIN_SYMBOL_BLOCKS
            and any(word in block for word in SYMBOL_BLOCK_WORDS)):
        return "symbols"
    for name, members in GROUPS:
        if scripts & members:
            return name
    return "other"


def css_ranges(cps):
    cps = sorted(cps)
    runs, start, last = [], cps[0], cps[0]
    for cp in cps[1:]:
        if cp != last + 1:
            runs.append((start, last))
            start = cp
        last = cp
    runs.append((start, last))
    return ", ".join(f"U+{a:X}" if a == b else f"U+{a:X}-{b:X}" for a, b in runs)


def main(font_path, out_dir):
    font = TTFont(font_path)
    cmap = font.getBestCmap()
    buckets = {}
    for cp in cmap:
        buckets.setdefault(piece_of(cp), []).append(cp)
    pieces = []
    for name in ["latin", "symbols"] + [g[0] for g in GROUPS[1:]]:
        if name in buckets:
            pieces.append((name, sorted(buckets[name])))
    for name, run in (("han", HAN_RUN), ("other", OTHER_RUN)):
        cps = sorted(buckets.get(name, []))
        for index in range(0, len(cps), run):
            pieces.append((f"{name}{index // run + 1}", cps[index:index + run]))

    stem = os.path.splitext(os.path.basename(font_path))[0]
    ranges_path = os.path.join(out_dir, "unicode-ranges.json")
    ranges = {}
    if os.path.exists(ranges_path):
        with open(ranges_path) as f:
            ranges = {k: v for k, v in json.load(f).items() if not k.startswith(stem + ".")}
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = False
    options.drop_tables = []
    options.passthrough_tables = False
    for number, (name, cps) in enumerate(pieces, start=1):
        file_name = f"{stem}.{number:02d}-{name}.ttf"
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=cps)
        piece = TTFont(font_path)
        subsetter.subset(piece)
        piece.save(os.path.join(out_dir, file_name))
        ranges[file_name] = css_ranges(cps)
        size = os.path.getsize(os.path.join(out_dir, file_name))
        print(f"{file_name}: {len(cps)} code points, {piece['maxp'].numGlyphs} glyphs, {size} bytes")
    with open(ranges_path, "w") as f:
        json.dump(dict(sorted(ranges.items())), f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
