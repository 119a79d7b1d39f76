#!/usr/bin/env python3
"""Regenerates the application's icons from one source picture.

    python3 app/icons/make_icons.py            # draws source.png, then derives the rest
    python3 app/icons/make_icons.py --from X   # derives the icons from picture X instead

Writes, beside this script: source.png (1024 x 1024, when drawn), 32x32.png, 128x128.png,
128x128@2x.png, icon.icns, icon.ico (16, 32 and 128 as 32-bit bitmaps with masks, 256 as
PNG) and window_icon.inc (the 16 x 16 RGBA pixels of the default window icon, as C++
initialiser bytes).
"""
import argparse
import io
import pathlib
import struct

from PIL import Image, ImageDraw, ImageFilter

HERE = pathlib.Path(__file__).resolve().parent
SIZE = 1024


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def draw_source():
    """A rounded tile with a diagonal dusk-to-teal gradient and a light pad outline with a
    lens over its right half: a controller under inspection."""
    s = SIZE
    gradient = Image.new("RGBA", (s, s))
    top, bottom = (38, 42, 92, 255), (18, 150, 140, 255)
    px = gradient.load()
    for y in range(s):
        for x in range(s):
            px[x, y] = lerp(top, bottom, (x + y) / (2 * (s - 1)))
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).rounded_rectangle((40, 40, s - 40, s - 40), radius=220, fill=255)
    tile = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    tile.paste(gradient, (0, 0), mask)

    pad = Image.new("L", (s, s), 0)
    d = ImageDraw.Draw(pad)
    d.rounded_rectangle((190, 330, 834, 640), radius=150, fill=255)
    d.ellipse((170, 470, 430, 800), fill=255)
    d.ellipse((594, 470, 854, 800), fill=255)
    # Cut-outs: the left stick, the D-pad cross and the four face buttons.
    d.ellipse((290, 420, 410, 540), fill=0)
    d.rectangle((383, 560, 413, 650), fill=0)
    d.rectangle((353, 590, 443, 620), fill=0)
    for cx, cy in ((690, 420), (640, 470), (740, 470), (690, 520)):
        d.ellipse((cx - 28, cy - 28, cx + 28, cy + 28), fill=0)
    shadow = pad.filter(ImageFilter.GaussianBlur(18))
    tile.paste((10, 20, 40, 110), (0, 24), shadow)
    tile.paste((244, 248, 240, 255), (0, 0), pad)

    lens = Image.new("L", (s, s), 0)
    d = ImageDraw.Draw(lens)
    d.ellipse((560, 250, 900, 590), fill=255)
    d.ellipse((600, 290, 860, 550), fill=0)
    d.line((850, 540, 930, 620), fill=255, width=70)
    tile.paste((255, 196, 64, 255), (0, 0), lens)
    return tile


def png_bytes(img):
    out = io.BytesIO()
    img.save(out, format="PNG", optimize=True)
    return out.getvalue()


def bmp_icon_image(img):
    """An icon image as Windows stores it: BITMAPINFOHEADER (height doubled), BGRA rows
    bottom-up, then the 1-bit mask (set where transparent), rows padded to 4 bytes."""
    w, h = img.size
    rgba = img.tobytes()
    mask_row = ((w + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, w * h * 4 + mask_row * h,
                         0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    for y in reversed(range(h)):
        row_mask = bytearray(mask_row)
        for x in range(w):
            r, g, b, a = rgba[(y * w + x) * 4:(y * w + x) * 4 + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask += row_mask
    return header + bytes(pixels) + bytes(mask)


def ico(images):
    """images: list of (size, data, stored as PNG?)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def icns(entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--from", dest="source", type=pathlib.Path)
    args = parser.parse_args()
    if args.source:
        source = Image.open(args.source).convert("RGBA")
    else:
        source = draw_source()
        source.save(HERE / "source.png")

    def at(n):
        return source.resize((n, n), Image.LANCZOS)

    at(32).save(HERE / "32x32.png", optimize=True)
    at(128).save(HERE / "128x128.png", optimize=True)
    at(256).save(HERE / "128x128@2x.png", optimize=True)
    (HERE / "icon.ico").write_bytes(ico([
        (16, bmp_icon_image(at(16))),
        (32, bmp_icon_image(at(32))),
        (128, bmp_icon_image(at(128))),
        (256, png_bytes(at(256))),
    ]))
    (HERE / "icon.icns").write_bytes(icns([
        (b"icp4", png_bytes(at(16))), (b"icp5", png_bytes(at(32))),
        (b"ic07", png_bytes(at(128))), (b"ic08", png_bytes(at(256))),
        (b"ic09", png_bytes(at(512))),
    ]))
    small = at(16).tobytes()
    lines = ["// 16 x 16 RGBA pixels of the default window icon; written by make_icons.py."]
    for y in range(16):
        row = small[y * 64:(y + 1) * 64]
        lines.append(", ".join(f"0x{b:02x}" for b in row) + ",")
    (HERE / "window_icon.inc").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
