"""Writes AdLib instrument banks (BNK) for tests, from the format's layout.

Header, 28 bytes: version (major 1, minor 0), "ADLIB-", the number of entries in use and the
number of entries (16 bits each), the offsets of the name list and of the instrument data (32
bits each), 8 bytes of zeros. A name entry, 12 bytes: the index of its record in the data, a
flag byte (for the game's drum bank: the note the drum sounds at), a name of up to 8 characters
and its NUL. A record, 30 bytes: percussive flag, voice number, then 13 bytes for the modulator
and 13 for the carrier (key scale level, frequency multiple, feedback, attack, sustain level,
sustaining envelope, decay, release, total level, amplitude modulation, vibrato, key scale rate,
connection), then the modulator's and the carrier's wave select.

As a module: op(), record(), bank(). As a program: bnkwrite.py OUT.bnk [drum] writes a bank of
128 sine instruments (for drums: 128 entries, each a sine at the note of its number).
"""
import struct
import sys

OP_FIELDS = ("ksl", "mult", "fb", "ar", "sl", "eg", "dr", "rr", "tl", "am", "vib", "ksr", "con")


def op(**kw):
    """One operator's 13 bytes; fields not given are 0."""
    unknown = set(kw) - set(OP_FIELDS)
    assert not unknown, unknown
    return bytes(kw.get(f, 0) for f in OP_FIELDS)


def record(mod, car, wave_mod=0, wave_car=0, percussive=0, voice=0):
    r = bytes([percussive, voice]) + mod + car + bytes([wave_mod, wave_car])
    assert len(r) == 30
    return r


def sine():
    """A plain sine on the carrier: the modulator fully attenuated, the carrier at unity
    multiple, full attack, sustaining, a short release."""
    return record(op(mult=1, tl=63, ar=15, eg=1), op(mult=1, ar=15, sl=0, eg=1, rr=6, tl=0))


def bank(entries, stated=None, data_records=None, names_at=28, signature=b"ADLIB-"):
    """entries: (name, record bytes, flag byte). stated: the entry count written in the header
    (default: the real one). data_records: how many records to write (default: all), for banks
    that claim more than they hold."""
    n = len(entries)
    stated = n if stated is None else stated
    recs = [e[1] for e in entries][: n if data_records is None else data_records]
    names = bytearray()
    for i, (name, _, flag) in enumerate(entries):
        names += struct.pack("<HB", i, flag) + name.encode()[:8].ljust(9, b"\0")
    data_at = names_at + len(names)
    head = bytes([1, 0]) + signature + struct.pack("<HHII", stated, stated, names_at, data_at) + bytes(8)
    head = head.ljust(names_at, b"\0")
    return head + bytes(names) + b"".join(recs)


if __name__ == "__main__":
    drum = len(sys.argv) > 2 and sys.argv[2] == "drum"
    ents = [("sine%d" % i, sine(), i if drum else 0) for i in range(128)]
    with open(sys.argv[1], "wb") as f:
        f.write(bank(ents))
