"""Pictures for the remap tests, made with Pillow (and ImageMagick for
16-bit PNG), and what a result holds, read back with Pillow.

  remap_pictures.py make DIR      the palette and the pictures, in DIR
  remap_pictures.py check SOURCE RESULT PALETTE [WIDTH [FULLBRIGHTS]]
      one line: pixels, changed, stray_fullbrights, fullbrights,
      opaque_255, transparent_not_255, kept_index (pixels exactly a
      palette colour that kept its index)

A RESULT ending in .lmp is a Quake picture, .raw raw indices (WIDTH
needed); anything else is opened with Pillow, which must find a palette.
"""
import random
import struct
import subprocess
import sys

from PIL import Image

def palette():
    """256 distinct colours: 14 ramps, then 32 bright fullbrights."""
    colours = []
    hues = [(1, 1, 1), (4, 3, 2), (3, 3, 4), (2, 3, 1), (4, 1, 1), (4, 3, 0), (4, 2, 1),
            (3, 2, 2), (2, 2, 3), (3, 1, 3), (4, 2, 3), (2, 3, 3), (4, 4, 2), (1, 2, 4)]
    for ramp, hue in enumerate(hues):
        for step in range(16):
            level = 8 + step * 15
            colours.append(tuple(min(255, level * h // 4 + ramp) for h in hue))
    for i in range(32):
        colours.append((255 - (i % 8) * 6, 160 + i * 3, 40 + (i // 8) * 50))
    # Distinct, so that every index can come back as itself.
    seen = set()
    for i, colour in enumerate(colours):
        while colour in seen:
            colour = (colour[0], colour[1], (colour[2] + 1) % 256)
        seen.add(colour)
        colours[i] = colour
    return colours


def save_all(picture, stem, directory):
    picture.save(f"{directory}/{stem}.png")
    picture.save(f"{directory}/{stem}.tga")
    picture.save(f"{directory}/{stem}.bmp")
    picture.save(f"{directory}/{stem}_24.pcx")
    picture.convert("RGBA").save(f"{directory}/{stem}_rgba.png")


def make(directory):
    colours = palette()
    with open(f"{directory}/palette.lmp", "wb") as out:
        out.write(bytes(c for colour in colours for c in colour))
    rng = random.Random(4)
    width, height = 67, 45
    # Every colour but 255 (transparency), each fullbright among them.
    exact = Image.new("RGB", (width, height))
    exact.putdata([colours[rng.randrange(255)] for _ in range(width * height)])
    save_all(exact, "exact", directory)
    indexed = Image.new("P", (width, height))
    indexed.putpalette([c for colour in colours for c in colour])
    indexed.putdata([rng.randrange(255) for _ in range(width * height)])
    indexed.save(f"{directory}/indexed.png")
    indexed.save(f"{directory}/indexed.pcx")
    subprocess.run(["convert", f"{directory}/exact.png", "-depth", "16",
                    f"PNG48:{directory}/exact_16.png"], check=True)
    # A dark, noisy render: no colour exactly in the palette, many near the
    # fullbrights' warm yellows in its few bright spots.
    dark = Image.new("RGB", (96, 64))
    pixels = []
    for y in range(64):
        for x in range(96):
            bright = (x - 70) ** 2 + (y - 20) ** 2 < 80
            base = (250, 200, 90) if bright else (20 + x // 8, 18 + y // 8, 12)
            pixels.append(tuple(max(0, min(255, c + rng.randrange(-9, 10))) for c in base))
    # Five pixels exactly fullbright colours: the only ones that may stay so.
    pixels[:5] = colours[230:235]
    dark.putdata(pixels)
    dark.save(f"{directory}/dark.png")
    # Alpha: a transparent frame, half-transparent pixels either side of the
    # threshold, opaque colours of the palette's colour 255 itself.
    alpha = Image.new("RGBA", (40, 30))
    data = []
    for y in range(30):
        for x in range(40):
            if x < 3 or y < 3:
                data.append((200, 10, 10, 0))
            elif x < 10:
                data.append((*colours[rng.randrange(224)], 127))
            elif x < 20:
                data.append((*colours[rng.randrange(224)], 128))
            else:
                data.append((*colours[255], 255))
    alpha.putdata(data)
    alpha.save(f"{directory}/alpha.png")
    gradient = Image.new("RGB", (128, 64))
    gradient.putdata([(x * 2, y * 4, 255 - x * 2) for y in range(64) for x in range(128)])
    gradient.save(f"{directory}/gradient.jpg", quality=90)
    with open(f"{directory}/bad.png", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + b"not really" * 10)


def indices_of(result, width):
    if result.endswith(".lmp"):
        data = open(result, "rb").read()
        w, h = struct.unpack("<ii", data[:8])
        assert len(data) == 8 + w * h, "qpic of the wrong size"
        return w, h, list(data[8:])
    if result.endswith(".raw"):
        data = open(result, "rb").read()
        return width, len(data) // width, list(data)
    picture = Image.open(result)
    assert picture.mode == "P", picture.mode
    return picture.size[0], picture.size[1], list(picture.getdata())


def check(source, result, palette_file, width, fullbrights_count):
    first_fullbright = 256 - fullbrights_count
    raw = open(palette_file, "rb").read()
    colours = [tuple(raw[3 * i:3 * i + 3]) for i in range(256)]
    first = {}
    for i, colour in enumerate(colours[:255]):
        first.setdefault(colour, i)
    picture = Image.open(source).convert("RGBA")
    w, h, indices = indices_of(result, width or picture.size[0])
    assert (w, h) == picture.size, f"{(w, h)} != {picture.size}"
    changed = stray = fullbrights = opaque_255 = clear_not_255 = kept = 0
    for pixel, index in zip(picture.getdata(), indices):
        colour, alpha = pixel[:3], pixel[3]
        if alpha < 128:
            clear_not_255 += index != 255
            continue
        opaque_255 += index == 255
        changed += colours[index] != colour
        fullbrights += index >= first_fullbright
        stray += index >= first_fullbright and colours[index] != colour
        kept += first.get(colour) == index
    print(len(indices), changed, stray, fullbrights, opaque_255, clear_not_255, kept)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        numbers = [int(n) for n in sys.argv[5:]] + [0, 32][len(sys.argv) - 5:]
        check(sys.argv[2], sys.argv[3], sys.argv[4], numbers[0], numbers[1])
