"""Writes the songs and banks the music tests read, with the fixture makers of tools/music."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "music"))
import bnkwrite as B  # noqa: E402
import hmpwrite as H  # noqa: E402


def two_tracks():
    """Two tracks whose events interleave in time, with running status, a text meta event and a
    system-exclusive message in between."""
    t0 = [(0, H.program(0, 5)), (0, H.note_on(0, 60, 100)), (10, H.note_on(0, 64, 90)),
          (10, H.meta(0x01, b"hello")), (20, H.note_on(0, 67, 80)), (30, H.note_off(0, 60)),
          (30, H.note_off(0, 64))]
    t1 = [(0, H.control(1, 7, 100)), (5, H.sysex(b"\x7e\x7f\x09\x01\xf7")), (10, H.note_on(1, 48, 70)),
          (25, H.bend(1, 16383)), (40, H.note_on(1, 48, 0))]
    return [t0, t1]


def loop_song(start=480, end=3840, marks=None):
    ev = [(0, H.note_on(0, 50, 100))]
    marks = marks if marks is not None else [(start, 110), (end, 111)]
    for tick, cc in marks:
        ev.append((tick, H.control(0, cc, 0)))
    ev += [(480, H.note_on(0, 60, 100)), (1000, H.note_on(0, 62, 100)), (3800, H.note_on(0, 64, 100)),
           (3840, H.note_on(0, 65, 100)), (4000, H.note_on(0, 67, 100))]
    ev.sort(key=lambda e: e[0])
    return H.song([ev], tps=960)


def raw_chunk(number, data, length=None):
    return struct.pack("<III", number, 12 + len(data) if length is None else length, 0) + data


def main(out):
    os.makedirs(out, exist_ok=True)

    def put(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    put("new.hmp", H.song(two_tracks(), tps=120, variant="013195"))
    put("old.hmp", H.song(two_tracks(), tps=120, variant=""))
    put("tempo0.hmp", H.song(two_tracks(), tps=0))
    put("loop.hmp", loop_song())
    put("loop_3820.hmp", loop_song(end=3820))  # the loop ends between two events
    # a loop whose end marker comes after the last event
    put("loop_tail.hmp", H.song([[(0, H.note_on(0, 50, 100)), (120, H.control(0, 110, 0)), (120, H.note_on(0, 64, 90)),
                                  (180, H.note_off(0, 64)), (240, H.control(0, 111, 0))]], tps=120))
    put("loop_end_first.hmp", loop_song(marks=[(100, 111), (480, 110)]))
    put("loop_same_tick.hmp", loop_song(marks=[(480, 110), (480, 111)]))
    put("short.hmp", H.song(two_tracks())[:1023])
    put("foreign.hmp", b"MThd" + H.song(two_tracks())[4:])
    put("empty.hmp", H.song([[(0, H.control(0, 110, 0))]]))
    good = H.track([(0, H.note_on(0, 60, 100)), (10, H.note_off(0, 60))])
    # a track count far beyond the chunks there are
    forged = bytearray(H.song([good]))
    struct.pack_into("<I", forged, 0x30, 0xFFFFFFFF)
    put("tracks_forged.hmp", bytes(forged))
    # a chunk that claims more bytes than the file has, then nothing
    put("chunk_forged.hmp", H.song([good], raw_tracks=raw_chunk(0, good, 0x7FFFFFF0)))
    # a chunk length of 11: the reading ends there, the track after it is not read
    put("chunk_short.hmp", H.song([good, good], raw_tracks=raw_chunk(0, good) + raw_chunk(1, good, 11) +
                                  raw_chunk(2, H.track([(0, H.note_on(0, 70, 100))]))))
    # a delta time that never ends: two events, then delta bytes without an end to the data's end
    endless = H.track([(0, H.note_on(0, 60, 100)), (10, H.note_off(0, 60))], end=False) + b"\x01" * 64
    put("delta_endless.hmp", H.song([endless], raw_tracks=raw_chunk(0, endless)))
    # running status with no status before it: the track's first event has data bytes only
    nostatus = H.delta(0) + b"\x3c\x64" + H.delta(5) + b"\x90\x3e\x64"
    put("no_status.hmp", H.song([nostatus, good], raw_tracks=raw_chunk(0, nostatus) + raw_chunk(1, good)))
    put("win_ko.hmp", H.song(two_tracks()))
    # many events of one tick in each of three tracks: reading order must survive the sort
    put("chords.hmp", H.song([[(0, H.note_on(t, 20 + n, 100)) for n in range(30)] for t in range(3)]))
    # General MIDI: 1,000 ticks per second, so a tick is a millisecond
    put("gm.hmp", H.song([[(0, H.control(0, 7, 100)), (0, H.note_on(0, 60, 64)), (0, H.note_on(0, 64, 127)),
                           (200, H.note_off(0, 60)), (250, H.control(0, 10, 30)), (300, H.note_off(0, 64))]],
                         tps=1000))

    sine = B.sine()
    mel = [("sine%d" % i, sine, 0) for i in range(128)]
    # program 5: a distinctive instrument, every byte its own offset + 1 (cut to each field's bits)
    mel[5] = ("marked", bytes(range(1, 31)), 0)
    put("melodic.bnk", B.bank(mel))
    drums = [("Blank%d" % i if i != 36 else "kick", sine if i != 36 else bytes(range(31, 61)), 40 + (i % 20))
             for i in range(128)]
    drums[36] = ("kick", bytes(range(31, 61)), 50)
    put("drum.bnk", B.bank(drums))
    put("claims_more.bnk", B.bank(mel[:20], stated=128, data_records=20))
    put("cut.bnk", B.bank(mel)[:28 + 12 * 128 + 30 * 10 + 7])
    put("foreign.bnk", B.bank(mel, signature=b"ADLIB_"))
    put("tiny.bnk", B.bank([])[:27])
    put("none.bnk", B.bank([]))


if __name__ == "__main__":
    main(sys.argv[1])
