"""The pictures of the remap benchmark, and what Pillow does with them.

  remap_peers.py make DIR          the palette and every picture, in DIR
  remap_peers.py pillow DIR        Pillow's quantize on them: timings on
                                   standard output ("name seconds"), its
                                   results in DIR/pillow_*.png
  remap_peers.py pillow-folder DIR the folder DIR/textures through Pillow
  remap_peers.py picture QUAKEPAL OUT.png
                                   the README's picture: a scene, then
                                   quakepal's result without dither and
                                   with Floyd-Steinberg, side by side

Every picture is made here from fixed seeds: a smooth gradient, a dark
noisy render, a photo-like scene, one made only of the palette's 224
ordinary colours, and 200 textures of 256x256.
"""
import os
import sys
import time

import numpy as np
from PIL import Image


def palette():
    """A game-like palette: 14 ramps of 16 from dark to light, then 32
    fullbrights, from dark to bright as the game's are."""
    hues = [(1.0, 1.0, 1.0), (0.9, 0.7, 0.5), (0.7, 0.7, 0.9), (0.5, 0.7, 0.3),
            (1.0, 0.4, 0.3), (0.9, 0.75, 0.2), (0.85, 0.5, 0.35), (0.7, 0.55, 0.5),
            (0.5, 0.55, 0.7), (0.75, 0.4, 0.7), (0.95, 0.6, 0.7), (0.45, 0.8, 0.75),
            (0.95, 0.9, 0.55), (0.35, 0.5, 1.0)]
    colours = []
    for hue in hues:
        for step in range(16):
            level = 6 + step * 15.5
            colours.append(tuple(int(min(255, level * h + 4)) for h in hue))
    fire = [(1.0, 0.55, 0.1), (1.0, 0.85, 0.3), (0.3, 0.4, 1.0), (1.0, 0.2, 0.15)]
    for i in range(32):
        hue = fire[i // 8]
        level = 40 + (i % 8) * 30
        colours.append(tuple(int(min(255, level * h)) for h in hue))
    return colours


def smooth_noise(rng, size, scale):
    coarse = rng.random((size // scale + 2, size // scale + 2))
    picture = Image.fromarray((coarse * 255).astype(np.uint8)).resize(
        (size + 2 * scale, size + 2 * scale), Image.BICUBIC)
    return np.asarray(picture, dtype=np.float64)[scale:scale + size, scale:scale + size] / 255


def photo(rng, size):
    """Sky, hills and blobs of colour, a little grain: like a photograph."""
    y, x = np.mgrid[0:size, 0:size] / size
    sky = np.stack([0.35 + 0.3 * y, 0.55 + 0.25 * y, 0.95 - 0.2 * y], -1)
    ground = np.stack([0.35 + 0.3 * smooth_noise(rng, size, 64),
                       0.45 + 0.25 * smooth_noise(rng, size, 32), 0.2 + 0 * x], -1)
    horizon = 0.55 + 0.1 * np.sin(x * 9) + 0.05 * smooth_noise(rng, size, 128)
    scene = np.where((y > horizon)[..., None], ground * (0.6 + 0.6 * (1 - y))[..., None], sky)
    for _ in range(12):
        cx, cy, r = rng.random(), rng.random(), 0.03 + 0.1 * rng.random()
        blob = np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (r * r))[..., None]
        scene = scene * (1 - blob) + blob * rng.random(3)
    scene += rng.normal(0, 0.02, scene.shape)
    return (np.clip(scene, 0, 1) * 255 + 0.5).astype(np.uint8)


def dark_render(rng, size):
    """A dim room: low light falling off from two lamps, noise of a render."""
    y, x = np.mgrid[0:size, 0:size] / size
    light = 0.02 + 0.12 * np.exp(-((x - 0.3) ** 2 + (y - 0.4) ** 2) / 0.05) \
        + 0.08 * np.exp(-((x - 0.75) ** 2 + (y - 0.6) ** 2) / 0.02)
    wall = np.stack([0.9 + 0.2 * smooth_noise(rng, size, 16), 0.75 + 0 * x,
                     0.55 + 0.1 * smooth_noise(rng, size, 8)], -1)
    scene = wall * light[..., None] + rng.normal(0, 0.012, wall.shape)
    return (np.clip(scene, 0, 1) * 255 + 0.5).astype(np.uint8)


def gradient(size):
    y, x = np.mgrid[0:size, 0:size] / (size - 1)
    scene = np.stack([x, 0.5 * (1 - x) + 0.5 * y, (1 - y) * (0.3 + 0.7 * x)], -1)
    return (scene * 255 + 0.5).astype(np.uint8)


def make(directory):
    colours = palette()
    with open(os.path.join(directory, "palette.lmp"), "wb") as out:
        out.write(bytes(c for colour in colours for c in colour))
    Image.fromarray(np.array(colours, dtype=np.uint8).reshape(1, 256, 3)).save(
        os.path.join(directory, "palette.png"))
    rng = np.random.default_rng(21)
    size = 1024
    Image.fromarray(gradient(size)).save(os.path.join(directory, "gradient.png"))
    Image.fromarray(dark_render(rng, size)).save(os.path.join(directory, "dark.png"))
    Image.fromarray(photo(rng, size)).save(os.path.join(directory, "photo.png"))
    ordinary = np.array(colours[:224], dtype=np.uint8)
    blocks = rng.integers(0, 224, (size // 4, size // 4))
    exact = ordinary[np.kron(blocks, np.ones((4, 4), dtype=np.int64))]
    Image.fromarray(exact).save(os.path.join(directory, "exact.png"))
    textures = os.path.join(directory, "textures")
    os.makedirs(textures, exist_ok=True)
    for n in range(200):
        base = rng.random(3) * 0.7 + 0.15
        shade = 0.5 + 0.5 * smooth_noise(rng, 256, 16)
        grain = rng.normal(0, 0.04, (256, 256, 3))
        texture = np.clip(base * shade[..., None] + grain, 0, 1)
        Image.fromarray((texture * 255 + 0.5).astype(np.uint8)).save(
            os.path.join(textures, f"tex{n:03}.png"))


def pillow_palette(directory):
    with open(os.path.join(directory, "palette.lmp"), "rb") as lump:
        colours = lump.read()
    holder = Image.new("P", (1, 1))
    holder.putpalette(colours)
    return holder


def pillow(directory):
    holder = pillow_palette(directory)
    for name in ["gradient", "dark", "photo", "exact"]:
        picture = Image.open(os.path.join(directory, name + ".png")).convert("RGB")
        picture.load()
        for method, dither in [("none", Image.Dither.NONE), ("fs", Image.Dither.FLOYDSTEINBERG)]:
            times = []
            for _ in range(5):
                start = time.perf_counter()
                result = picture.quantize(palette=holder, dither=dither)
                times.append(time.perf_counter() - start)
            print(f"{name}_{method} {sorted(times)[2]:.6f}")
            result.save(os.path.join(directory, f"pillow_{name}_{method}.png"))


def pillow_folder(directory):
    holder = pillow_palette(directory)
    textures = os.path.join(directory, "textures")
    out = os.path.join(directory, "pillow_textures")
    os.makedirs(out, exist_ok=True)
    start = time.perf_counter()
    for name in sorted(os.listdir(textures)):
        picture = Image.open(os.path.join(textures, name)).convert("RGB")
        picture.quantize(palette=holder, dither=Image.Dither.NONE).save(os.path.join(out, name))
    print(f"folder {time.perf_counter() - start:.6f}")


def picture(quakepal, out):
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "palette.lmp"), "wb") as lump:
            lump.write(bytes(c for colour in palette() for c in colour))
        scene = Image.fromarray(photo(np.random.default_rng(7), 512)).resize((192, 192), Image.BOX)
        scene.save(os.path.join(directory, "scene.png"))
        panels = [scene]
        for dither in ["none", "fs"]:
            result = os.path.join(directory, dither + ".png")
            subprocess.run([quakepal, "remap", "--palette", os.path.join(directory, "palette.lmp"),
                            "--dither=" + dither, os.path.join(directory, "scene.png"), "-o",
                            result], check=True)
            panels.append(Image.open(result).convert("RGB"))
        sheet = Image.new("RGB", (3 * 192 + 2 * 8, 192), (255, 255, 255))
        for n, panel in enumerate(panels):
            sheet.paste(panel, (n * 200, 0))
        sheet.resize((sheet.width * 2, sheet.height * 2), Image.NEAREST).save(out, optimize=True)


if __name__ == "__main__":
    if sys.argv[1] == "picture":
        picture(sys.argv[2], sys.argv[3])
    else:
        {"make": make, "pillow": pillow, "pillow-folder": pillow_folder}[sys.argv[1]](sys.argv[2])
