#!/usr/bin/python3
"""Draws the animal cards' target pictures and "photographs" them over a desk.

    content/demo/make_cards.py            # remakes everything below
    content/demo/make_cards.py --check    # draws into a temp folder and says what differs

Writes
    AnimalCard/target/{tiger,panda,elephant}.png   the card pictures the tracker looks for
    frames/<card>_<n>.jpg                          640 x 480 camera frames: a card lying on a desk,
                                                   seen at an angle (perspective, blur, noise, light)
    frames/desk.jpg                                the desk without any card
    frames/tiger_move.avi                          a short clip (MPEG-4) of the tiger card moving
    frames/frames.json                             for every frame: the card in it and where its
                                                   corners went

Corners are the card picture's top-left, top-right, bottom-right and bottom-left corners in
frame pixels, measured from the top-left edge of the frame (pixel (i, j) covers the square
[i, i + 1] x [j, j + 1]).

Needs Debian's python3-numpy, python3-pil and python3-opencv. Everything is drawn from fixed
seeds, so a run makes the same pictures again; nothing in the build runs this script.
"""
import argparse
import json
import math
import os
import random
import shutil
import sys
import tempfile

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
CARD_W, CARD_H = 560, 800
SUPER = 2  # drawn at twice the size, then scaled down (smooth edges)
FRAME_W, FRAME_H = 640, 480

CARDS = {
    "tiger": {"title": "老虎", "latin": "TIGER", "seed": 11},
    "panda": {"title": "熊猫", "latin": "PANDA", "seed": 23},
    "elephant": {"title": "大象", "latin": "ELEPHANT", "seed": 37},
}


# ---------------------------------------------------------------- drawing helpers

def s(v):
    return int(round(v * SUPER))


def ellipse(d, cx, cy, rx, ry, fill, outline=None, width=0):
    d.ellipse([s(cx - rx), s(cy - ry), s(cx + rx), s(cy + ry)], fill=fill, outline=outline, width=s(width))


def poly(d, pts, fill, outline=None, width=0):
    d.polygon([(s(x), s(y)) for x, y in pts], fill=fill, outline=outline)
    if outline and width:
        d.line([(s(x), s(y)) for x, y in pts + [pts[0]]], fill=outline, width=s(width))


def line(d, pts, fill, width):
    d.line([(s(x), s(y)) for x, y in pts], fill=fill, width=s(width), joint="curve")


def leaf(d, rng, cx, cy, length, angle, fill, vein):
    """A pointed leaf with a vein: a lens shape rotated by angle."""
    pts = []
    for i in range(13):
        t = i / 12
        w = math.sin(t * math.pi) * length * 0.28
        pts.append((t * length, w))
    for i in range(11, 0, -1):
        t = i / 12
        w = math.sin(t * math.pi) * length * 0.28
        pts.append((t * length, -w))
    ca, sa = math.cos(angle), math.sin(angle)
    tr = [(cx + x * ca - y * sa, cy + x * sa + y * ca) for x, y in pts]
    poly(d, tr, fill)
    line(d, [(cx, cy), (cx + length * 0.9 * ca, cy + length * 0.9 * sa)], vein, 1.4)


def star(d, cx, cy, r, fill, points=5, angle=0.0):
    pts = []
    for i in range(points * 2):
        rr = r if i % 2 == 0 else r * 0.45
        a = angle + i * math.pi / points
        pts.append((cx + rr * math.sin(a), cy - rr * math.cos(a)))
    poly(d, pts, fill)


def jitter(rng, colour, amount=28):
    return tuple(max(0, min(255, c + rng.randint(-amount, amount))) for c in colour)


# ---------------------------------------------------------------- backgrounds

def jungle_background(d, rng):
    """Tiger: a jungle of leaves and ferns in many greens, with flowers."""
    d.rectangle([0, 0, s(CARD_W), s(CARD_H)], fill=(44, 96, 52))
    for _ in range(260):
        leaf(d, rng, rng.uniform(-40, CARD_W + 40), rng.uniform(-40, CARD_H + 40), rng.uniform(30, 110),
             rng.uniform(0, 2 * math.pi), jitter(rng, (70, 150, 60), 45), jitter(rng, (30, 70, 30), 20))
    for _ in range(40):
        cx, cy, r = rng.uniform(0, CARD_W), rng.uniform(0, CARD_H), rng.uniform(6, 16)
        colour = rng.choice([(236, 80, 90), (250, 200, 60), (240, 130, 200), (255, 255, 240)])
        for k in range(5):
            a = k * 2 * math.pi / 5 + rng.uniform(0, 1)
            ellipse(d, cx + r * 0.8 * math.cos(a), cy + r * 0.8 * math.sin(a), r * 0.55, r * 0.55, colour)
        ellipse(d, cx, cy, r * 0.4, r * 0.4, (250, 230, 90))


def bamboo_background(d, rng):
    """Panda: a bamboo grove, stalks with joints, leaves and pebbles."""
    d.rectangle([0, 0, s(CARD_W), s(CARD_H)], fill=(196, 226, 170))
    for _ in range(26):
        x = rng.uniform(-20, CARD_W + 20)
        w = rng.uniform(12, 30)
        tilt = rng.uniform(-0.12, 0.12)
        colour = jitter(rng, (96, 160, 70), 35)
        y = CARD_H + 20
        while y > -60:
            seg = rng.uniform(50, 120)
            x2 = x + tilt * seg
            poly(d, [(x - w / 2, y), (x + w / 2, y), (x2 + w / 2, y - seg), (x2 - w / 2, y - seg)], colour)
            line(d, [(x2 - w / 2 - 2, y - seg), (x2 + w / 2 + 2, y - seg)], (60, 110, 40), 4)
            if rng.random() < 0.6:
                for _ in range(rng.randint(1, 3)):
                    leaf(d, rng, x2, y - seg, rng.uniform(30, 70), rng.uniform(-math.pi, 0),
                         jitter(rng, (60, 140, 50), 35), (40, 90, 30))
            x, y = x2, y - seg
    for _ in range(120):
        ellipse(d, rng.uniform(0, CARD_W), rng.uniform(CARD_H * 0.55, CARD_H), rng.uniform(3, 10), rng.uniform(2, 7),
                jitter(rng, (150, 140, 120), 40))


def savanna_background(d, rng):
    """Elephant: a savanna under a patterned sky, with acacias, grass tufts and a sun."""
    d.rectangle([0, 0, s(CARD_W), s(CARD_H)], fill=(250, 196, 110))
    for i in range(14):
        y = i * 32
        d.rectangle([0, s(y), s(CARD_W), s(y + 16)], fill=jitter(rng, (248, 178, 96), 18))
    ellipse(d, 430, 120, 62, 62, (252, 236, 120), (230, 120, 40), 5)
    for k in range(16):
        a = k * math.pi / 8
        line(d, [(430 + 72 * math.cos(a), 120 + 72 * math.sin(a)), (430 + 96 * math.cos(a), 120 + 96 * math.sin(a))],
             (230, 120, 40), 5)
    for _ in range(30):
        star(d, rng.uniform(0, CARD_W), rng.uniform(0, 260), rng.uniform(5, 14), (255, 244, 200),
             rng.choice([4, 5, 6]), rng.uniform(0, 1))
    d.rectangle([0, s(300), s(CARD_W), s(CARD_H)], fill=(206, 170, 80))
    for _ in range(6):
        x, y = rng.uniform(0, CARD_W), rng.uniform(290, 360)
        line(d, [(x, y + 60), (x + rng.uniform(-10, 10), y)], (90, 60, 30), 7)
        ellipse(d, x, y - 8, rng.uniform(40, 70), rng.uniform(12, 20), jitter(rng, (80, 120, 50), 20))
    for _ in range(320):
        x, y, h = rng.uniform(0, CARD_W), rng.uniform(320, CARD_H), rng.uniform(8, 26)
        colour = jitter(rng, (150, 130, 50), 40)
        for k in range(3):
            line(d, [(x + k * 4, y), (x + k * 4 + rng.uniform(-8, 8), y - h)], colour, 2)
    for _ in range(80):
        ellipse(d, rng.uniform(0, CARD_W), rng.uniform(320, CARD_H), rng.uniform(2, 6), rng.uniform(2, 5),
                jitter(rng, (120, 90, 60), 40))


# ---------------------------------------------------------------- animals

def draw_tiger(d, rng):
    orange, dark, white = (238, 132, 36), (30, 22, 18), (250, 246, 236)
    ellipse(d, 280, 500, 170, 110, orange, dark, 4)                     # body
    for k in range(9):                                                   # body stripes
        x = 150 + k * 30
        poly(d, [(x, 400 + rng.uniform(0, 15)), (x + 14, 405), (x + 4 + rng.uniform(-6, 6), 470 + rng.uniform(0, 30))], dark)
        poly(d, [(x + 6, 600 - rng.uniform(0, 15)), (x + 18, 595), (x + 10, 540 - rng.uniform(0, 30))], dark)
    line(d, [(440, 520), (500, 470), (520, 400), (505, 370)], orange, 22)  # tail
    for k in range(4):
        line(d, [(470 + k * 10, 470 - k * 25), (490 + k * 10, 480 - k * 25)], dark, 6)
    for x in (170, 230, 330, 390):                                      # paws
        ellipse(d, x, 600, 34, 24, orange, dark, 3)
        for t in (-12, 0, 12):
            line(d, [(x + t, 588), (x + t, 606)], dark, 2)
    ellipse(d, 200, 215, 44, 44, orange, dark, 4)                       # ears
    ellipse(d, 360, 215, 44, 44, orange, dark, 4)
    ellipse(d, 200, 215, 24, 24, (250, 190, 170))
    ellipse(d, 360, 215, 24, 24, (250, 190, 170))
    ellipse(d, 280, 310, 130, 115, orange, dark, 4)                     # head
    ellipse(d, 280, 360, 74, 52, white)                                 # muzzle
    for side in (-1, 1):                                                # face stripes
        for k in range(3):
            y = 270 + k * 26
            poly(d, [(280 + side * 130, y), (280 + side * 80, y + 8), (280 + side * 128, y + 16)], dark)
        ellipse(d, 280 + side * 48, 292, 20, 16, white, dark, 2)         # eyes
        ellipse(d, 280 + side * 48, 294, 9, 12, (70, 140, 40))
        ellipse(d, 280 + side * 48, 294, 4, 8, dark)
        for k in range(3):                                              # whiskers
            line(d, [(280 + side * 40, 365 + k * 8), (280 + side * 120, 350 + k * 16)], dark, 2)
    for k in range(3):                                                  # forehead marks
        poly(d, [(250 + k * 30, 205), (262 + k * 30, 205), (256 + k * 30, 250)], dark)
    poly(d, [(262, 338), (298, 338), (280, 358)], (210, 90, 110), dark, 2)  # nose
    line(d, [(280, 358), (280, 376), (262, 388)], dark, 3)
    line(d, [(280, 376), (298, 388)], dark, 3)


def draw_panda(d, rng):
    black, white, pink = (24, 24, 28), (248, 248, 244), (236, 160, 170)
    ellipse(d, 280, 520, 160, 130, white, black, 4)                     # body
    ellipse(d, 150, 470, 58, 95, black)                                 # arms
    ellipse(d, 410, 470, 58, 95, black)
    ellipse(d, 190, 635, 70, 45, black)                                 # feet
    ellipse(d, 370, 635, 70, 45, black)
    for x in (190, 370):
        ellipse(d, x, 640, 26, 18, pink)
        for t in (-24, 0, 24):
            ellipse(d, x + t, 612, 9, 7, pink)
    line(d, [(140, 520), (420, 380)], (110, 170, 70), 16)               # bamboo stick held in the arms
    for t in (0.25, 0.5, 0.75):
        x, y = 140 + 280 * t, 520 - 140 * t
        line(d, [(x - 8, y - 14), (x + 8, y + 14)], (70, 120, 40), 4)
    leaf(d, rng, 420, 380, 60, -1.0, (80, 160, 60), (40, 90, 30))
    leaf(d, rng, 420, 380, 50, -0.2, (90, 170, 60), (40, 90, 30))
    ellipse(d, 178, 212, 48, 48, black)                                 # ears
    ellipse(d, 382, 212, 48, 48, black)
    ellipse(d, 280, 300, 140, 118, white, black, 4)                     # head
    for side in (-1, 1):
        ellipse(d, 280 + side * 55, 290, 36, 46, black)                 # eye patches
        ellipse(d, 280 + side * 52, 284, 14, 15, white)
        ellipse(d, 280 + side * 50, 286, 7, 8, black)
        ellipse(d, 280 + side * 47, 281, 2.5, 2.5, white)
        ellipse(d, 280 + side * 92, 338, 18, 11, pink)                  # cheeks
    ellipse(d, 280, 342, 22, 15, black)                                 # nose
    line(d, [(280, 356), (280, 372), (262, 382)], black, 3)
    line(d, [(280, 372), (298, 382)], black, 3)


def draw_elephant(d, rng):
    grey, dark, pink, ivory = (150, 160, 172), (50, 56, 66), (236, 176, 180), (252, 248, 230)
    ellipse(d, 300, 520, 190, 120, grey, dark, 4)                       # body
    for x in (170, 240, 350, 420):                                      # legs
        poly(d, [(x - 32, 560), (x + 32, 560), (x + 30, 680), (x - 30, 680)], grey, dark, 3)
        for t in (-16, 0, 16):
            ellipse(d, x + t, 676, 8, 6, ivory)
    line(d, [(488, 500), (520, 560)], dark, 6)                          # tail
    poly(d, [(516, 552), (530, 574), (510, 570)], dark)
    for k in range(7):                                                  # skin folds
        line(d, [(200 + k * 35, 450 + (k % 2) * 10), (214 + k * 35, 480)], dark, 2)
    poly(d, [(205, 260), (110, 230), (80, 330), (120, 430), (215, 400)], (170, 178, 190), dark, 4)   # ears
    poly(d, [(355, 260), (450, 230), (480, 330), (440, 430), (345, 400)], (170, 178, 190), dark, 4)
    poly(d, [(200, 280), (130, 260), (110, 330), (140, 400), (205, 380)], pink)
    poly(d, [(360, 280), (430, 260), (450, 330), (420, 400), (355, 380)], pink)
    ellipse(d, 280, 320, 100, 95, grey, dark, 4)                        # head
    trunk = [(280 + 14 * math.sin(t * 3.2), 360 + t * 220) for t in np.linspace(0, 1, 14)]
    trunk_r = [(x + 26 - 16 * i / 13, y) for i, (x, y) in enumerate(trunk)]
    trunk_l = [(x - 26 + 16 * i / 13, y) for i, (x, y) in enumerate(trunk)]
    poly(d, trunk_r + trunk_l[::-1], grey, dark, 3)
    for i in range(2, 13):
        x, y = trunk[i]
        line(d, [(x - 18 + 12 * i / 13, y), (x + 18 - 12 * i / 13, y)], dark, 2)
    for side in (-1, 1):
        poly(d, [(280 + side * 38, 380), (280 + side * 48, 380), (280 + side * 78, 460), (280 + side * 66, 462)], ivory, dark, 2)
        ellipse(d, 280 + side * 42, 300, 13, 15, ivory, dark, 2)         # eyes
        ellipse(d, 280 + side * 42, 303, 6, 8, dark)
    for k in range(3):                                                  # forehead
        line(d, [(250, 250 + k * 12), (310, 250 + k * 12)], dark, 2)
    ellipse(d, 340, 232, 28, 20, (120, 200, 255), dark, 2)              # a bird on its head
    poly(d, [(362, 226), (384, 232), (362, 238)], (250, 180, 40))
    ellipse(d, 330, 228, 4, 4, dark)


DRAWERS = {
    "tiger": (jungle_background, draw_tiger),
    "panda": (bamboo_background, draw_panda),
    "elephant": (savanna_background, draw_elephant),
}


def title_band(d, card, rng):
    band_top = 690
    d.rounded_rectangle([s(24), s(band_top), s(CARD_W - 24), s(CARD_H - 20)], radius=s(22), fill=(255, 250, 235),
                        outline=(60, 40, 30), width=s(4))
    font = ImageFont.truetype(FONT, s(56))
    small = ImageFont.truetype(FONT, s(28))
    d.text((s(56), s(band_top + 14)), card["title"], font=font, fill=(190, 40, 30))
    d.text((s(CARD_W - 56), s(band_top + 44)), card["latin"], font=small, fill=(40, 60, 120), anchor="ra")
    for k in range(5):                                                  # a row of paw prints
        x = 250 + k * 26 + rng.uniform(-3, 3)
        ellipse(d, x, band_top + 34, 7, 6, (200, 150, 60))
        for t in (-7, 0, 7):
            ellipse(d, x + t, band_top + 24, 2.6, 2.6, (200, 150, 60))


def draw_card(name):
    card = CARDS[name]
    rng = random.Random(card["seed"])
    img = Image.new("RGB", (s(CARD_W), s(CARD_H)))
    d = ImageDraw.Draw(img)
    background, animal = DRAWERS[name]
    background(d, rng)
    animal(d, rng)
    title_band(d, card, rng)
    d.rectangle([0, 0, s(CARD_W) - 1, s(CARD_H) - 1], outline=(250, 250, 250), width=s(10))  # the card's white edge
    img = img.resize((CARD_W, CARD_H), Image.LANCZOS)
    # Fewer colours keep the file small; the picture stays the same to the eye.
    return img.quantize(colors=192, method=Image.MEDIANCUT, dither=Image.NONE).convert("RGB")


# ---------------------------------------------------------------- the desk and the photographs

def desk_picture(rng):
    """A wooden desk top with a few things lying on it (a pencil, a paper, coins)."""
    w, h = FRAME_W * 2, FRAME_H * 2
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    nrng = np.random.default_rng(5)
    noise = cv2.GaussianBlur(nrng.normal(0, 1, (h, w)).astype(np.float32), (0, 0), 9)
    grain = np.sin((y + 40 * noise + 6 * np.sin(x / 90)) / 7.0) * 0.5 + 0.5
    fine = cv2.GaussianBlur(nrng.normal(0, 1, (h, w)).astype(np.float32), (0, 0), 1.2)
    base = np.stack([95 + 40 * grain + 6 * fine, 62 + 28 * grain + 5 * fine, 38 + 16 * grain + 4 * fine], axis=2)
    for k in range(1, 4):                                               # plank seams
        base[int(h * k / 4) - 2:int(h * k / 4) + 2, :, :] *= 0.55
    img = Image.fromarray(np.clip(base, 0, 255).astype(np.uint8))
    d = ImageDraw.Draw(img)
    d.polygon([(90, 700), (520, 590), (540, 640), (110, 760)], fill=(246, 244, 236))  # a sheet of paper
    for k in range(6):
        d.line([(120 + k * 4, 712 + k * 8), (500 + k * 4, 614 + k * 8)], fill=(170, 180, 220), width=2)
    d.line([(900, 120), (1180, 330)], fill=(240, 200, 40), width=18)     # a pencil
    d.polygon([(1180, 330), (1205, 352), (1172, 342)], fill=(60, 50, 40))
    for cx, cy in [(1050, 760), (1110, 790)]:                            # coins
        d.ellipse([cx - 30, cy - 30, cx + 30, cy + 30], fill=(200, 170, 90), outline=(150, 120, 60), width=3)
    return np.array(img.resize((w, h)))[:, :, ::-1]  # BGR for OpenCV


def edge_homography(src_corners, dst_corners):
    """The homography between edge-convention corner sets, in OpenCV's pixel-centre convention."""
    h = cv2.getPerspectiveTransform(np.float32(src_corners), np.float32(dst_corners))
    shift = np.array([[1, 0, 0.5], [0, 1, 0.5], [0, 0, 1]], np.float64)
    unshift = np.array([[1, 0, -0.5], [0, 1, -0.5], [0, 0, 1]], np.float64)
    return unshift @ h @ shift


def view_corners(rng, tilt_deg, size, cx, cy, spin_deg):
    """Card corners of a card of height `size` px seen tilted by tilt_deg about a random axis."""
    aspect = CARD_W / CARD_H
    pts = np.array([[-aspect, -1, 0], [aspect, -1, 0], [aspect, 1, 0], [-aspect, 1, 0]], np.float64) * 0.5
    axis = rng.uniform(0, 2 * math.pi)
    t = math.radians(tilt_deg)
    ax = np.array([math.cos(axis), math.sin(axis), 0.0])
    rot, _ = cv2.Rodrigues(ax * t)
    spin, _ = cv2.Rodrigues(np.array([0, 0, math.radians(spin_deg)]))
    p = (rot @ spin @ pts.T).T
    f = 560.0
    dist = f / size
    proj = np.array([[f * x / (dist + z), f * y / (dist + z)] for x, y, z in p])
    return proj + np.array([cx, cy])


def photograph(card_bgr, desk, rng, corners, blur, noise, light, jpeg_quality=88):
    """The card lying on the desk: warped into place, with a shadow, lighting, blur and noise."""
    fh, fw = FRAME_H, FRAME_W
    # The desk, cut out at a random place.
    dx, dy = rng.randint(0, desk.shape[1] - fw), rng.randint(0, desk.shape[0] - fh)
    frame = desk[dy:dy + fh, dx:dx + fw].astype(np.float32)
    if card_bgr is not None:
        ch, cw = card_bgr.shape[:2]
        src = [[0, 0], [cw, 0], [cw, ch], [0, ch]]
        # Drawn at 4x and scaled down, like an optical image (no jagged edges).
        k = 4
        h = edge_homography(src, (np.array(corners) * k).tolist())
        big = cv2.warpPerspective(card_bgr, h, (fw * k, fh * k), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT)
        mask = cv2.warpPerspective(np.full((ch, cw), 255, np.uint8), h, (fw * k, fh * k), flags=cv2.INTER_LINEAR)
        warped = cv2.resize(big, (fw, fh), interpolation=cv2.INTER_AREA).astype(np.float32)
        alpha = cv2.resize(mask, (fw, fh), interpolation=cv2.INTER_AREA).astype(np.float32) / 255
        shadow = cv2.GaussianBlur(np.roll(alpha, (6, 5), axis=(0, 1)), (0, 0), 5)[:, :, None]
        alpha = alpha[:, :, None]
        frame = frame * (1 - 0.45 * shadow)
        frame = frame * (1 - alpha) + warped * alpha
    # Lighting: a brightness gradient across the frame, a warm or cool cast.
    y, x = np.mgrid[0:fh, 0:fw].astype(np.float32)
    gx, gy = rng.uniform(-1, 1), rng.uniform(-1, 1)
    ramp = 1 + light * (gx * (x / fw - 0.5) + gy * (y / fh - 0.5))
    cast = np.array([rng.uniform(0.92, 1.05), 1.0, rng.uniform(0.92, 1.05)], np.float32)
    frame = frame * ramp[:, :, None] * cast * rng.uniform(0.8, 1.1)
    if blur > 0:
        frame = cv2.GaussianBlur(frame, (0, 0), blur)
    nrng = np.random.default_rng(rng.randint(0, 1 << 30))
    frame = frame + nrng.normal(0, noise, frame.shape)
    frame = np.clip(frame, 0, 255).astype(np.uint8)
    ok, data = cv2.imencode(".jpg", frame, [cv2.IMWRITE_JPEG_QUALITY, jpeg_quality])
    assert ok
    return data


# The frames of the demo and the tests: (card, tilt, card height in px, centre, spin, blur, noise, light)
VIEWS = [
    ("tiger", 30, 330, (320, 240), 8, 0.8, 3, 0.3),
    ("tiger", 45, 300, (300, 250), -20, 1.2, 4, 0.4),
    ("tiger", 15, 240, (360, 230), 95, 0.6, 2, 0.2),
    ("panda", 30, 330, (320, 240), -6, 0.8, 3, 0.3),
    ("panda", 45, 300, (340, 235), 25, 1.2, 4, 0.4),
    ("panda", 15, 240, (290, 250), -85, 0.6, 2, 0.2),
    ("elephant", 30, 330, (320, 240), 4, 0.8, 3, 0.3),
    ("elephant", 45, 300, (310, 245), -30, 1.2, 4, 0.4),
    ("elephant", 15, 240, (350, 230), 180, 0.6, 2, 0.2),
]


def make_clip(card_bgr, desk, path, frames=24):
    """The tiger card sliding and turning across the desk, as a small MPEG-4 clip (320 x 240)."""
    writer = cv2.VideoWriter(path, cv2.CAP_FFMPEG, cv2.VideoWriter_fourcc(*"XVID"), 15, (FRAME_W // 2, FRAME_H // 2))
    if not writer.isOpened():
        raise SystemExit("make_cards: cannot write " + path)
    corners_per_frame = []
    for i in range(frames):
        t = i / (frames - 1)
        corners = view_corners(random.Random(7), 20 + 15 * t, 300, 270 + 100 * t, 240 - 20 * math.sin(t * 3), -10 + 25 * t)
        data = photograph(card_bgr, desk, random.Random(5), corners, 0.8, 1.5, 0.2, 90)
        frame = cv2.imdecode(data, cv2.IMREAD_COLOR)
        writer.write(cv2.resize(frame, (FRAME_W // 2, FRAME_H // 2), interpolation=cv2.INTER_AREA))
        corners_per_frame.append((np.array(corners) / 2).round(3).tolist())
    writer.release()
    return corners_per_frame


def make_all(root):
    target_dir = os.path.join(root, "AnimalCard", "target")
    frame_dir = os.path.join(root, "frames")
    os.makedirs(target_dir, exist_ok=True)
    os.makedirs(frame_dir, exist_ok=True)
    cards = {}
    for name in CARDS:
        img = draw_card(name)
        img.save(os.path.join(target_dir, name + ".png"), optimize=True)
        cards[name] = np.array(img)[:, :, ::-1].copy()
    desk = desk_picture(random.Random(1))
    rng = random.Random(2024)
    index = {}
    counts = {}
    for card, tilt, size, (cx, cy), spin, blur, noise, light in VIEWS:
        counts[card] = counts.get(card, 0) + 1
        file = "{}_{}.jpg".format(card, counts[card])
        corners = view_corners(rng, tilt, size, cx, cy, spin)
        data = photograph(cards[card], desk, rng, corners, blur, noise, light)
        with open(os.path.join(frame_dir, file), "wb") as f:
            f.write(data.tobytes())
        index[file] = {"target": card, "corners": np.round(corners, 3).tolist(),
                       "tilt": tilt, "blur": blur, "noise": noise}
    data = photograph(None, desk, rng, None, 0.8, 3, 0.3)
    with open(os.path.join(frame_dir, "desk.jpg"), "wb") as f:
        f.write(data.tobytes())
    index["desk.jpg"] = {"target": None, "corners": None}
    clip = make_clip(cards["tiger"], desk, os.path.join(frame_dir, "tiger_move.avi"))
    index["tiger_move.avi"] = {"target": "tiger", "size": [FRAME_W // 2, FRAME_H // 2], "corners_per_frame": clip}
    with open(os.path.join(frame_dir, "frames.json"), "w") as f:
        json.dump(index, f, indent=1, ensure_ascii=False)
        f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="draw into a temp folder and compare")
    args = parser.parse_args()
    if not args.check:
        make_all(HERE)
        return 0
    tmp = tempfile.mkdtemp()
    try:
        make_all(tmp)
        differ = []
        for sub in ("AnimalCard/target", "frames"):
            for name in sorted(os.listdir(os.path.join(tmp, sub))):
                a, b = os.path.join(tmp, sub, name), os.path.join(HERE, sub, name)
                if not os.path.exists(b) or open(a, "rb").read() != open(b, "rb").read():
                    differ.append(os.path.join(sub, name))
        print("make_cards: " + ("differs: " + ", ".join(differ) if differ else "everything as committed"))
        return 1 if differ else 0
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    sys.exit(main())
