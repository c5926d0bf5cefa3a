#!/usr/bin/python3
"""An independent line breaker for plain text in a baked font, to check the rich-text
model generator against.

    layout_reference.py FONT_PROJECT_FILE TEXT_FILE WRAP_WIDTH

Reads the glyph advances ("shift") and left offsets ("offset") from the font's project
file and prints one line per laid-out line: the characters it holds, spaces kept. A line
ends at a newline, or when a visible character would reach past the wrap width: then the
word it belongs to moves to the next line when the line holds a space, otherwise the
character alone moves. Spaces never start a new line.
"""
import json
import sys

EPSILON = 0.00001


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        glyphs = {int(code): g for code, g in json.load(f)["glyphs"].items()}
    with open(sys.argv[2], encoding="utf-8") as f:
        text = f.read()
    width = float(sys.argv[3])

    def glyph(code):
        return glyphs.get(code, glyphs.get(63))

    lines = []
    line = ""            # the characters of the open line
    caret = 0.0          # where the next item goes
    has_space = False
    word_start = 0       # index in `line` where the current word begins
    word_x = None        # where the current word's first glyph began, less the first offset
    first_offset = None  # left offset of the text's first glyph

    for ch in text:
        code = ord(ch)
        if ch == "\n":
            lines.append(line)
            line, caret, has_space, word_x = "", 0.0, False, None
            continue
        if ch == " ":
            line += ch
            caret += glyphs[32]["shift"]
            has_space = True
            word_start = len(line)
            word_x = None
            continue
        g = glyph(code)
        if g is None:
            continue
        offset, advance = g["offset"], g["shift"]
        if first_offset is None:
            first_offset = offset
        if word_x is None:
            word_x = caret + offset - first_offset
        if caret + advance - width > EPSILON and width >= 0:
            if has_space:
                lines.append(line[:word_start])
                line = line[word_start:]
                caret -= word_x
            else:
                lines.append(line)
                line = ""
                caret -= caret + offset
            has_space = False
            word_x = None
        line += ch
        caret += advance
    lines.append(line)
    for l in lines:
        print(l)


if __name__ == "__main__":
    main()
