#!/usr/bin/env python3
"""Draws Penderlin's toolbar images and application icon as XPM files.

The XPM files beside this script are the sources the build compiles in; this
script is how they were made, kept so the artwork can be redrawn. Run it from
anywhere:  python3 res/make_icons.py

Each picture is drawn in full colour with soft shading, then reduced to an
exact number of colours (the toolbar's images carry a fixed palette size each)
with a median cut, so every palette entry is used by some pixel. The first
palette entry is always the transparent colour "None".
"""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Printable characters for pixel keys; the space is kept for "None".
KEY_CHARS = ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
             "0123456789.#+@$%&*=-;:>,<'/|()[]{}!~^")


class Canvas:
    """A square picture of optional (r, g, b) float colours."""

    def __init__(self, size):
        self.size = size
        self.px = [[None] * size for _ in range(size)]

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = colour

    def fill(self, inside, shade):
        """Colours every pixel whose centre lies inside the shape."""
        for y in range(self.size):
            for x in range(self.size):
                if inside(x + 0.5, y + 0.5):
                    self.put(x, y, shade(x, y))

    def outline(self, inside, shade):
        """Colours the pixels of a shape that touch its outside."""
        edge = []
        for y in range(self.size):
            for x in range(self.size):
                if not inside(x + 0.5, y + 0.5):
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    if not inside(x + dx + 0.5, y + dy + 0.5):
                        edge.append((x, y))
                        break
        for x, y in edge:
            self.put(x, y, shade(x, y))


# Shapes: predicates over a point.

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            xa, ya = points[i]
            xb, yb = points[(i + 1) % n]
            if (ya > y) != (yb > y):
                cross = xa + (y - ya) * (xb - xa) / (yb - ya)
                if x < cross:
                    result = not result
        return result
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def bar(xa, ya, xb, yb, half_width):
    """A thick line segment with square ends."""
    length = math.hypot(xb - xa, yb - ya)
    ux, uy = (xb - xa) / length, (yb - ya) / length

    def inside(x, y):
        along = (x - xa) * ux + (y - ya) * uy
        across = -(x - xa) * uy + (y - ya) * ux
        return -half_width <= along <= length + half_width and abs(across) <= half_width
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


# Shading: a base colour lit from the top left, with a small per-pixel
# variation so that neighbouring pixels differ slightly.

def lit(base, size, strength=0.35, grain=6.0):
    r0, g0, b0 = base

    def shade(x, y):
        t = 1.0 + strength * (0.5 - (x + y) / (2.0 * size))
        wobble = ((x * 7 + y * 13) % 11 - 5) / 5.0 * grain
        wobble2 = ((x * 5 + y * 3) % 7 - 3) / 3.0 * grain
        return (r0 * t + wobble, g0 * t + wobble2, b0 * t - wobble)
    return shade


def flat(base):
    return lambda x, y: base


# Median cut down to an exact palette size.

def clamp(v):
    return max(0, min(255, int(round(v))))


def median_cut(colours, count):
    unique = sorted(set(colours))
    if len(unique) < count:
        raise SystemExit("only %d colours drawn, %d needed" % (len(unique), count))
    boxes = [unique]
    while len(boxes) < count:
        best, best_range, best_channel = None, -1, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for c in range(3):
                values = [col[c] for col in box]
                spread = max(values) - min(values)
                if spread > best_range:
                    best, best_range, best_channel = i, spread, c
        box = sorted(boxes.pop(best), key=lambda col: col[best_channel])
        middle = len(box) // 2
        boxes += [box[:middle], box[middle:]]
    mapping, palette = {}, []
    for box in boxes:
        mean = tuple(clamp(sum(col[c] for col in box) / len(box)) for c in range(3))
        while mean in palette:  # keep entries distinct
            mean = (mean[0], mean[1], (mean[2] + 1) % 256)
        palette.append(mean)
        for col in box:
            mapping[col] = mean
    return mapping, palette


def keys(count, width):
    if width == 1:
        return list(KEY_CHARS[:count])
    out = []
    for a in KEY_CHARS:
        for b in KEY_CHARS:
            out.append(a + b)
    return out[:count]


def write_xpm(name, canvas, colour_count, chars_per_pixel):
    size = canvas.size
    quantised = [[None if c is None else tuple(clamp(v) for v in c) for c in row]
                 for row in canvas.px]
    opaque = [c for row in quantised for c in row if c is not None]
    mapping, palette = median_cut(opaque, colour_count - 1)
    none_key = " " * chars_per_pixel
    colour_keys = dict(zip(palette, keys(len(palette), chars_per_pixel)))
    lines = ['"%d %d %d %d",' % (size, size, colour_count, chars_per_pixel),
             '"%s c None",' % none_key]
    for colour in palette:
        lines.append('"%s c #%02X%02X%02X",' % ((colour_keys[colour],) + colour))
    for y, row in enumerate(quantised):
        text = "".join(none_key if c is None else colour_keys[mapping[c]] for c in row)
        lines.append('"%s"%s' % (text, "," if y + 1 < size else ""))
    body = "\n".join(lines)
    with open(os.path.join(HERE, name + ".xpm"), "w") as f:
        f.write("/* XPM */\nstatic const char *const %s_xpm[] = {\n%s\n};\n" % (name, body))


# The pictures.

S = 24
DARK = (40, 40, 48)


def draw_new():
    """A blank page with a folded corner."""
    c = Canvas(S)
    page = polygon([(4, 1), (15, 1), (20, 6), (20, 23), (4, 23)])
    c.fill(page, lit((246, 246, 240), S, 0.25, 5))
    fold = polygon([(15, 1), (15, 6), (20, 6)])
    c.fill(fold, lit((196, 198, 210), S, 0.3, 5))
    c.outline(page, lit((70, 72, 90), S, 0.3, 6))
    for y in (10, 13, 16, 19):
        c.fill(rect(7, y, 17, y + 1), lit((150, 160, 190), S, 0.3, 6))
    return c


def draw_open():
    """A yellow folder whose front flap swings open."""
    c = Canvas(S)
    back = polygon([(1, 5), (8, 5), (10, 7), (21, 7), (21, 20), (1, 20)])
    c.fill(back, lit((214, 160, 40), S, 0.5, 8))
    c.outline(back, lit((120, 80, 10), S, 0.4, 8))
    page = rect(4, 9, 19, 16)
    c.fill(page, lit((250, 250, 246), S, 0.2, 6))
    front = polygon([(1, 21), (5, 11), (23, 11), (19, 21)])
    c.fill(front, lit((250, 208, 80), S, 0.6, 9))
    c.outline(front, lit((150, 100, 20), S, 0.4, 8))
    return c


def draw_add():
    """A green plus."""
    c = Canvas(S)
    plus = union(rect(9, 2, 15, 22), rect(2, 9, 22, 15))
    c.fill(plus, lit((60, 170, 60), S, 0.6, 7))
    c.outline(plus, lit((20, 90, 20), S, 0.4, 6))
    return c


def draw_delete():
    """A red cross."""
    c = Canvas(S)
    cross = union(bar(4.5, 4.5, 19.5, 19.5, 3.6), bar(19.5, 4.5, 4.5, 19.5, 3.6))
    c.fill(cross, lit((220, 40, 40), S, 0.7, 10))
    c.outline(cross, lit((110, 10, 10), S, 0.5, 8))
    return c


def draw_extract():
    """A blue arrow rising out of an open box."""
    c = Canvas(S)
    box = rect(1, 11, 23, 24)
    c.fill(box, lit((180, 130, 80), S, 0.6, 9))
    c.outline(box, lit((100, 65, 30), S, 0.4, 8))
    opening = rect(3, 11, 21, 14)
    c.fill(opening, lit((90, 60, 30), S, 0.4, 8))
    arrow = union(rect(9, 6, 15, 17), polygon([(4, 7), (12, 0), (20, 7)]))
    c.fill(arrow, lit((40, 110, 220), S, 0.6, 9))
    c.outline(arrow, lit((10, 40, 120), S, 0.4, 8))
    return c


def draw_execute():
    """A grey gear."""
    c = Canvas(S)
    cx = cy = 12

    def gear(x, y):
        r = math.hypot(x - cx, y - cy)
        angle = math.atan2(y - cy, x - cx)
        tooth = math.cos(8 * angle) > -0.15
        return (r <= 8.0 or (tooth and r <= 11.0)) and r >= 3.5
    c.fill(gear, lit((150, 155, 165), S, 0.6, 8))
    c.outline(gear, lit((60, 62, 70), S, 0.4, 6))
    return c


def draw_exit():
    """An open brown door in its frame, with a green arrow leaving."""
    c = Canvas(S)
    frame = rect(3, 1, 17, 23)
    c.fill(frame, lit((60, 60, 70), S, 0.3, 6))
    opening = rect(5, 3, 15, 23)
    c.fill(opening, lit((20, 20, 28), S, 0.3, 4))
    door = polygon([(5, 3), (11, 6), (11, 23), (5, 23)])
    c.fill(door, lit((170, 105, 50), S, 0.6, 9))
    c.outline(door, lit((90, 50, 20), S, 0.4, 6))
    c.put(9, 14, (250, 220, 90))
    arrow = union(rect(12, 11, 20, 14), polygon([(19, 7), (24, 12.5), (19, 18)]))
    c.fill(arrow, lit((60, 180, 70), S, 0.5, 8))
    return c


def draw_app_icon():
    """An archive box under a magnifying glass, in sixteen colours."""
    c = Canvas(32)
    lid = polygon([(2, 10), (8, 4), (26, 4), (30, 10)])
    c.fill(lid, flat((210, 160, 100)))
    box = rect(2, 10, 26, 30)
    c.fill(box, flat((180, 120, 60)))
    side = polygon([(26, 10), (30, 10), (30, 26), (26, 30)])
    c.fill(side, flat((140, 90, 40)))
    c.fill(rect(2, 26, 26, 30), flat((160, 105, 50)))
    c.fill(polygon([(13, 4), (17, 4), (17, 10), (13, 10)]), flat((232, 200, 140)))
    c.fill(rect(10, 14, 18, 17), flat((240, 230, 200)))
    c.outline(union(lid, box, side), flat((80, 50, 20)))
    handle = bar(24, 24, 30, 30, 1.6)
    c.fill(handle, flat((60, 60, 70)))
    lens = disc(19, 19, 7)
    c.fill(lens, flat((190, 225, 250)))
    c.fill(disc(17, 17, 2.5), flat((245, 250, 255)))
    ring = minus(disc(19, 19, 7.6), disc(19, 19, 6.0))
    c.fill(ring, flat((40, 40, 50)))
    c.put(5, 13, (120, 200, 120))
    c.put(6, 13, (200, 60, 60))
    c.put(5, 14, (60, 100, 200))
    c.put(6, 14, (240, 200, 60))
    return c


def main():
    tools = [("new", draw_new, 136), ("open", draw_open, 199), ("add", draw_add, 128),
             ("delete", draw_delete, 240), ("extract", draw_extract, 277),
             ("execute", draw_execute, 110), ("exit", draw_exit, 140)]
    for name, draw, colours in tools:
        write_xpm(name, draw(), colours, 2)
    write_xpm("penderlinicon", draw_app_icon(), 16, 1)


if __name__ == "__main__":
    main()
