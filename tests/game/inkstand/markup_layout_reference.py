#!/usr/bin/python3
"""An independent layout of marked-up text: where lines break and how wide they are.

Reads a font project file (glyph advances and ink offsets by code), a wrap width, the
width of the in-line sprites and texts (JSON list of strings). The markup handled is the
part the game's book pages use: colour tags (no width), "[[" for a literal "[", a sprite
tag laying an item as wide as the sprite, and newlines. Wrapping follows the library's
rule: a printing item whose advance takes the caret past the wrap width ends the line; the
word it belongs to moves to the next line when the line holds a space, otherwise the item
moves alone. Prints, per text, one line per laid-out line: its first character index and
its width.
"""
import json
import sys


def items(text, sprites):
    """(kind, code) for every item: "glyph", "space", "newline" or "sprite"."""
    i = 0
    out = []
    while i < len(text):
        c = text[i]
        if c == "[":
            if i + 1 < len(text) and text[i + 1] == "[":
                out.append(("glyph", ord("[")))
                i += 2
                continue
            end = text.find("]", i)
            if end < 0:
                break
            name = text[i + 1:end].split(",")[0]
            if name in sprites:
                out.append(("sprite", 0))
            i = end + 1
            continue
        if c == "\n":
            out.append(("newline", 10))
        elif c == " ":
            out.append(("space", 32))
        elif ord(c) > 32:
            out.append(("glyph", ord(c)))
        i += 1
    return out


def layout(text, glyphs, max_width, sprite_width, sprites):
    lines = []  # [start, width]
    start, line_x, line_width = 0, 0.0, 0.0
    has_space, word_x, first_offset = False, None, None
    chars, word_char = 0, 0
    for kind, code in items(text, sprites):
        if kind == "newline":
            line_width = max(line_width, line_x)
            lines.append([start, line_width])
            start, line_x, line_width, has_space, word_x = chars, 0.0, 0.0, False, None
            continue
        if kind == "space":
            line_width = max(line_width, line_x)
            has_space, word_x, word_char = True, None, chars
            chars += 1
            line_x += glyphs[32]["shift"]
            continue
        if kind == "sprite":
            offset, advance = 0, sprite_width
        else:
            g = glyphs[code]
            offset, advance = g["offset"], g["shift"]
        if first_offset is None:
            first_offset = offset
        if word_x is None:
            word_x = line_x + offset - first_offset
        chars += 1
        if max_width >= 0 and line_x + advance > max_width:
            lines.append([start, line_width])
            if has_space:
                start = word_char + 1
                line_x -= word_x
            else:
                start = word_char + 1
                line_x = -(line_x + offset)
            line_width, has_space, word_x = 0.0, False, None
        line_x += advance
    lines.append([start, max(line_width, line_x)])
    return lines


def main():
    font_path, max_width, sprite_width, texts_path = sys.argv[1:5]
    project = json.load(open(font_path))
    glyphs = {int(k): v for k, v in project["glyphs"].items()}
    texts = json.load(open(texts_path, encoding="utf-8"))
    for text in texts:
        for start, width in layout(text, glyphs, float(max_width), float(sprite_width),
                                   {"s_Book_icons"}):
            print(start, repr(float(width)))
        print("end")


if __name__ == "__main__":
    main()
