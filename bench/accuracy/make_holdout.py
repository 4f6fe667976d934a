#!/usr/bin/python3
"""Make an independent hold-out benchmark set of pictures with gray, red and pink squares.

  make_holdout.py [OUT_DIR] [--out DIR] [--seed N] [--per-kind N] [--kinds a,b,c] [--jobs N]

Writes OUT_DIR/truth.json, OUT_DIR/images/<kind>/<kind>_s<seed>_<nnn>.jpg and copies score.py and
benchlib.py from the realistic set (../shared/realistic from the repository root, or --score-from DIR) next to them, so
that `accuracy_bench OUT_DIR` and `score.py OUT_DIR ...` read the set like the realistic one.

Every picture: light paper, 2-118 squares of side 8-48 px (kind `small`: 6-12 px), filled or
outlined 2-3 px thick (most outlines hold a light tint, a dot or text-like marks), near-square,
turned by up to 3 degrees, at least 8 px from each other and from anything else, among
distractors that must not be counted: long bars in target and other colours, thin and dashed
lines, text-like marks, specks, shapes of other colours, bands and panels of a near-target tint,
table and grid lines, photo areas. Half of the pictures use the default target colours, the rest
move each colour by 6-20 (colour distance). The design is drawn at 4x, scaled down (anti-aliased),
then degraded according to its kind, then saved as JPEG. A square's `box` is the inclusive
bounding box of the pixels it covers by at least one half in the final picture; `fbox` the box of
every pixel it touches.

Kinds (the first five imitate the realistic set, the others are further sources):
  screenshot_jpeg  window capture, white, pixel-aligned text, JPEG 70-90
  scan             tinted grainy/mottled paper, blur 0.75-0.95, colour shift, brightness, JPEG 75
  photo            lighting gradient, blur, noise, downscaled 50-70 %, JPEG 65-80
  print_dark       printed darker and less saturated (gamma, saturation), slight blur, JPEG 80-88
  busy             many look-alikes: bands, bars, photo areas, light gray grid, near-target tints
  phone            phone snapshot: vignette, white-balance cast, sensor noise, soft focus,
                   downscaled 60-85 %, JPEG 60-75
  lowq             heavily recompressed: slight downscale 80-95 %, JPEG 35-55 with 4:2:0 chroma
  small            squares of 6-12 px only: a screenshot downscaled to 70-80 %, JPEG 80-90
  faded            washed-out copy: low contrast, yellowed paper, grain, slight blur, JPEG 70-85
"""
import argparse
import io
import json
import math
import os
import shutil
import sys
from multiprocessing import Pool

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

CLASSES = ["gray", "red", "pink"]
DEFAULT = {"gray": (0xd0, 0xd7, 0xdb), "red": (0xc8, 0x38, 0x38), "pink": (0xf2, 0xcb, 0xd1)}
OTHER = {
    "blue": (45, 105, 215), "darkblue": (30, 62, 140), "green": (50, 160, 85), "brown": (128, 88, 52),
    "purple": (128, 86, 182), "orange": (240, 148, 38), "teal": (22, 148, 140), "darkgray": (102, 100, 100),
    "yellow": (244, 196, 34),
}
OLD_KINDS = ["screenshot_jpeg", "scan", "photo", "print_dark", "busy"]
NEW_KINDS = ["phone", "lowq", "small", "faded"]
ALL_KINDS = OLD_KINDS + NEW_KINDS
SS = 4  # drawing supersampling


def hexc(c):
    return "#%02x%02x%02x" % tuple(int(round(v)) for v in c)


def clip255(c):
    return tuple(int(min(255, max(0, round(v)))) for v in c)


# ----------------------------------------------------------------------------------------------
# Text-like glyphs: a few strokes between points of a 3 x 3 grid in the glyph box.

def make_glyphs(rng, n=48):
    pts = [(x, y) for y in (0.0, 0.5, 1.0) for x in (0.0, 0.5, 1.0)]
    glyphs = []
    for _ in range(n):
        segs = []
        for _ in range(rng.integers(1, 4)):
            a, b = rng.choice(9, 2, replace=False)
            segs.append((pts[a], pts[b]))
        glyphs.append(segs)
    return glyphs


# ----------------------------------------------------------------------------------------------
# The design: a list of drawing primitives in design pixels (pixel i covers [i, i+1)), an
# occupancy map of everything drawn, and the squares.

class Design:
    def __init__(self, rng, W, H, scale, bg, kind, sizes):
        self.rng, self.W, self.H, self.scale, self.bg, self.kind = rng, W, H, scale, bg, kind
        self.sizes = sizes
        self.prims = []        # (kind, bbox, colour, data)
        self.patches = []      # (x0, y0, uint8 array) pasted after scaling to 1x
        self.occ = np.zeros((H, W), bool)
        self.squares = []
        self.distractors = []
        self.slots = []        # (cx, cy, max side) places meant for a square
        self.glyphs = make_glyphs(rng)
        self.margin = int(math.ceil(8.0 / scale)) + 1   # 8 px in the final picture, plus a rim

    # -- occupancy
    def mark(self, x0, y0, x1, y1, pad=0):
        a, b = max(0, int(math.floor(x0 - pad))), max(0, int(math.floor(y0 - pad)))
        c, d = min(self.W, int(math.ceil(x1 + pad))), min(self.H, int(math.ceil(y1 + pad)))
        if c > a and d > b:
            self.occ[b:d, a:c] = True

    def free(self, x0, y0, x1, y1, pad=0):
        a, b = int(math.floor(x0 - pad)), int(math.floor(y0 - pad))
        c, d = int(math.ceil(x1 + pad)), int(math.ceil(y1 + pad))
        if a < 0 or b < 0 or c > self.W or d > self.H:
            return False
        return not self.occ[b:d, a:c].any()

    def note(self, kind, box, colour, tclass=None, **kw):
        s = self.scale
        d = {"box": [int(box[0] * s), int(box[1] * s), int(math.ceil(box[2] * s)) - 1, int(math.ceil(box[3] * s)) - 1],
             "colour": hexc(colour), "kind": kind, "tclass": tclass}
        d.update(kw)
        self.distractors.append(d)

    # -- primitives (x1, y1 exclusive)
    def rect(self, x0, y0, x1, y1, col, kind=None, tclass=None, mark=True, **kw):
        self.prims.append(("rect", (x0, y0, x1, y1), clip255(col), None))
        if mark:
            self.mark(x0, y0, x1, y1)
        if kind:
            self.note(kind, (x0, y0, x1, y1), col, tclass, **kw)

    def poly(self, pts, col, kind=None, mark=True):
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        bb = (min(xs), min(ys), max(xs), max(ys))
        self.prims.append(("poly", bb, clip255(col), [tuple(p) for p in pts]))
        if mark:
            self.mark(*bb)
        if kind:
            self.note(kind, bb, col)

    def ellipse(self, x0, y0, x1, y1, col, kind=None, mark=True):
        self.prims.append(("ellipse", (x0, y0, x1, y1), clip255(col), None))
        if mark:
            self.mark(x0, y0, x1, y1)
        if kind:
            self.note(kind, (x0, y0, x1, y1), col)

    def line(self, x0, y0, x1, y1, w, col, kind=None, tclass=None, mark=True):
        bb = (min(x0, x1) - w / 2, min(y0, y1) - w / 2, max(x0, x1) + w / 2, max(y0, y1) + w / 2)
        self.prims.append(("line", bb, clip255(col), (x0, y0, x1, y1, w)))
        if mark:
            self.mark(*bb)
        if kind:
            self.note(kind, bb, col, tclass)

    def text(self, x, y, width, lh, col, kind="text", mark=True, aligned=False):
        """One line of text-like marks from (x, y) (top left), at most `width` wide, glyphs lh high."""
        rng = self.rng
        gh = lh * rng.uniform(0.62, 0.75)
        gw = gh * rng.uniform(0.55, 0.75)
        sw = max(1.0, lh * rng.uniform(0.08, 0.12))
        if aligned:
            sw = float(max(1, round(sw)))
        segs = []
        cx = x
        top = y + (lh - gh) / 2
        while True:
            n = int(rng.integers(2, 9))
            if cx + n * gw * 1.25 > x + width:
                break
            for _ in range(n):
                g = self.glyphs[int(rng.integers(len(self.glyphs)))]
                for (ax, ay), (bx, by) in g:
                    p = (cx + ax * gw, top + ay * gh, cx + bx * gw, top + by * gh)
                    if aligned:
                        p = tuple(math.floor(v) + 0.5 for v in p)
                    segs.append(p)
                cx += gw * 1.3
            cx += gw * rng.uniform(0.8, 1.4)
        if not segs:
            return None
        x1 = max(max(s[0], s[2]) for s in segs) + sw
        bb = (x - sw, top - sw, x1, top + gh + sw)
        self.prims.append(("text", bb, clip255(col), (segs, sw)))
        if mark:
            self.mark(*bb)
        if kind:
            self.note(kind, bb, col)
        return bb

    # -- a target square
    def square(self, cls, colour, cx, cy, side_final, style=None, check=True, angle=None):
        """Try to place a square centred at design (cx, cy); returns True when placed."""
        rng, s = self.rng, self.scale
        wf = side_final
        hf = wf * math.exp(rng.uniform(-0.2, 0.2)) if rng.random() < 0.35 else wf
        hf = min(max(hf, wf * 0.8, self.sizes[0]), wf * 1.25, self.sizes[1])
        w, h = wf / s, hf / s
        if angle is None:
            angle = float(rng.uniform(-3, 3)) if rng.random() < 0.45 else 0.0
        a = math.radians(angle)
        ca, sa = math.cos(a), math.sin(a)
        ex = (abs(w * ca) + abs(h * sa)) / 2
        ey = (abs(w * sa) + abs(h * ca)) / 2
        bb = (cx - ex, cy - ey, cx + ex, cy + ey)
        if check and not self.free(*bb, pad=self.margin):
            return False
        if style is None:
            style = "outline" if (min(wf, hf) >= (9 if self.kind == "small" else 11) and rng.random() < 0.24) else "filled"

        def corners(hw, hh):
            return [(cx + dx * ca - dy * sa, cy + dx * sa + dy * ca) for dx, dy in
                    ((-hw, -hh), (hw, -hh), (hw, hh), (-hw, hh))]

        rec = {"class": cls, "style": style, "angle": round(angle, 3), "w": round(wf, 3), "h": round(hf, 3),
               "thickness": None, "interior": None}
        if style == "filled":
            self.prims.append(("poly", bb, clip255(colour), corners(w / 2, h / 2)))
        else:
            t = float(rng.uniform(2.0, 3.0))
            if self.kind == "small":
                t = float(rng.uniform(1.6, 2.2))
            td = t / s
            self.prims.append(("poly", bb, clip255(colour), corners(w / 2, h / 2)))
            inner = min(wf, hf) - 2 * t
            choices = ["tint", "dot", "marks", "none"]
            p = [0.32, 0.3, 0.26, 0.12] if inner >= 10 else [0.5, 0.38, 0.0, 0.12]
            interior = str(rng.choice(choices, p=p))
            if interior == "tint":
                if rng.random() < 0.5:
                    fill = 255 - (255 - np.array(colour, float)) * rng.uniform(0.05, 0.10)
                else:
                    other = np.array(OTHER[str(rng.choice(["blue", "yellow", "green"]))], float)
                    fill = 255 - (255 - other) * rng.uniform(0.05, 0.09)
            else:
                fill = self.bg
            self.prims.append(("poly", bb, clip255(fill), corners(w / 2 - td, h / 2 - td)))
            if interior == "dot":
                r = max(1.0, min(inner * 0.22, 3.5)) / s
                col = OTHER[str(rng.choice(["orange", "blue", "purple", "darkgray", "darkblue", "green"]))]
                self.prims.append(("ellipse", (cx - r, cy - r, cx + r, cy + r), col, None))
            elif interior == "marks":
                g = min(inner - 6.0, inner * rng.uniform(0.5, 0.68)) / s   # clear of the outline
                col = (40, 40, 46)
                segs = []
                for _ in range(int(rng.integers(1, 3))):
                    gl = self.glyphs[int(rng.integers(len(self.glyphs)))]
                    for (ax, ay), (bx, by) in gl:
                        segs.append((cx + (ax - 0.5) * g, cy + (ay - 0.5) * g, cx + (bx - 0.5) * g, cy + (by - 0.5) * g))
                self.prims.append(("text", bb, col, (segs, max(0.9, 1.1 / s))))
            rec["thickness"] = round(t, 3)
            rec["interior"] = None if interior == "none" else interior
        self.mark(*bb)
        rec["_corners"] = corners(w / 2, h / 2)
        rec["_design_box"] = bb
        self.squares.append(rec)
        return True


# ----------------------------------------------------------------------------------------------
# Rendering

def draw_prims(img, prims, ox, oy):
    d = ImageDraw.Draw(img)

    def P(x, y):
        return ((x - ox) * SS - 0.5, (y - oy) * SS - 0.5)

    for kind, bb, col, data in prims:
        if kind == "rect":
            x0, y0, x1, y1 = bb
            d.rectangle([round((x0 - ox) * SS), round((y0 - oy) * SS), round((x1 - ox) * SS) - 1,
                         round((y1 - oy) * SS) - 1], fill=col)
        elif kind == "poly":
            d.polygon([P(x, y) for x, y in data], fill=col)
        elif kind == "ellipse":
            x0, y0, x1, y1 = bb
            a, b = P(x0, y0)
            c, e = P(x1, y1)
            d.ellipse([a, b, c, e], fill=col)
        elif kind == "line":
            x0, y0, x1, y1, w = data
            d.line([P(x0, y0), P(x1, y1)], fill=col, width=max(1, int(round(w * SS))))
        elif kind == "text":
            segs, sw = data
            wpx = max(1, int(round(sw * SS)))
            for x0, y0, x1, y1 in segs:
                d.line([P(x0, y0), P(x1, y1)], fill=col, width=wpx)


def render(design):
    W, H = design.W, design.H
    out = np.empty((H, W, 3), np.float32)
    bbs = np.array([p[1] for p in design.prims], np.float64).reshape(-1, 4)
    strip = 96
    for r0 in range(0, H, strip):
        r1 = min(H, r0 + strip)
        sel = np.nonzero((bbs[:, 1] < r1 + 1) & (bbs[:, 3] > r0 - 1))[0]
        img = Image.new("RGB", (W * SS, (r1 - r0) * SS), clip255(design.bg))
        draw_prims(img, [design.prims[i] for i in sel], 0, r0)
        a = np.asarray(img, np.float32).reshape(r1 - r0, SS, W, SS, 3)
        out[r0:r1] = a.mean(axis=(1, 3))
    for x0, y0, patch in design.patches:
        h, w = patch.shape[:2]
        out[y0:y0 + h, x0:x0 + w] = patch
    return out


def truth_boxes(design, Wf, Hf):
    """Box (coverage >= 1/2) and fbox (any coverage) of each square in the final picture."""
    sx, sy = Wf / design.W, Hf / design.H
    K = 8
    for sq in design.squares:
        pts = [(x * sx, y * sy) for x, y in sq["_corners"]]
        x0 = int(math.floor(min(p[0] for p in pts))) - 1
        y0 = int(math.floor(min(p[1] for p in pts))) - 1
        x1 = int(math.ceil(max(p[0] for p in pts))) + 1
        y1 = int(math.ceil(max(p[1] for p in pts))) + 1
        m = Image.new("L", ((x1 - x0) * K, (y1 - y0) * K), 0)
        ImageDraw.Draw(m).polygon([((x - x0) * K - 0.5, (y - y0) * K - 0.5) for x, y in pts], fill=255)
        cov = np.asarray(m, np.float32).reshape(y1 - y0, K, x1 - x0, K).mean(axis=(1, 3)) / 255.0
        ys, xs = np.nonzero(cov >= 0.5)
        sq["box"] = [int(xs.min() + x0), int(ys.min() + y0), int(xs.max() + x0), int(ys.max() + y0)]
        ys, xs = np.nonzero(cov > 0.0)
        sq["fbox"] = [int(xs.min() + x0), int(ys.min() + y0), int(xs.max() + x0), int(ys.max() + y0)]
        sq["box"] = [min(max(v, 0), lim - 1) for v, lim in zip(sq["box"], (Wf, Hf, Wf, Hf))]
        c = np.mean(pts, axis=0)
        sq["cx"], sq["cy"] = round(float(c[0]), 3), round(float(c[1]), 3)


# ----------------------------------------------------------------------------------------------
# Layout

def near_tint(rng, base, lo=28, hi=60, lighter=True):
    b = np.array(base, float)
    for _ in range(50):
        v = rng.normal(size=3)
        v /= np.linalg.norm(v)
        c = b + v * rng.uniform(lo, hi)
        if lighter:
            c = b + (255 - b) * rng.uniform(0.25, 0.55) + v * rng.uniform(4, 14)
        c = np.clip(c, 0, 255)
        dist = np.linalg.norm(c - b)
        if lo <= dist <= hi + 40:
            return tuple(c)
    return tuple(np.clip(b + (255 - b) * 0.4, 0, 255))


def text_colour(rng):
    if rng.random() < 0.7:
        v = rng.uniform(20, 75)
        return (v, v, v + rng.uniform(0, 6))
    return (rng.uniform(20, 45), rng.uniform(35, 60), rng.uniform(85, 140))


def photo_patch(rng, w, h):
    gw, gh = max(2, w // 60), max(2, h // 60)
    base = rng.uniform(30, 230, size=(gh, gw, 3)).astype(np.float32)
    tone = np.array(rng.choice([[0.8, 1.0, 0.7], [1.0, 0.85, 0.7], [0.7, 0.85, 1.0], [1.0, 1.0, 1.0]]), np.float32)
    img = Image.fromarray(np.clip(base * tone, 0, 255).astype(np.uint8)).resize((w, h), Image.BICUBIC)
    a = np.asarray(img, np.float32)
    fine = Image.fromarray(rng.uniform(0, 255, size=(max(2, h // 6), max(2, w // 6))).astype(np.uint8)).resize(
        (w, h), Image.BICUBIC)
    a = a + (np.asarray(fine, np.float32)[..., None] - 128) * 0.25
    g = a.mean(axis=2, keepdims=True)
    a = g + (a - g) * rng.uniform(0.35, 0.6)   # natural pictures are rarely saturated
    return np.clip(a, 0, 255)


class Layout:
    """Fills a design with page furniture, then squares, then loose distractors."""

    def __init__(self, d, palette, kind, busy, chrome, aligned):
        self.d, self.pal, self.kind, self.busy, self.chrome, self.aligned = d, palette, kind, busy, chrome, aligned
        self.rng = d.rng
        s = d.scale
        # photographed pages keep text 12-17 px high in the picture; downscaled screenshots shrink it
        shrink = s if kind in ("photo", "phone") else max(s, 0.75)
        self.lh = int(round(self.rng.uniform(12, 17) / shrink * (0.75 if kind == "small" else 1.0)))
        self.lh = max(self.lh, 9)

    def other(self, names=None):
        n = str(self.rng.choice(names or list(OTHER)))
        return n, OTHER[n]

    # furniture
    def titlebar(self):
        d, rng = self.d, self.rng
        h = int(rng.integers(22, 30))
        col = [(90, 92, 96), (40, 142, 142), (38, 60, 120), (60, 60, 66)][int(rng.integers(4))]
        d.rect(0, 0, d.W, h, col, "titlebar")
        d.text(10, (h - self.lh) / 2, min(500, d.W / 3), self.lh, (255, 255, 255), aligned=True)
        for i in range(3):
            x = d.W - 26 - 27 * i
            d.rect(x, h / 2 - 6, x + 12, h / 2 + 6, (255, 255, 255), "icon")
        y = h + 1
        bh = int(rng.integers(20, 26))
        bandc = near_tint(rng, self.pal["gray"], 6, 16, lighter=False) if rng.random() < 0.5 else (236, 238, 242)
        d.rect(0, y, d.W, y + bh, bandc, "band", "gray" if bandc != (236, 238, 242) else None)
        x = 12
        while x < d.W * 0.6:
            bb = d.text(x, y + (bh - self.lh) / 2, rng.uniform(20, 70), self.lh, text_colour(rng), aligned=True)
            x = (bb[2] if bb else x + 40) + rng.uniform(25, 110)
        return y + bh + 1

    def paragraph(self, x0, y0, x1, y1, col=None):
        d, rng = self.d, self.rng
        lh = self.lh
        y = y0
        lines = 0
        while y + lh <= y1:
            n = int(rng.integers(2, 9))
            for i in range(n):
                if y + lh > y1:
                    break
                wd = (x1 - x0) * (rng.uniform(0.55, 0.95) if i == n - 1 else rng.uniform(0.93, 1.0))
                d.text(x0, y, wd, lh, col or text_colour(rng), aligned=self.aligned)
                y += lh * 1.05
                lines += 1
            y += lh * rng.uniform(0.6, 1.4)
        return lines

    def table(self, x0, y0, x1, y1):
        d, rng, pal = self.d, self.rng, self.pal
        ncol = int(rng.integers(2, 6))
        rowh = int(rng.integers(max(30, self.lh + 18), max(31, self.lh + 52)))
        nrow = int((y1 - y0) // rowh)
        if nrow < 3:
            return
        lc = [(180, 180, 184), (132, 132, 136), (200, 200, 204), (160, 165, 175)][int(rng.integers(4))]
        lw = 1.0 if rng.random() < 0.7 else 1.5
        hdr_opts = [((24, 52, 131), None), ((91, 89, 98), None), (near_tint(rng, pal["pink"], 4, 12, False), "pink"),
                    (near_tint(rng, pal["red"], 10, 30, False), "red"), ((240, 242, 245), None)]
        hc, htc = hdr_opts[int(rng.integers(len(hdr_opts)))]
        d.rect(x0, y0, x1, y0 + rowh, hc, "band", htc)
        cw = (x1 - x0) / ncol
        dark = sum(hc) < 400 or htc == "red"
        for c in range(ncol):
            d.text(x0 + c * cw + 4, y0 + (rowh - self.lh) / 2, cw - 12, self.lh,
                   (255, 255, 255) if dark else text_colour(rng), aligned=self.aligned)
        yb = y0 + nrow * rowh
        for r in range(1, nrow + 1):
            d.line(x0, y0 + r * rowh, x1, y0 + r * rowh, lw, lc, mark=True)
        for c in range(ncol + 1):
            xx = min(x0 + c * cw, x1 - lw)
            d.line(xx, y0 + rowh, xx, yb, lw, lc)
        d.note("grid", (x0, y0, x1, yb), lc)
        for r in range(1, nrow):
            for c in range(ncol):
                cx0, cy0 = x0 + c * cw + lw + 1, y0 + r * rowh + lw + 1
                cx1, cy1 = x0 + (c + 1) * cw - 1, y0 + (r + 1) * rowh - 1
                u = rng.random()
                if u < 0.45:
                    d.text(cx0 + 4, cy0 + (cy1 - cy0 - self.lh) / 2, (cx1 - cx0) * rng.uniform(0.4, 0.95) - 8,
                           self.lh, text_colour(rng), aligned=self.aligned)
                elif u < 0.75:
                    # a place for a square, maybe with a short label
                    side = min(cy1 - cy0, cx1 - cx0) - 2 * d.margin
                    if rng.random() < 0.3 and cx1 - cx0 > 140:
                        d.text(cx0 + (cx1 - cx0) * 0.45, cy0 + (cy1 - cy0 - self.lh) / 2, (cx1 - cx0) * 0.5,
                               self.lh, text_colour(rng), aligned=self.aligned)
                        cx1 = cx0 + (cx1 - cx0) * 0.45 - 1
                    d.slots.append((rng.uniform(cx0 + d.margin + side / 2, max(cx0 + d.margin + side / 2 + 1,
                                                                                cx1 - d.margin - side / 2)),
                                    (cy0 + cy1) / 2, side))
                elif u < 0.85:
                    self.shape((cx0 + cx1) / 2 + rng.uniform(-20, 20), (cy0 + cy1) / 2,
                               rng.uniform(9, min(26, cy1 - cy0 - 6)))

    def shape(self, cx, cy, size, name=None):
        d, rng = self.d, self.rng
        name, col = self.other() if name is None else (name, OTHER[name])
        form = str(rng.choice(["circle", "diamond", "triangle", "square"]))
        r = size / 2
        if not d.free(cx - r, cy - r, cx + r, cy + r, pad=1.5):
            return False
        if form == "circle":
            d.ellipse(cx - r, cy - r, cx + r, cy + r, col)
        elif form == "diamond":
            d.poly([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)], col)
        elif form == "triangle":
            d.poly([(cx, cy - r), (cx + r, cy + r * 0.8), (cx - r, cy + r * 0.8)], col)
        else:
            a = math.radians(rng.uniform(-3, 3))
            ca, sa = math.cos(a), math.sin(a)
            d.poly([(cx + dx * ca - dy * sa, cy + dx * sa + dy * ca) for dx, dy in
                    ((-r, -r), (r, -r), (r, r), (-r, r))], col)
        d.note("shape:" + name, (cx - r, cy - r, cx + r, cy + r), col, form=form)
        return True

    def chart(self, x0, y0, x1, y1):
        d, rng, pal = self.d, self.rng, self.pal
        axis = (59, 59, 66)
        d.line(x0, y0, x0, y1, 1.2, axis, "line")
        d.line(x0, y1, x1, y1, 1.2, axis, "line")
        for k in range(1, 5):
            yy = y1 - (y1 - y0) * k / 5
            d.line(x0 + 2, yy, x1, yy, 1.0, (238, 238, 238), "line")
        for k in range(int(rng.integers(2, 6))):
            d.text(x0 + 4 + k * (x1 - x0) / 5, y1 + 3, 30, self.lh * 0.8, text_colour(rng), aligned=self.aligned)
        nser = int(rng.integers(1, 3))
        cols = []
        for _ in range(nser):
            if rng.random() < 0.55:
                c = str(rng.choice(CLASSES))
                cols.append((pal[c], c))
            else:
                n, c = self.other()
                cols.append((c, None))
        bw = float(rng.integers(5, 14))
        gap = float(rng.integers(4, 10))
        x = x0 + gap + 2
        i = 0
        while x + bw < x1 - 2:
            col, tc = cols[i % nser]
            hmin = 3.5 * bw + 10
            hh = rng.uniform(hmin, max(hmin + 1, (y1 - y0) * 0.95))
            d.rect(x, y1 - 0.6 - hh, x + bw, y1 - 0.6, col, "bar", tc, mark=False)
            x += bw + gap
            i += 1
        d.mark(x0, y0, x1, y1 + self.lh)

    def hbars(self, x0, y0, x1, y1):
        d, rng, pal = self.d, self.rng, self.pal
        y = y0
        while y + 30 < y1:
            d.text(x0, y, (x1 - x0) * 0.3, self.lh, text_colour(rng), aligned=self.aligned)
            if rng.random() < 0.5:
                c = str(rng.choice(CLASSES))
                col, tc = pal[c], c
            else:
                n, col = self.other()
                tc = None
            th = float(rng.integers(5, 11))
            ln = rng.uniform(max(5 * th, 60), (x1 - x0) * 0.62)
            bx = x0 + (x1 - x0) * 0.34
            if rng.random() < 0.4:
                d.rect(bx, y + 2, x1, y + 2 + th, (232, 233, 236), "track")
            d.rect(bx, y + 2, bx + ln, y + 2 + th, col, "bar", tc)
            y += max(self.lh, th) + rng.uniform(12, 26)

    def panel(self, x0, y0, x1, y1):
        d, rng, pal = self.d, self.rng, self.pal
        if rng.random() < 0.6:
            c = str(rng.choice(CLASSES))
            col = near_tint(rng, pal[c], 30, 70, lighter=(c != "red"))
            if c == "red":
                col = tuple(np.clip(np.array(pal["red"]) + rng.uniform(25, 45) + rng.normal(0, 6, 3), 0, 255))
            near = c
        else:
            col = [(234, 239, 246), (254, 245, 249), (246, 246, 238), (240, 248, 242)][int(rng.integers(4))]
            near = None
        d.rect(x0, y0, x1, y1, col, "panel", None, near=near)
        tc = (255, 255, 255) if sum(col) < 500 else None
        self.paragraph(x0 + 8, y0 + 6, x1 - 8, y1 - 6, tc)

    def legend(self, x0, y0, x1, y1):
        d, rng = self.d, self.rng
        y = y0 + 4
        step = self.lh + rng.uniform(14, 30)
        while y + step < y1:
            side = rng.uniform(9, 18)
            cx = x0 + d.margin + side / 2 + 2
            if rng.random() < 0.55:
                d.slots.append((cx, y + self.lh / 2, side))
            else:
                self.shape(cx, y + self.lh / 2, side * 0.9)
            d.text(x0 + 2 * d.margin + side + 6, y, (x1 - x0) * rng.uniform(0.4, 0.8), self.lh, text_colour(rng),
                   aligned=self.aligned)
            y += step

    def grid(self, x0, y0, x1, y1):
        d, rng = self.d, self.rng
        col = tuple(rng.uniform(200, 222) for _ in range(1)) * 3
        step = rng.uniform(60, 110)
        x = x0
        while x <= x1:
            d.line(x, y0, x, y1, 1.0, col, mark=True)
            x += step
        y = y0
        while y <= y1:
            d.line(x0, y, x1, y, 1.0, col, mark=True)
            y += step
        d.note("grid", (x0, y0, x1, y1), col)
        # cells are places for squares and shapes
        x = x0
        while x + step <= x1:
            y = y0
            while y + step <= y1:
                if rng.random() < 0.5:
                    d.slots.append((x + step / 2 + rng.uniform(-8, 8), y + step / 2 + rng.uniform(-8, 8),
                                    step - 2 * d.margin - 4))
                y += step
            x += step

    def buttons(self, x0, y0, x1):
        d, rng = self.d, self.rng
        x = x0
        h = self.lh + 10
        for _ in range(int(rng.integers(2, 6))):
            w = rng.uniform(3.2 * h, 7 * h)
            if x + w > x1:
                break
            col = [OTHER["darkblue"], OTHER["blue"], OTHER["green"], (70, 70, 76)][int(rng.integers(4))]
            d.rect(x, y0, x + w, y0 + h, col, "button")
            d.text(x + 6, y0 + 5, w - 12, self.lh, (255, 255, 255), aligned=self.aligned)
            x += w + rng.uniform(15, 40)
        return y0 + h

    def dashed(self, x0, y, x1):
        d, rng, pal = self.d, self.rng, self.pal
        c = str(rng.choice(CLASSES + ["purple", "orange"]))
        col = pal[c] if c in pal else OTHER[c]
        dl, gp = rng.uniform(8, 16), rng.uniform(5, 9)
        th = rng.uniform(1.5, 2.5)
        x = x0
        while x + dl < x1:
            d.rect(x, y, x + dl, y + th, col, None)
            x += dl + gp
        d.note("dashed", (x0, y, x1, y + th), col, c if c in pal else None)

    def photo(self, x0, y0, x1, y1):
        d, rng = self.d, self.rng
        x0, y0, x1, y1 = int(x0), int(y0), int(x1), int(y1)
        d.patches.append((x0, y0, photo_patch(rng, x1 - x0, y1 - y0)))
        d.mark(x0, y0, x1, y1)
        d.note("photo", (x0, y0, x1, y1), (128, 128, 128))

    # whole page
    def build(self, n_squares, class_p, sizes):
        d, rng = self.d, self.rng
        top = 0
        if self.chrome:
            top = self.titlebar()
        mx = 0 if self.chrome else int(d.W * rng.uniform(0.03, 0.06))
        my = top + (8 if self.chrome else int(d.H * rng.uniform(0.04, 0.06)))
        if self.chrome and rng.random() < 0.8:
            sw = int(d.W * rng.uniform(0.14, 0.2))
            col = [(234, 239, 246), (254, 245, 249), (244, 244, 246)][int(rng.integers(3))]
            d.rect(0, my, sw, d.H - 26, col, "sidebar", mark=False)
            # sidebar holds shapes and text only (its tint is not the paper)
            y = my + 12
            while y + self.lh + 14 < d.H - 40:
                self.shape(24, y + self.lh / 2, rng.uniform(11, 18))
                d.text(42, y, sw - 60, self.lh, text_colour(rng), aligned=True)
                y += self.lh + rng.uniform(12, 26)
            d.mark(0, my, sw, d.H - 26)
            mx = sw + 20
        if self.chrome:
            bh = int(rng.integers(20, 26))
            d.rect(0, d.H - bh, d.W, d.H, [(91, 95, 96), (104, 92, 92), (70, 80, 96)][int(rng.integers(3))], "band")
            ybot = d.H - bh - 10
        else:
            ybot = d.H - int(d.H * rng.uniform(0.04, 0.06))
        xr = d.W - (16 if self.chrome else mx)
        self.area = (mx, my, xr, ybot)
        if self.chrome and rng.random() < 0.7:
            my = self.buttons(mx + 10, my + 8, xr) + 16
        # blocks: rows of 1-3 columns
        weights = {"paragraph": 3, "table": 3, "chart": 1.5, "hbars": 1, "panel": 1, "legend": 2, "scatter": 3,
                   "photo": 0.5, "grid": 0.3}
        if self.busy:
            weights.update(chart=2.5, hbars=2, photo=1.2, grid=2.0, panel=1.5, scatter=3)
        if self.kind in ("scan", "faded", "print_dark"):
            weights.update(paragraph=4.5)
        names = list(weights)
        wp = np.array([weights[k] for k in names])
        wp /= wp.sum()
        y = my
        while y < ybot - 120:
            rh = min(ybot - y, rng.uniform(0.18, 0.4) * (ybot - my))
            if ybot - (y + rh) < 120:
                rh = ybot - y
            ncol = int(rng.choice([1, 2, 3], p=[0.3, 0.45, 0.25]))
            cuts = np.sort(rng.uniform(0.25, 0.75, ncol - 1)) if ncol > 1 else np.array([])
            xs = [mx] + [mx + (xr - mx) * c for c in cuts] + [xr]
            for i in range(ncol):
                bx0, bx1 = xs[i] + (0 if i == 0 else 20), xs[i + 1] - (0 if i == ncol - 1 else 20)
                by0, by1 = y + 10, y + rh - 14
                if bx1 - bx0 < 150 or by1 - by0 < 80:
                    continue
                kind = str(rng.choice(names, p=wp))
                getattr(self, "blk_" + kind)(bx0, by0, bx1, by1)
            if rng.random() < (0.5 if self.busy else 0.2):
                yy = y + rh - 6
                if rng.random() < 0.5:
                    self.dashed(mx + rng.uniform(0, 200), yy, xr - rng.uniform(0, 200))
                else:
                    c = str(rng.choice(CLASSES + ["darkgray", "blue"]))
                    col = self.pal[c] if c in self.pal else OTHER[c]
                    if d.free(mx, yy - 2, xr, yy + 2):
                        d.line(mx, yy, xr - rng.uniform(0, 300), yy, rng.uniform(1.0, 2.0), col, "line",
                               c if c in self.pal else None)
            y += rh
        self.place_squares(n_squares, class_p, sizes)
        self.loose()

    def blk_paragraph(self, x0, y0, x1, y1):
        if self.rng.random() < 0.35:
            # a paragraph with a column of squares or shapes beside it
            self.legend(x0, y0, x0 + (x1 - x0) * 0.35, y1)
            x0 = x0 + (x1 - x0) * 0.4
        self.paragraph(x0, y0, x1, y1)

    def blk_table(self, *b):
        self.table(*b)

    def blk_chart(self, x0, y0, x1, y1):
        self.chart(x0 + 10, y0 + 10, x1 - 10, y1 - self.lh - 10)

    def blk_hbars(self, *b):
        self.hbars(*b)

    def blk_panel(self, x0, y0, x1, y1):
        self.panel(x0, y0, x1, min(y1, y0 + self.rng.uniform(0.5, 1.0) * (y1 - y0)))

    def blk_legend(self, *b):
        self.legend(*b)

    def blk_scatter(self, x0, y0, x1, y1):
        rng, d = self.rng, self.d
        n = int((x1 - x0) * (y1 - y0) / rng.uniform(2500, 9000))
        for _ in range(n):
            d.slots.append((rng.uniform(x0, x1), rng.uniform(y0, y1), rng.uniform(20, 60)))

    def blk_photo(self, x0, y0, x1, y1):
        w = min(x1 - x0, self.rng.uniform(150, 420))
        h = min(y1 - y0, self.rng.uniform(110, 320))
        self.photo(x0, y0, x0 + w, y0 + h)
        self.blk_scatter(x0 + w + 10, y0, x1, y1)

    def blk_grid(self, x0, y0, x1, y1):
        self.grid(x0, y0, x1, y1)

    def place_squares(self, n, class_p, sizes):
        d, rng = self.d, self.rng
        lo, hi = sizes

        def pick_side(limit_final=None):
            v = math.exp(rng.uniform(math.log(lo), math.log(hi)))
            if limit_final is not None:
                v = min(v, limit_final)
            return v

        slots = list(d.slots)
        rng.shuffle(slots)
        placed = 0
        order = []
        for cx, cy, lim in slots:
            if placed >= n:
                break
            lim_final = lim * d.scale
            if lim_final < lo:
                continue
            cls = str(rng.choice(CLASSES, p=class_p))
            side = pick_side(lim_final)
            if d.square(cls, self.pal[cls], cx, cy, side):
                placed += 1
                order.append(cls)
        tries = 0
        while placed < n and tries < 20000:
            tries += 1
            cx, cy = rng.uniform(self.area[0], self.area[2]), rng.uniform(self.area[1], self.area[3])
            cls = str(rng.choice(CLASSES, p=class_p))
            if d.square(cls, self.pal[cls], cx, cy, pick_side()):
                placed += 1
        return placed

    def loose(self):
        """Shapes of other colours and specks in the free space, away from the squares."""
        d, rng = self.d, self.rng
        # keep loose things at least the margin from the squares
        keep = np.zeros_like(d.occ)
        for sq in d.squares:
            x0, y0, x1, y1 = sq["_design_box"]
            m = d.margin
            keep[max(0, int(y0 - m)):int(y1 + m) + 1, max(0, int(x0 - m)):int(x1 + m) + 1] = True
        saved = d.occ.copy()
        d.occ |= keep
        n_shapes = int(d.W * d.H / rng.uniform(40000, 90000) * (2.0 if self.busy else 1.0))
        for _ in range(n_shapes):
            self.shape(rng.uniform(self.area[0], self.area[2]), rng.uniform(self.area[1], self.area[3]),
                       rng.uniform(9, 40))
        n_bars = int(d.W * d.H / 250000 * (3 if self.busy else 1))
        for _ in range(n_bars):
            c = str(rng.choice(CLASSES + ["blue", "yellow", "darkgray", "brown"]))
            col = self.pal[c] if c in self.pal else OTHER[c]
            th = rng.uniform(3, 12)
            ln = rng.uniform(max(4 * th, 45), 260)
            x, y = rng.uniform(self.area[0], self.area[2] - ln), rng.uniform(self.area[1], self.area[3] - th)
            if rng.random() < 0.3:
                if d.free(x, y, x + th, y + ln, pad=2):
                    d.rect(x, y, x + th, y + ln, col, "bar", c if c in self.pal else None)
            elif d.free(x, y, x + ln, y + th, pad=2):
                d.rect(x, y, x + ln, y + th, col, "bar", c if c in self.pal else None)
        n_specks = int(d.W * d.H / rng.uniform(8000, 25000))
        for _ in range(n_specks):
            # dust and toner specks, 1-2 px across in the final picture (a few 3 px)
            r = (rng.uniform(0.5, 1.0) if rng.random() < 0.9 else rng.uniform(1.0, 1.5)) / d.scale
            x, y = rng.uniform(0, d.W), rng.uniform(0, d.H)
            if not d.free(x - r, y - r, x + r, y + r, pad=1):
                continue
            u = rng.random()
            col = (rng.uniform(20, 90),) * 3 if u < 0.7 else (OTHER[str(rng.choice(list(OTHER)))] if u < 0.9
                                                            else self.pal[str(rng.choice(CLASSES))])
            d.ellipse(x - r, y - r, x + r, y + r, col, mark=True)
            d.note("speck", (x - r, y - r, x + r, y + r), col)
        d.occ = saved | d.occ


# ----------------------------------------------------------------------------------------------
# Degradations (float arrays 0..255, H x W x 3)

def gblur(a, sigma):
    """Separable Gaussian blur (edges repeated)."""
    if sigma <= 0.05:
        return a
    r = int(math.ceil(3 * sigma))
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2).astype(np.float32)
    k /= k.sum()
    h, w = a.shape[:2]
    p = np.pad(a, ((r, r), (0, 0), (0, 0)), mode="edge")
    t = sum(k[i] * p[i:i + h] for i in range(2 * r + 1))
    p = np.pad(t, ((0, 0), (r, r), (0, 0)), mode="edge")
    return sum(k[i] * p[:, i:i + w] for i in range(2 * r + 1)).astype(np.float32)


def resize(a, w, h):
    out = np.empty((h, w, 3), np.float32)
    for c in range(3):
        im = Image.fromarray(a[..., c].astype(np.float32), mode="F")
        out[..., c] = np.asarray(im.resize((w, h), Image.BOX), np.float32)
    return out


def lowfreq(rng, h, w, cells=8):
    g = rng.normal(size=(cells, int(cells * w / h) + 1)).astype(np.float32)
    im = Image.fromarray(g, mode="F").resize((w, h), Image.BICUBIC)
    return np.asarray(im, np.float32)


def to_gray3(a):
    return (a @ np.array([0.299, 0.587, 0.114], np.float32))[..., None]


def degrade(kind, a, rng, info):
    """Returns the degraded picture; fills info (the parameters used)."""
    h, w = a.shape[:2]
    if kind == "screenshot_jpeg":
        info["jpeg_q"] = int(rng.integers(70, 91))
    elif kind == "scan":
        paper = np.array([rng.uniform(238, 247), rng.uniform(235, 243), rng.uniform(222, 232)], np.float32)
        a = a * paper / 255.0
        mott = float(rng.uniform(0.015, 0.03))
        a = a * (1 + mott * lowfreq(rng, h, w, 10))[..., None]
        grain = float(rng.uniform(1.7, 2.8))
        a = a + rng.normal(0, grain, size=(h, w, 1)).astype(np.float32)
        blur = float(rng.uniform(0.75, 0.95))
        a = gblur(a, blur)
        shift = rng.integers(-10, 11, 3)
        bright = float(rng.uniform(-0.035, 0.035))
        a = a * (1 + bright) + shift.astype(np.float32)
        info.update(paper=[int(v) for v in paper], paper_mottle=mott, paper_grain=grain, blur=blur,
                    shift=[int(v) for v in shift], brightness=bright, jpeg_q=75)
    elif kind == "photo":
        light = float(rng.uniform(0.06, 0.12))
        ang = float(rng.uniform(0, 360))
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        t = ((xx / w - 0.5) * math.cos(math.radians(ang)) + (yy / h - 0.5) * math.sin(math.radians(ang)))
        a = a * (1 - light * (t + 0.5))[..., None]
        info.update(light=light, light_dir=ang)
    elif kind == "print_dark":
        gamma = float(rng.uniform(1.06, 1.2))
        sat = float(rng.uniform(0.8, 0.95))
        a = 255.0 * (np.clip(a, 0, 255) / 255.0) ** gamma
        g = to_gray3(a)
        a = g + (a - g) * sat
        blur = float(rng.uniform(0.3, 0.6))
        a = gblur(a, blur)
        info.update(print={"global_gamma": gamma, "global_sat": sat}, blur=blur, jpeg_q=int(rng.integers(80, 89)))
    elif kind == "busy":
        blur = float(rng.uniform(0.3, 0.45)) if rng.random() < 0.4 else 0.0
        a = gblur(a, blur)
        info.update(blur=blur, jpeg_q=int(rng.integers(78, 86)))
    elif kind == "phone":
        wb = np.array([rng.uniform(0.94, 1.06), 1.0, rng.uniform(0.86, 1.06)], np.float32)
        a = a * wb
        vig = float(rng.uniform(0.12, 0.25))
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        ox, oy = rng.uniform(-0.1, 0.1), rng.uniform(-0.1, 0.1)
        r2 = ((xx / w - 0.5 - ox) ** 2 + (yy / h - 0.5 - oy) ** 2) / 0.5
        a = a * (1 - vig * r2)[..., None]
        a = a * (1 + 0.03 * lowfreq(rng, h, w, 4))[..., None]
        info.update(white_balance=[float(v) for v in wb], vignette=vig)
    elif kind == "lowq":
        info["jpeg_q"] = int(rng.integers(35, 56))
    elif kind == "small":
        info["jpeg_q"] = int(rng.integers(80, 91))
    elif kind == "faded":
        contrast = float(rng.uniform(0.62, 0.8))
        paper = np.array([rng.uniform(246, 252), rng.uniform(238, 246), rng.uniform(205, 222)], np.float32)
        a = 255.0 - (255.0 - a) * contrast
        a = a * paper / 255.0
        a = a * (1 + 0.02 * lowfreq(rng, h, w, 6))[..., None]
        a = a + rng.normal(0, 2.0, size=(h, w, 1)).astype(np.float32)
        blur = float(rng.uniform(0.4, 0.7))
        a = gblur(a, blur)
        info.update(contrast=contrast, paper=[int(v) for v in paper], blur=blur, jpeg_q=int(rng.integers(70, 86)))
    return a


def after_scale(kind, a, rng, info):
    """Degradations applied in the final picture size (after any downscale)."""
    h, w = a.shape[:2]
    if kind == "photo":
        blur = float(rng.uniform(0.8, 1.15))
        a = gblur(a, blur)
        a = a + rng.normal(0, 3.0, size=a.shape).astype(np.float32)
        info.update(blur=blur, noise=3.0, jpeg_q=int(rng.integers(65, 81)))
    elif kind == "phone":
        blur = float(rng.uniform(0.6, 1.0))
        a = gblur(a, blur)
        noise = float(rng.uniform(3.0, 5.0))
        a = a + rng.normal(0, noise, size=(h, w, 1)).astype(np.float32) \
            + rng.normal(0, noise * 0.5, size=(h, w, 3)).astype(np.float32)
        info.update(blur=blur, noise=noise, jpeg_q=int(rng.integers(60, 76)))
    return a


# ----------------------------------------------------------------------------------------------

KIND_SETUP = {
    # kind: (final width range, scale range, chrome, busy, aligned text, side range (final px))
    "screenshot_jpeg": ((1500, 2800), (1.0, 1.0), True, False, True, (8, 48)),
    "scan": ((1500, 2800), (1.0, 1.0), False, False, False, (8, 48)),
    "photo": ((1300, 2600), (0.5, 0.7), False, False, False, (8, 42)),
    "print_dark": ((1500, 2800), (1.0, 1.0), False, False, False, (8, 48)),
    "busy": ((1500, 2800), (1.0, 1.0), True, True, True, (8, 48)),
    "phone": ((1500, 2600), (0.6, 0.85), False, False, False, (8, 42)),
    "lowq": ((1500, 2600), (0.8, 0.95), "maybe", False, True, (8, 48)),
    "small": ((1300, 2200), (0.7, 0.8), True, False, True, (6, 12)),
    "faded": ((1500, 2800), (1.0, 1.0), False, False, False, (8, 48)),
}


def shifted_palette(rng):
    pal = {}
    for c in CLASSES:
        b = np.array(DEFAULT[c], float)
        for _ in range(100):
            v = rng.normal(size=3)
            v /= np.linalg.norm(v)
            n = np.clip(np.round(b + v * rng.uniform(6, 20)), 0, 255)
            if 6 <= np.linalg.norm(n - b) <= 20:
                break
        pal[c] = tuple(int(x) for x in n)
    return pal


def make_one(job):
    kind, idx, seed, out_dir = job
    rng = np.random.default_rng([seed, ALL_KINDS.index(kind), idx])
    wr, sr, chrome, busy, aligned, sizes = KIND_SETUP[kind]
    Wf = int(rng.integers(wr[0], wr[1] + 1))
    Hf = int(round(Wf * 0.75))
    if kind in ("phone", "faded") and rng.random() < 0.4:
        Wf, Hf = Hf, Wf   # a page held upright
    if chrome == "maybe":
        chrome = bool(rng.random() < 0.5)
        aligned = chrome
    scale = float(rng.uniform(*sr)) if sr[0] < sr[1] else 1.0
    W, H = int(round(Wf / scale)), int(round(Hf / scale))
    Wf, Hf = (int(round(W * scale)), int(round(H * scale))) if scale != 1.0 else (W, H)
    default_pal = bool(idx % 2 == 0) if rng.random() < 0.9 else bool(rng.random() < 0.5)
    pal = dict(DEFAULT) if default_pal else shifted_palette(rng)
    bg = (255, 255, 255)
    d = Design(rng, W, H, scale, bg, kind, sizes)
    lay = Layout(d, pal, kind, busy, chrome, aligned)
    # number of squares and class shares
    n = int(np.clip(np.round(math.exp(rng.uniform(math.log(2), math.log(118)))), 2, 118))
    if rng.random() < 0.5:
        n = int(rng.integers(20, 100))
    p = rng.dirichlet([1.2, 1.2, 1.2])
    for i in range(3):
        if rng.random() < 0.12:
            p[i] = 0.0
    if p.sum() <= 0:
        p[int(rng.integers(3))] = 1.0
    p = p / p.sum()
    lay.build(n, p, sizes)
    if len(d.squares) < 2:
        # a very full page: put two squares anywhere free
        for _ in range(2000):
            if len(d.squares) >= 2:
                break
            cls = str(rng.choice(CLASSES))
            d.square(cls, pal[cls], rng.uniform(0, W), rng.uniform(0, H), float(rng.uniform(*sizes)))
    a = render(d)
    info = {}
    a = degrade(kind, a, rng, info)
    if scale != 1.0:
        a = resize(a, Wf, Hf)
        info["scale"] = scale
    a = after_scale(kind, a, rng, info)
    q = info.get("jpeg_q", 80)
    img = Image.fromarray(np.clip(np.round(a), 0, 255).astype(np.uint8))
    name = "%s_s%d_%03d" % (kind, seed, idx)
    rel = "images/%s/%s.jpg" % (kind, name)
    os.makedirs(os.path.join(out_dir, "images", kind), exist_ok=True)
    img.save(os.path.join(out_dir, rel), "JPEG", quality=q, subsampling=2)
    truth_boxes(d, Wf, Hf)
    squares = []
    for sq in d.squares:
        squares.append({k: v for k, v in sq.items() if not k.startswith("_")})
    squares.sort(key=lambda s: (s["box"][1], s["box"][0]))
    counts = {c: sum(1 for s in squares if s["class"] == c) for c in CLASSES}
    rec = {"path": rel, "file": name + ".jpg", "family": kind, "width": Wf, "height": Hf, "counts": counts,
           "total": len(squares), "squares": squares, "palette": {c: hexc(pal[c]) for c in CLASSES},
           "palette_is_default": default_pal, "degradation": info, "distractors": d.distractors}
    return name + ".jpg", rec


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out_pos", nargs="?", help="output folder (same as --out)")
    ap.add_argument("--out", default=None, help="output folder (default /tmp/holdout)")
    ap.add_argument("--seed", type=int, default=101)
    ap.add_argument("--per-kind", type=int, default=8)
    ap.add_argument("--kinds", default=",".join(ALL_KINDS), help="comma list of: " + ",".join(ALL_KINDS))
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--score-from", default="../shared/realistic",
                    help="folder holding score.py and benchlib.py to copy into the set")
    a = ap.parse_args(argv)
    out = a.out or a.out_pos or "/tmp/holdout"
    kinds = [k.strip() for k in a.kinds.split(",") if k.strip()]
    for k in kinds:
        if k not in KIND_SETUP:
            ap.error("unknown kind %r (known: %s)" % (k, ", ".join(ALL_KINDS)))
    os.makedirs(out, exist_ok=True)
    jobs = [(k, i, a.seed, out) for k in kinds for i in range(a.per_kind)]
    images = {}
    if a.jobs > 1:
        with Pool(a.jobs) as pool:
            for name, rec in pool.imap_unordered(make_one, jobs):
                images[name] = rec
                print("%-28s %4dx%-4d squares %3d (gray %d, red %d, pink %d)" % (
                    name, rec["width"], rec["height"], rec["total"], rec["counts"]["gray"], rec["counts"]["red"],
                    rec["counts"]["pink"]), flush=True)
    else:
        for j in jobs:
            name, rec = make_one(j)
            images[name] = rec
            print(name, rec["total"], flush=True)
    truth = {"version": 1, "generator": "make_holdout.py", "seed": a.seed, "families": sorted(set(kinds)),
             "truth_params": {"color_tol": 38.0, "detect_hollow": True, "min_area": 15, "min_extent": 0.45},
             "images": {k: images[k] for k in sorted(images)}}
    with open(os.path.join(out, "truth.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, indent=1)
    for fn in ("score.py", "benchlib.py"):
        src = os.path.join(a.score_from, fn)
        if os.path.exists(src):
            shutil.copyfile(src, os.path.join(out, fn))
        else:
            print("warning: %s not found; copy it into %s" % (src, out), file=sys.stderr)
    print("wrote %d pictures to %s" % (len(images), out))


if __name__ == "__main__":
    main()
