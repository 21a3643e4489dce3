#!/usr/bin/env python3
"""Writes the clip that the window loops while the receiver is missing: a USB
plug pushed into the socket on the side of a computer case.

A RIFF AVI with one RLE8 video stream and a 256-colour palette, 316 x 90
pixels, 18 frames at 5 frames per second, no sound. The stream handler is
'mrle' and biSizeImage is not 0: the animation control refuses other handlers
and shows a clip with biSizeImage 0 as solid black.

Usage: make_usb_clip.py OUTPUT.avi
"""

import struct
import sys

WIDTH, HEIGHT = 316, 90
FRAMES = 18
FRAMES_PER_SECOND = 5
# Frames 0..9 push the plug in; it sits in the socket from frame 10 on.
INSERTED_FROM = 10

# The colours of the picture; the palette's other entries stay black.
PALETTE = [
    (240, 240, 240),  # 0 background, the dialog face of the window
    (48, 48, 52),     # 1 outline
    (218, 214, 202),  # 2 case front
    (196, 192, 180),  # 3 case front, lower part
    (170, 166, 154),  # 4 case side, near edge
    (146, 142, 132),  # 5 case side, far edge
    (18, 18, 20),     # 6 inside of the socket
    (236, 236, 236),  # 7 tongue of the socket
    (232, 235, 240),  # 8 metal, light
    (190, 194, 200),  # 9 metal
    (130, 134, 142),  # 10 metal, dark
    (58, 58, 64),     # 11 plug body
    (104, 104, 112),  # 12 plug body, light edge
    (36, 36, 40),     # 13 cable
    (40, 210, 70),    # 14 lamp lit
    (60, 96, 66),     # 15 lamp dark
    (30, 120, 230),   # 16 arrow
    (255, 255, 255),  # 17 white
    (178, 174, 162),  # 18 drive bay
    (222, 222, 222),  # 19 shadow on the floor
    (150, 154, 160),  # 20 plug body lettering
    (250, 210, 60),   # 21 spark
]
(BACKGROUND, OUTLINE, FRONT, FRONT_LOW, SIDE_NEAR, SIDE_FAR, HOLE, TONGUE, METAL_LIGHT, METAL, METAL_DARK,
 BODY, BODY_LIGHT, CABLE, LAMP_ON, LAMP_OFF, ARROW, WHITE, BAY, FLOOR, LOGO, SPARK) = range(len(PALETTE))

# The case, seen from the front left: its left side recedes to the far edge at x 226.
SIDE = [(226, 13), (258, 4), (258, 86), (226, 79)]
FRONT_FACE = (258, 4, 313, 86)
# The socket in the side, and the line where the plug disappears into it.
SOCKET_Y0, SOCKET_Y1 = 40, 55
SOCKET_X0, SOCKET_X1 = 236, 246
SOCKET_MOUTH = 240
# The plug: metal shell, body, strain relief, cable; y extents.
SHELL_LENGTH, SHELL_Y0, SHELL_Y1 = 22, 43, 52
BODY_LENGTH, BODY_Y0, BODY_Y1 = 36, 38, 57
RELIEF_LENGTH, RELIEF_Y0, RELIEF_Y1 = 10, 42, 53
CABLE_Y0, CABLE_Y1 = 46, 49
# Where the shell's tip is in each pushing frame: fast at first, slowing down
# as it meets the socket.
TIP_START, TIP_INSERTED = 136, SOCKET_MOUTH + 18


class Canvas:
    def __init__(self):
        self.rows = [bytearray([BACKGROUND] * WIDTH) for _ in range(HEIGHT)]

    def pixel(self, x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.rows[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour, clip_x=WIDTH):
        """Fills x0 <= x < x1, y0 <= y < y1, left of clip_x."""
        for y in range(max(y0, 0), min(y1, HEIGHT)):
            for x in range(max(x0, 0), min(x1, clip_x, WIDTH)):
                self.rows[y][x] = colour

    def frame_rect(self, x0, y0, x1, y1, colour, clip_x=WIDTH):
        self.rect(x0, y0, x1, y0 + 1, colour, clip_x)
        self.rect(x0, y1 - 1, x1, y1, colour, clip_x)
        self.rect(x0, y0, x0 + 1, y1, colour, clip_x)
        self.rect(x1 - 1, y0, x1, y1, colour, clip_x)

    def polygon(self, points, colour_at):
        """Fills a convex polygon; colour_at(x, y) picks each pixel's colour."""
        ys = [p[1] for p in points]
        for y in range(max(min(ys), 0), min(max(ys) + 1, HEIGHT)):
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if ay != by and min(ay, by) <= y + 0.5 < max(ay, by):
                    xs.append(ax + (y + 0.5 - ay) * (bx - ax) / (by - ay))
            if len(xs) >= 2:
                for x in range(round(min(xs)), round(max(xs))):
                    self.pixel(x, y, colour_at(x, y))

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.pixel(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def disc(self, cx, cy, r, colour):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                    self.pixel(x, y, colour)


def draw_case(canvas, lamp_lit):
    # Shadow on the floor, then the two faces.
    canvas.polygon([(214, 86), (258, 86), (316, 90), (200, 90)], lambda x, y: FLOOR)
    canvas.polygon(SIDE, lambda x, y: SIDE_FAR if x < 238 else SIDE_NEAR)
    x0, y0, x1, y1 = FRONT_FACE
    canvas.rect(x0, y0, x1, y1, FRONT)
    canvas.rect(x0, 60, x1, y1, FRONT_LOW)
    # Outline of the faces and the edge between them.
    for (ax, ay), (bx, by) in zip(SIDE, SIDE[1:] + SIDE[:1]):
        canvas.line(ax, ay, bx, by, OUTLINE)
    canvas.frame_rect(x0, y0, x1, y1, OUTLINE)
    # Vents at the back of the side panel.
    for y in range(20, 34, 4):
        canvas.line(230, y + 1, 236, y - 1, OUTLINE)
    # Two drive bays, a disk slot, the power button and the lamp on the front.
    for top in (10, 22):
        canvas.rect(264, top, 307, top + 9, BAY)
        canvas.frame_rect(264, top, 307, top + 9, OUTLINE)
        canvas.rect(290, top + 6, 302, top + 7, OUTLINE)
    canvas.rect(272, 38, 300, 41, OUTLINE)
    canvas.disc(285, 66, 6, OUTLINE)
    canvas.disc(285, 66, 4, BAY)
    canvas.rect(284, 62, 287, 67, OUTLINE)
    canvas.rect(281, 77, 290, 81, OUTLINE)
    canvas.rect(282, 78, 289, 80, LAMP_ON if lamp_lit else LAMP_OFF)


def draw_sockets(canvas):
    # The plug's socket and a free one below it: a metal receptacle, its dark
    # inside and the tongue in its upper half.
    for y0 in (SOCKET_Y0, SOCKET_Y1 + 4):
        y1 = y0 + SOCKET_Y1 - SOCKET_Y0
        canvas.rect(SOCKET_X0, y0, SOCKET_X1, y1, METAL)
        canvas.frame_rect(SOCKET_X0, y0, SOCKET_X1, y1, OUTLINE)
        canvas.rect(SOCKET_X0 + 2, y0 + 2, SOCKET_X1 - 2, y1 - 2, HOLE)
        canvas.rect(SOCKET_X0 + 3, y0 + 3, SOCKET_X1 - 2, y0 + 7, TONGUE)


def draw_plug(canvas, tip):
    """The plug with its shell's tip at x = tip; what passes the socket's mouth is inside the case."""
    clip = SOCKET_MOUTH
    shell_x0 = tip - SHELL_LENGTH
    body_x0 = shell_x0 - BODY_LENGTH
    relief_x0 = body_x0 - RELIEF_LENGTH
    canvas.rect(0, CABLE_Y0, relief_x0, CABLE_Y1, CABLE, clip)
    canvas.rect(0, CABLE_Y0, relief_x0, CABLE_Y0 + 1, BODY_LIGHT, clip)
    # Strain relief, tapering towards the cable.
    for i in range(RELIEF_LENGTH):
        inset = (RELIEF_LENGTH - 1 - i) // 3
        canvas.rect(relief_x0 + i, RELIEF_Y0 + inset, relief_x0 + i + 1, RELIEF_Y1 - inset, BODY, clip)
    # Body with a light top edge and the USB trident on its side.
    canvas.rect(body_x0, BODY_Y0, shell_x0, BODY_Y1, BODY, clip)
    canvas.rect(body_x0 + 1, BODY_Y0 + 1, shell_x0 - 1, BODY_Y0 + 3, BODY_LIGHT, clip)
    canvas.frame_rect(body_x0, BODY_Y0, shell_x0, BODY_Y1, OUTLINE, clip)
    lx, ly = body_x0 + 9, (BODY_Y0 + BODY_Y1) // 2
    if lx + 20 < clip:
        canvas.rect(lx, ly, lx + 17, ly + 1, LOGO)
        canvas.disc(lx - 1, ly, 1, LOGO)
        canvas.polygon([(lx + 17, ly - 3), (lx + 21, ly), (lx + 17, ly + 4)], lambda x, y: LOGO)
        canvas.line(lx + 4, ly, lx + 8, ly - 4, LOGO)
        canvas.rect(lx + 8, ly - 4, lx + 12, ly - 3, LOGO)
        canvas.disc(lx + 13, ly - 4, 1, LOGO)
        canvas.line(lx + 7, ly, lx + 10, ly + 3, LOGO)
        canvas.rect(lx + 10, ly + 3, lx + 13, ly + 4, LOGO)
        canvas.rect(lx + 13, ly + 2, lx + 16, ly + 5, LOGO)
    # Metal shell: light above, dark below, with its two square holes.
    canvas.rect(shell_x0, SHELL_Y0, tip, SHELL_Y1, METAL, clip)
    canvas.rect(shell_x0, SHELL_Y0 + 1, tip, SHELL_Y0 + 3, METAL_LIGHT, clip)
    canvas.rect(shell_x0, SHELL_Y1 - 2, tip, SHELL_Y1, METAL_DARK, clip)
    canvas.frame_rect(shell_x0, SHELL_Y0, tip, SHELL_Y1, OUTLINE, clip)
    for hx in (shell_x0 + 5, shell_x0 + 13):
        canvas.rect(hx, SHELL_Y0 + 3, hx + 4, SHELL_Y0 + 6, OUTLINE, clip)


def draw_arrow(canvas, x, y):
    """A push arrow pointing at the socket, its head ending at x."""
    canvas.rect(x - 34, y - 2, x - 9, y + 2, ARROW)
    canvas.polygon([(x - 10, y - 8), (x, y), (x - 10, y + 8)], lambda px, py: ARROW)


def draw_spark(canvas, size):
    """Short rays above and below the plug where it meets the case: it has clicked in."""
    x = SOCKET_MOUTH - 6
    for y, dy in ((BODY_Y0 - 2, -1), (BODY_Y1 + 1, 1)):
        canvas.line(x, y, x - size, y + dy * size, SPARK)
        canvas.line(x + 3, y, x + 3, y + dy * size, SPARK)
        canvas.line(x - 3, y, x - 3 - size, y + dy * (size // 2), SPARK)


def frame(index):
    canvas = Canvas()
    inserted = index >= INSERTED_FROM
    draw_case(canvas, lamp_lit=inserted and index % 2 == 0)
    draw_sockets(canvas)
    if inserted:
        draw_plug(canvas, TIP_INSERTED)
        # The rays grow, then fade with the lamp's blinking.
        held = index - INSERTED_FROM
        if held < 4:
            draw_spark(canvas, 3 + 2 * held)
    else:
        progress = index / INSERTED_FROM
        eased = 1 - (1 - progress) ** 2
        tip = round(TIP_START + (TIP_INSERTED - TIP_START) * eased)
        draw_plug(canvas, tip)
        draw_arrow(canvas, min(tip + 30, SIDE[0][0] - 4), 24)
    return canvas.rows


def rle8(rows):
    """Encodes a bottom-up 8-bit image in RLE8: runs of one colour, and
    literal stretches where the colour changes at every pixel."""
    out = bytearray()
    for y, row in enumerate(reversed(rows)):
        x = 0
        while x < WIDTH:
            run = 1
            while x + run < WIDTH and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 2:
                out += bytes([run, row[x]])
                x += run
                continue
            # A literal stretch: at least three pixels, none starting a run of two.
            end = x + 1
            while end < WIDTH and end - x < 255 and (end + 1 >= WIDTH or row[end] != row[end + 1]):
                end += 1
            count = end - x
            if count < 3:
                for value in row[x:end]:
                    out += bytes([1, value])
            else:
                out += bytes([0, count]) + bytes(row[x:end])
                if count % 2:
                    out.append(0)  # literal stretches end on a word boundary
            x = end
        out += b"\x00\x01" if y == HEIGHT - 1 else b"\x00\x00"
    return bytes(out)


def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")


def riff_list(kind, fourcc, items):
    return chunk(kind, fourcc + b"".join(items))


def clip():
    frames = [rle8(frame(i)) for i in range(FRAMES)]
    largest = max(len(f) for f in frames)
    avih = struct.pack("<14I", 1000000 // FRAMES_PER_SECOND, largest * FRAMES_PER_SECOND, 0,
                       0x10,  # AVIF_HASINDEX
                       FRAMES, 0, 1, largest, WIDTH, HEIGHT, 0, 0, 0, 0)
    strh = (b"vids" + b"mrle" + struct.pack("<IHHIIIIIIiI", 0, 0, 0, 0, 1, FRAMES_PER_SECOND, 0, FRAMES,
                                            largest, -1, 0)
            + struct.pack("<4h", 0, 0, WIDTH, HEIGHT))
    palette = b"".join(bytes([b, g, r, 0]) for r, g, b in PALETTE) + bytes(4 * (256 - len(PALETTE)))
    strf = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8,
                       1,  # BI_RLE8
                       largest, 0, 0, 256, 0) + palette
    header = riff_list(b"LIST", b"hdrl", [
        chunk(b"avih", avih),
        riff_list(b"LIST", b"strl", [chunk(b"strh", strh), chunk(b"strf", strf)]),
    ])
    movi_items = [chunk(b"00dc", f) for f in frames]
    movi = riff_list(b"LIST", b"movi", movi_items)
    # Index offsets count from the 'movi' identifier.
    index = bytearray()
    offset = 4
    for item, data in zip(movi_items, frames):
        index += b"00dc" + struct.pack("<III", 0x10, offset, len(data))  # AVIIF_KEYFRAME
        offset += len(item)
    return riff_list(b"RIFF", b"AVI ", [header, movi, chunk(b"idx1", bytes(index))])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(sys.argv[1], "wb") as out:
        out.write(clip())


if __name__ == "__main__":
    main()
