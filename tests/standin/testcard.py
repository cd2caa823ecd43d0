"""The stand-in game's test card and palette.

The stand-in copies this card into its back buffer every frame, draws its
dynamic band over rows DYN_TOP..199 and hands the result to the game's video
routines.  Rows 0..STATIC_ROWS-1 never change, so a screenshot of them can be
compared bit for bit with `card()` (palette indices) or `rgb_card()` (8-bit
colours as the presenters show them, value * 255 / 63).

Generated from this file at build time, so the picture the stand-in shows and
the picture tests expect can never drift apart.
"""

WIDTH = 320
HEIGHT = 200
STATIC_ROWS = 176  # rows 0..175 are the static card
DYN_TOP = 176      # rows 176..199: frame bits, tick bits, held keys

# Palette indices with a fixed meaning.
BLACK, WHITE, YELLOW, CYAN, GREEN, MAGENTA, RED, BLUE, GREY32, DARK, ORANGE = range(11)
BAR_COLOURS = [WHITE, YELLOW, CYAN, GREEN, MAGENTA, RED, BLUE, GREY32]
BG_FILL = MAGENTA  # the scroll background outside the copied card

# Dynamic band: three rows of cells.
FRAME_BAND = (176, 184)  # rows [176, 184): 32 cells, bit 31 of the frame count first
TICK_BAND = (184, 192)   # rows [184, 192): 32 cells of tick_var, bit 31 first
KEY_BAND = (192, 200)    # rows [192, 200): 128 cells of key_down_table
BIT_CELL_X0, BIT_CELL_STEP, BIT_CELL_W = 0, 10, 8
KEY_CELL_X0, KEY_CELL_STEP, KEY_CELL_W = 32, 2, 1
ON, OFF, KEY_ON, KEY_OFF = WHITE, DARK, ORANGE, DARK


def palette():
    """256 entries of (red, green, blue), 6-bit DAC values 0..63."""
    fixed = [
        (0, 0, 0), (63, 63, 63), (63, 63, 0), (0, 63, 63), (0, 63, 0), (63, 0, 63),
        (63, 0, 0), (0, 0, 63), (32, 32, 32), (16, 16, 16), (63, 32, 0),
        (32, 0, 0), (0, 32, 0), (0, 0, 32), (32, 63, 32), (1, 2, 3),
    ]
    pal = list(fixed)
    pal += [(v, v, v) for v in range(64)]          # 16..79 grey ramp
    pal += [(v, 0, 0) for v in range(64)]          # 80..143 red ramp
    pal += [(0, v, 0) for v in range(64)]          # 144..207 green ramp
    pal += [(0, 0, v + 16) for v in range(48)]     # 208..255 blue ramp 16..63
    assert len(pal) == 256
    return pal


def palette_bytes():
    return bytes(c for rgb in palette() for c in rgb)


def card():
    """The 320x200 indices the stand-in starts every frame from (top row first).

    Only rows 0..STATIC_ROWS-1 are what the screen shows; the dynamic band is
    drawn over rows DYN_TOP..199 (black here)."""
    px = bytearray(WIDTH * HEIGHT)
    for y in range(STATIC_ROWS):
        for x in range(WIDTH):
            if y < 100:
                c = BAR_COLOURS[x // 40]
            elif y < 120:
                c = 16 + x // 5
            elif y < 140:
                c = 80 + x // 5
            elif y < 160:
                c = 144 + x // 5
            elif y < 175:
                c = 208 + x * 48 // WIDTH
            else:
                c = WHITE if x % 2 == 0 else BLACK  # row 175: one-pixel checker
            px[y * WIDTH + x] = c
    # corner markers, so shifts and mirror images show
    for y in range(4):
        for x in range(4):
            px[y * WIDTH + x] = RED
            px[y * WIDTH + WIDTH - 4 + x] = CYAN
            px[(96 + y) * WIDTH + x] = BLUE
    px[50 * WIDTH + 160] = BLACK  # a lone pixel in the middle of the bars
    return bytes(px)


def static_region():
    """The indices of rows 0..STATIC_ROWS-1 only."""
    return card()[: STATIC_ROWS * WIDTH]


def rgb(index, pal=None):
    """8-bit colour of an index as the presenters show it (value * 255 / 63)."""
    r, g, b = (pal or palette())[index]
    return (r * 255 // 63, g * 255 // 63, b * 255 // 63)


def rgb_card(rows=STATIC_ROWS):
    """Rows 0..rows-1 of the card as (r, g, b) triples, row-major."""
    pal = palette()
    lut = [rgb(i, pal) for i in range(256)]
    return [lut[i] for i in card()[: rows * WIDTH]]


def decode_dynamic(indices):
    """Reads frame count, tick count and held game key codes back from a
    320x200 index picture of the stand-in (e.g. a screenshot mapped to indices)."""
    def bits(row):
        v = 0
        for i in range(32):
            v = (v << 1) | (indices[row * WIDTH + BIT_CELL_X0 + i * BIT_CELL_STEP] == ON)
        return v
    keys = [k for k in range(128)
            if indices[KEY_BAND[0] * WIDTH + KEY_CELL_X0 + k * KEY_CELL_STEP] == KEY_ON]
    return bits(FRAME_BAND[0]), bits(TICK_BAND[0]), keys


if __name__ == "__main__":
    import sys
    out = sys.argv[1]
    with open(out + "/card.bin", "wb") as f:
        f.write(card())
    with open(out + "/palette.bin", "wb") as f:
        f.write(palette_bytes())
