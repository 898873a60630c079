"""Screenshots as plain RGB pixels: reading the PPM that import writes, saving PNG, comparing regions."""

import struct
import zlib


class Image:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 per pixel, rows top to bottom

    @classmethod
    def from_ppm(cls, data):
        # P6 header: magic, width, height, maxval, each followed by white space.
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise ValueError("expected an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        pos += 1
        rgb = data[pos:pos + width * height * 3]
        if len(rgb) != width * height * 3:
            raise ValueError("truncated PPM")
        return cls(width, height, bytes(rgb))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def crop(self, x, y, w, h):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        rows = [self.rgb[(r * self.width + x0) * 3:(r * self.width + x1) * 3] for r in range(y0, y1)]
        return Image(max(0, x1 - x0), max(0, y1 - y0), b"".join(rows))

    def png(self):
        def chunk(kind, payload):
            body = kind + payload
            return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        stride = self.width * 3
        raw = b"".join(b"\x00" + self.rgb[r * stride:(r + 1) * stride] for r in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                + chunk(b"IEND", b""))

    def save_png(self, path):
        with open(path, "wb") as f:
            f.write(self.png())
        return path


def changed_pixels(a, b, threshold=24):
    """Pixels of two same-sized images whose colours differ by more than threshold in some channel."""
    if (a.width, a.height) != (b.width, b.height):
        raise ValueError("images differ in size")
    stride = a.width * 3
    count = 0
    for r in range(a.height):
        ra = a.rgb[r * stride:(r + 1) * stride]
        rb = b.rgb[r * stride:(r + 1) * stride]
        if ra == rb:
            continue
        for i in range(0, stride, 3):
            if (abs(ra[i] - rb[i]) > threshold or abs(ra[i + 1] - rb[i + 1]) > threshold
                    or abs(ra[i + 2] - rb[i + 2]) > threshold):
                count += 1
    return count


def ramp_colour(i):
    """Colour i (0-255) of the spectrum's default colour scheme, the blue-cyan-green-yellow-red-magenta ramp."""
    def div(a, b):
        q = abs(a) // b
        return q if a >= 0 else -q

    if i <= 42:
        return 0, 0, div(255 * i, 43)
    if i <= 86:
        return 0, div(255 * (i - 43), 43), 255
    if i <= 119:
        return 0, 255, 255 + div(255 * (87 - i), 32)
    if i <= 153:
        return div(255 * (i - 120), 33), 255, 0
    if i <= 216:
        return 255, 255 + div(255 * (154 - i), 62), 0
    return 255, 0, div(128 * (i - 217), 38)


_RAMP = [ramp_colour(i) for i in range(256)]


def ramp_index(rgb, max_distance=40):
    """Index of the nearest ramp colour, or None when the pixel is not a ramp colour (a grid line, a label)."""
    best, best_d = None, max_distance * max_distance + 1
    r, g, b = rgb
    for i, (cr, cg, cb) in enumerate(_RAMP):
        d = (r - cr) ** 2 + (g - cg) ** 2 + (b - cb) ** 2
        if d < best_d:
            best, best_d = i, d
    return best


def column_levels(img, x0, y0, width, height):
    """Mean ramp index of each column of a waterfall region; None for a column without ramp colours."""
    cache = {}
    levels = []
    for x in range(x0, x0 + width):
        values = []
        for y in range(y0, y0 + height):
            p = img.pixel(x, y)
            if p not in cache:
                cache[p] = ramp_index(p)
            if cache[p] is not None:
                values.append(cache[p])
        levels.append(sum(values) / len(values) if values else None)
    return levels


def count_colour_run(img, y, x0, x1, colour, tolerance=40):
    """Pixels in row y from x0 on, up to x1, that have colour: the length of a bar drawn in that colour."""
    count = 0
    for x in range(x0, x1):
        p = img.pixel(x, y)
        if all(abs(p[k] - colour[k]) <= tolerance for k in range(3)):
            count += 1
    return count
