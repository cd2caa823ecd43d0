"""Writes the program's icon (resource 1): a 32x32 and a 16x16 image, a red "Z" on black,
as a plain .ico file. Usage: make_icon.py OUT.ico"""
import struct
import sys


def image(n):
    rows = []
    t = max(2, n // 8)  # stroke width
    for y in range(n):
        row = []
        for x in range(n):
            top = y < t + 1 and 1 <= x < n - 1
            bottom = y >= n - t - 1 and 1 <= x < n - 1
            diag = abs((n - 1 - y) - x) < t and t <= y < n - t
            border = x in (0, n - 1) or y in (0, n - 1)
            if top or bottom or diag:
                px = (40, 40, 220, 255)  # blue, green, red, alpha
            elif border:
                px = (60, 60, 60, 255)
            else:
                px = (0, 0, 0, 255)
            row.append(px)
        rows.append(row)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(p) for row in reversed(rows) for p in row)  # bottom-up
    mask_row = ((n + 31) // 32) * 4
    mask = bytes(mask_row * n)
    return header + pixels + mask


def main():
    imgs = [image(32), image(16)]
    out = struct.pack("<HHH", 0, 1, len(imgs))
    offset = 6 + 16 * len(imgs)
    for n, data in zip((32, 16), imgs):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(imgs)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


main()
