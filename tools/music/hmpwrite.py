"""Writes HMP songs (the HMI library's MIDI format) for tests, from the format's layout.

A file is a header of 0x388 bytes ("HMIMIDIP013195", the later variant) or 0x308 bytes
("HMIMIDIP", the earlier one) with the file size at 0x20, the track count at 0x30 and the ticks
per second at 0x38; then one chunk per track: its number, the chunk's length (12-byte head
included), an id, and the track's events. Delta times are HMI's: 7 bits per byte, least
significant group first, the last byte marked by its top bit. Messages of the same status
follow each other in running status unless asked otherwise; a meta event or a system-exclusive
message becomes the running status itself, so the next channel message carries its status.

As a module: track(), song(). As a program: hmpwrite.py OUT.hmp NOTE SECONDS [TPS] writes a song
of one note held for that long on channel 1, program 0.
"""
import struct
import sys


def delta(n):
    """HMI delta time: least significant 7 bits first, top bit set on the last byte."""
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if not n:
            out.append(b | 0x80)
            return bytes(out)
        out.append(b)


def sysex_len(n):
    """A system-exclusive length: 7 bits per byte, least significant first, a clear top bit ends it."""
    out = bytearray()
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


def meta(kind, data=b""):
    return bytes([0xFF, kind, len(data)]) + data


def sysex(data, status=0xF0):
    return bytes([status]) + sysex_len(len(data)) + data


def note_on(ch, note, vel):
    return bytes([0x90 | ch, note, vel])


def note_off(ch, note, vel=0):
    return bytes([0x80 | ch, note, vel])


def control(ch, num, val):
    return bytes([0xB0 | ch, num, val])


def program(ch, prog):
    return bytes([0xC0 | ch, prog])


def bend(ch, value):
    return bytes([0xE0 | ch, value & 0x7F, value >> 7])


def track(events, running=True, end=True):
    """The events of one track: (absolute tick, message bytes), in time order."""
    out = bytearray()
    last, status = 0, None
    for tick, msg in events:
        assert tick >= last, "events out of order"
        out += delta(tick - last)
        last = tick
        if running and msg[0] < 0xF0 and msg[0] == status:
            out += msg[1:]
        else:
            out += msg
        status = msg[0]
    if end:
        out += delta(0) + meta(0x2F)
    return bytes(out)


def chunk(number, data):
    return struct.pack("<III", number, 12 + len(data), 0) + data


def song(tracks, tps=120, variant="013195", min_size=1024, raw_tracks=None):
    """A whole file. tracks: lists of events (see track()) or ready track bytes; raw_tracks
    replaces the chunks entirely (for damaged files). The file is padded with zeros to at least
    min_size bytes, as the smallest real songs are."""
    head_size = 0x388 if variant == "013195" else 0x308
    head = bytearray(head_size)
    head[0:8] = b"HMIMIDIP"
    if variant:
        head[8:8 + len(variant)] = variant.encode()
    body = bytearray()
    if raw_tracks is not None:
        body += raw_tracks
    else:
        for i, t in enumerate(tracks):
            body += chunk(i, t if isinstance(t, (bytes, bytearray)) else track(t))
    data = head + body
    if len(data) < min_size:
        data += bytes(min_size - len(data))
    struct.pack_into("<I", data, 0x20, len(data))
    struct.pack_into("<I", data, 0x30, len(tracks))
    struct.pack_into("<I", data, 0x38, tps)
    return bytes(data)


def one_note(note, seconds, tps=120, ch=0, vel=127, prog=0):
    ticks = int(seconds * tps)
    return song([[(0, program(ch, prog)), (0, control(ch, 7, 127)), (0, note_on(ch, note, vel)),
                  (ticks, note_off(ch, note))]], tps=tps)


if __name__ == "__main__":
    out, note, secs = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    tps = int(sys.argv[4]) if len(sys.argv) > 4 else 120
    with open(out, "wb") as f:
        f.write(one_note(note, secs, tps))
