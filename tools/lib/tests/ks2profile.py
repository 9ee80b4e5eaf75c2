#!/usr/bin/env python3
"""The shooter's player profiles "ks2plyrs.sav" through Python's struct module.

  ks2profile.py dump FILE   every field, as the ks2profile tool prints it
  ks2profile.py cases DIR   writes the files the profile loading is tested on

The file: b"FPBC", a little-endian uint32 version, then 1768-byte records.
"""
import struct
import sys

RECORD = 1768
# name, offset, kind ('i' int32, 's' text, 'b' bytes), size of one value, count
FIELDS = [
    ("kept0", 0, "i", 4, 1), ("name", 4, "s", 16, 1), ("kept20", 20, "i", 4, 5),
    ("campaign", 40, "i", 4, 1), ("kept44", 44, "i", 4, 1), ("missionDone", 48, "i", 4, 30),
    ("campaignBits", 168, "i", 4, 16), ("chatMacros", 232, "s", 40, 10), ("face", 632, "i", 4, 1),
    ("flag", 636, "i", 4, 1), ("mpKills", 640, "i", 4, 1), ("kept644", 644, "i", 4, 1),
    ("mpDeaths", 648, "i", 4, 1), ("kept652", 652, "i", 4, 2), ("mpTeamWins", 660, "i", 4, 1),
    ("kept664", 664, "i", 4, 1), ("campaignKills", 668, "i", 4, 1), ("kept672", 672, "i", 4, 1),
    ("missionsCompleted", 676, "i", 4, 1), ("kept680", 680, "i", 4, 2), ("campaignDeaths", 688, "i", 4, 1),
    ("kept692", 692, "i", 4, 1), ("loadout", 696, "i", 4, 5), ("kept716", 716, "i", 4, 5),
    ("bindings", 736, "i", 4, 58 * 3), ("kept1432", 1432, "i", 4, 6), ("mouseSensitivity", 1456, "i", 4, 1),
    ("flipMouse", 1460, "i", 4, 1), ("effectsLevel", 1464, "i", 4, 1), ("musicLevel", 1468, "i", 4, 1),
    ("ambientLevel", 1472, "i", 4, 1), ("scopeZoom", 1476, "i", 4, 1), ("voiceFullDuplex", 1480, "i", 4, 1),
    ("voiceGain", 1484, "i", 4, 1), ("voiceActivation", 1488, "i", 4, 1), ("activationLevel", 1492, "i", 4, 1),
    ("scopeSensitivity", 1496, "i", 4, 1), ("kept1500", 1500, "b", 268, 1),
]
# The demo key bindings (key, mouse kind), the defaults of "ks2.ksk".
DEFAULT_KEYS = [
    (37, 0), (39, 0), (38, 0), (40, 0), (34, 3), (35, 0), (46, 0), (32, 0), (17, 1), (83, 2), (16, 0), (8, 0),
    (66, 0), (49, 0), (50, 0), (51, 0), (52, 0), (53, 0), (54, 0), (55, 0), (56, 0), (57, 0), (48, 0), (187, 0),
    (189, 0), (84, 0), (89, 0), (87, 0), (65, 0), (86, 0), (68, 0), (77, 0), (80, 0), (190, 0), (186, 0), (76, 0),
    (9, 0), (79, 0), (82, 0), (70, 0), (71, 0), (67, 0), (72, 0), (81, 0), (36, 0), (88, 0), (90, 0), (78, 0),
    (73, 0), (111, 0), (106, 0), (109, 0), (107, 0), (99, 0), (97, 0), (96, 0), (110, 0), (220, 0),
]


def text(raw):
    out = ""
    for b in raw:
        if b == 0:
            break
        out += chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\' else "\\x%02x" % b
    return '"' + out + '"'


def dump(data):
    if len(data) < 8:
        return None
    magic, version = struct.unpack_from("<II", data, 0)
    lines = ["magic 0x%08x" % magic, "version %d" % version]
    count = (len(data) - 8) // RECORD
    for p in range(count):
        base = 8 + p * RECORD
        for name, offset, kind, size, n in FIELDS:
            values = []
            for i in range(n):
                at = base + offset + size * i
                if kind == "i":
                    values.append(str(struct.unpack_from("<i", data, at)[0]))
                elif kind == "b":
                    values.append(data[at:at + size].hex())
                else:
                    values.append(text(data[at:at + size]))
            lines.append("p%d.%s %s" % (p, name, " ".join(values)))
    rest = len(data) - 8 - count * RECORD
    if rest:
        lines.append("trailing %d" % rest)
    return "\n".join(lines) + "\n"


def record(name="", **ints):
    """A profile with the defaults of a new one, `name` and the given ints."""
    r = bytearray(RECORD)
    struct.pack_into("<5i", r, 696, 5, 10, 21, 1, 26)
    for i, (key, mouse) in enumerate(DEFAULT_KEYS):
        struct.pack_into("<3i", r, 736 + 12 * i, key, mouse, 0)
    struct.pack_into("<6i", r, 1456, 128, 0, 255, 255, 200, 0)
    struct.pack_into("<2i", r, 1480, 1, 127)
    r[4:4 + len(name)] = name.encode()
    for field, value in ints.items():
        offset = {"face": 632, "flag": 636, "mpKills": 640, "campaignKills": 668, "missionsCompleted": 676,
                  "voiceFullDuplex": 1480, "voiceGain": 1484, "kept644": 644, "scopeZoom": 1476}[field]
        struct.pack_into("<i", r, offset, value)
    return r


def header(version, magic=b"FPBC"):
    return magic + struct.pack("<I", version)


def cases(folder):
    names = ["Ada", "Bo", "", "Cy", "Di"]
    files = {}
    # Version 12 as this program writes it, with kept values set.
    v12 = [record(n, face=i, flag=20 + i, mpKills=3 * i, kept644=-7, missionsCompleted=i) for i, n in
           enumerate(names)]
    v12[4][1500:1768] = bytes(range(12, 12 + 268 - 256)) + bytes(range(256))
    files["v12.sav"] = header(12) + b"".join(v12)
    # Version 10: no voice values, and the last ten bindings scrambled.
    v10 = [record(n, voiceFullDuplex=0, voiceGain=0) for n in names]
    for r in v10:
        for i in range(48, 58):
            struct.pack_into("<3i", r, 736 + 12 * i, 1 + i, 2, 0)
    files["v10.sav"] = header(10) + b"".join(v10)
    files["badmagic.sav"] = header(12, b"FPBD") + b"".join(v12)
    # One bit flipped in the magic, and a file too short for its header.
    files["flipped.sav"] = header(12, b"FPBB") + b"".join(v12)
    files["tiny.sav"] = header(12)[:7]
    # Two whole profiles and part of a third.
    files["short.sav"] = header(12) + b"".join(v12[:2]) + bytes(v12[2][:100])
    files["noname.sav"] = header(12) + b"".join(record("") for _ in range(5))
    files["v13.sav"] = header(13) + b"".join(v12)
    # Values that would run past a text or index outside a table.
    bad = record("", face=15, flag=-1)
    bad[4:20] = b"SixteenLetters!!"
    bad[232:272] = b"m" * 40
    struct.pack_into("<5i", bad, 696, 57, -1, 21, 1, 9999)
    struct.pack_into("<3i", bad, 736 + 12 * 3, 256, 9, 0)
    struct.pack_into("<3i", bad, 736 + 12 * 4, -5, 3, 0)
    files["bad.sav"] = header(12) + bytes(bad) + b"".join(v12[1:])
    for name, data in files.items():
        with open(folder + "/" + name, "wb") as f:
            f.write(data)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        with open(sys.argv[2], "rb") as f:
            out = dump(f.read())
        if out is None:
            sys.exit("ks2profile.py: no header")
        sys.stdout.write(out)
    elif len(sys.argv) == 3 and sys.argv[1] == "cases":
        cases(sys.argv[2])
    else:
        sys.exit("usage: ks2profile.py dump FILE | cases DIR")


if __name__ == "__main__":
    main()
