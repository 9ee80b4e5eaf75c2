#!/usr/bin/env python3
"""Writes one sample payload of every message layout of the shooter's
network messages, packed with the struct module from the layouts as this
script knows them, and beside it the fields the program should read from it.

    message_samples.py OUTDIR

For each layout: OUTDIR/<id>_<dir>.bin (the payload) and .txt (one line per
field: "name value", lists space-separated, texts quoted, opaque bytes in
hex, records as "name[i].field"). <dir> is 1 client to server, 2 server to
client, 3 both with one layout, 4 defined but not sent. With --packets it
also writes OUTDIR/packets/<id>_<dir>: a whole client-bound or server-bound
packet (header, id, sequence, payload), the seeds of the receive fuzz target.
"""
import os
import struct
import sys

C, S, N = 1, 2, 4

# Field kinds: (name, kind[, count]). Kinds: u8 i16 i32 u32, text (NUL-ended
# in a fixed area), raw (a fixed area a name may fill), hex (opaque bytes),
# pad, and lists u8s i16s i32s u32s; ("rec", name, count, fields) repeats a record.
ITEM = [("index", "i16"), ("x", "i32"), ("y", "i32"), ("z", "i32"), ("heading8", "u8"), ("flags", "u8")]

LAYOUTS = [
    (1, S, [("block", "i32"), ("rec", "row", 32, [("id", "u8"), ("flags", "u8"), ("size", "i16")])]),
    (2, C, []),
    (3, S, [("data", "hex", 520)]),
    (4, C, []),
    (5, N, [("data", "hex", 18)]),
    (6, N, []),
    (7, S, [("organic", "i16"), ("itemId", "i16"), ("serial", "i32"), ("name", "text", 16), ("flags", "i16"),
            ("x", "i32"), ("y", "i32"), ("z", "i32"), ("heading", "i32"), ("team", "u8"), ("skin", "u8"),
            ("action", "u8"), ("loadout", "u8s", 5), ("voice", "u8"), ("playerSlot", "u8")]),
    (8, S, [("index", "i16"), ("itemId", "i16"), ("name", "text", 16), ("flags", "i32"), ("x", "i32"),
            ("y", "i32"), ("z", "i32"), ("partsGone", "i32"), ("heading16", "i16"), ("pitch16", "i16"),
            ("team", "u8"), ("aux0", "u8"), ("spawnNumber", "u8"), ("ai1", "i32"), ("ai2", "i32")]),
    (9, C | S, [("x", "i32"), ("y", "i32"), ("organic", "i16"), ("heading16", "i16"), ("pitch16", "i16"),
                ("ammo", "u8")]),
    (10, C, [("count", "i32"), ("x", "i32"), ("y", "i32"), ("heading8", "u8"), ("pitch8", "u8"), ("weapon", "u8"),
             ("action", "u8")]),
    (11, C, [("name", "text", 32), ("name2", "text", 32), ("", "pad", 74), ("checks", "u32s", 8), ("", "pad", 8)]),
    (11, S, [("", "pad", 64), ("x", "i16"), ("y", "i16"), ("z", "i16"), ("heading16", "i16"), ("routeCount", "i16"),
             ("routeMarkers", "i16s", 16), ("routeNames", "i16s", 16), ("", "pad", 40)]),
    (12, S, [("first", "i16"), ("count", "i16"),
             ("rec", "record", 10, [("itemId", "i16"), ("heading16", "i16"), ("x", "i32"), ("y", "i32"),
                                    ("z", "i32"), ("partsGone", "i32"), ("team", "u8"), ("flags", "u8"),
                                    ("aux0", "u8"), ("spawnNumber", "u8")])]),
    (13, S, []),
    (14, S, [("heading16", "i16"), ("organic", "i16"), ("x", "i32"), ("y", "i32"), ("z", "i32"), ("flags", "u8"),
             ("speed", "u8")]),
    (15, S, [("organic", "u8"), ("flags", "u8"), ("heading8", "u8"), ("pitch8", "u8"), ("x", "i32"), ("y", "i32"),
             ("action", "u8"), ("weapon", "u8")]),
    (16, S, [("dcb", "i16")]),
    (17, S, [("organic", "i16"), ("life", "i16")]),
    (18, C | S, "chat"),
    (19, C, [("", "pad", 16)]),
    (19, S, [("organic", "i16"), ("animation", "i16"), ("x", "i32"), ("y", "i32"), ("z", "i32")]),
    (20, N, [("data", "hex", 2)]),
    (21, S, [("teamValues", "i16s", 5), ("teamA", "u8s", 5), ("teamB", "u8s", 5), ("ranking", "u8s", 17),
             ("", "pad", 47), ("topScores", "i16s", 8), ("ownScore", "i16"), ("bits", "u8"), ("players", "u8"),
             ("teams", "u8")]),
    (23, C, [("dcb", "i16")]),
    (24, S, [("dcb", "i16"), ("itemId", "i16"), ("type", "u8"), ("team", "u8"), ("flags", "i16"), ("serial", "i32"),
             ("name", "text", 16), ("x", "i32"), ("y", "i32"), ("z", "i32"), ("heading16", "i16"),
             ("pitch16", "i16"), ("skin", "u8"), ("loadout", "u8s", 5), ("voice", "u8"), ("playerSlot", "u8")]),
    (25, S, []),
    (26, S, [("value", "i32")]),
    (27, S, [("value", "i32")]),
    (28, S, [("flags", "u8"), ("carried", "u8"), ("seconds", "u8"), ("underwater", "u8")]),
    (29, S, []),
    (30, S, [("result", "u8"), ("ranked", "u8"), ("another", "u8"), ("teams", "u8"), ("organics", "u8s", 70),
             ("score", "i16s", 70), ("kills", "i16s", 70), ("deaths", "u8s", 70), ("flagReturns", "u8s", 70),
             ("teamScore", "i16s", 5), ("teamDeaths", "i16s", 5), ("teamKills", "i16s", 5),
             ("teamTotal", "i32s", 5), ("teamValue", "u8s", 5), ("", "pad", 10)]),
    (31, S, []),
    (32, S, [("kind", "u8"), ("actor", "u8"), ("second", "u8"), ("x", "i16"), ("y", "i16")]),
    (33, C, [("x", "i32"), ("y", "i32"), ("z", "i32")]),
    (34, C, [("lobbyValue", "i32"), ("clientKind", "i32"), ("version", "i32"), ("unused", "i32s", 3),
             ("reserved", "i32"), ("", "pad", 12)]),
    (35, S, [("verdict", "i32"), ("", "pad", 16)]),
    (36, S, [("value", "i16")]),
    (37, S, [("first", "u8"), ("second", "u8")]),
    (38, S, [("first", "i16"), ("count", "i16"),
             ("rec", "record", 10, [("itemId", "i16"), ("x", "i32"), ("y", "i32"), ("z", "i32"),
                                    ("headingTop", "i32"), ("", "pad", 1), ("speed", "i32"),
                                    ("spawnNumber", "u8")])]),
    (39, S, [("source", "i16"), ("x", "i32"), ("y", "i32"), ("z", "i32"), ("heading16", "i16"), ("kind", "u8"),
             ("fragments", "u8")]),
    (40, C, []),
    (41, S, ITEM),
    (42, C, [("itemId", "i16"), ("x", "i32"), ("y", "i32"), ("z", "i32"), ("heading8", "u8")]),
    (43, S, [("index", "i16"), ("itemId", "i16"), ("", "pad", 16), ("flags", "i32"), ("x", "i32"), ("y", "i32"),
             ("z", "i32"), ("heading16", "i16"), ("pitch16", "i16"), ("owner", "i16"), ("team", "u8")]),
    (44, C, []),
    (45, S, []),
    (46, S, []),
    (47, C, [("x", "i16"), ("y", "i16")]),
    (48, S, [("value", "u8")]),
    (50, C, []),
    (51, S, []),
    (52, S, ITEM + [("speed", "i16"), ("wantedSpeed", "i16"), ("wantedHeading", "u8"), ("", "pad", 3)]),
    (53, S, ITEM + [("speed", "i16"), ("wantedSpeed", "i16"), ("wantedHeading", "u8"), ("aux0", "u8"),
                    ("aux4", "u8"), ("aux13", "u8"), ("aux14", "u8"), ("aux5", "u8"), ("aux6", "u8"),
                    ("aux15", "u8")]),
    (54, S, ITEM + [("speed", "i16"), ("wantedSpeed", "i16"), ("aux3", "i32"), ("aux4", "i16"),
                    ("wantedHeading", "u8"), ("aux2", "u8")]),
    (55, S, ITEM + [("aux0", "i16"), ("aux1", "i16"), ("aux4", "u8"), ("", "pad", 3)]),
    (56, S, ITEM + [("wantedHeading", "u8"), ("aux4", "u8"), ("aux3", "i16")]),
    (57, S, [("dcb", "i16"), ("parameter", "i16")]),
    (58, S, [("x", "i32"), ("y", "i32"), ("z", "i32"), ("effect", "u8"), ("", "pad", 1), ("sound", "i16")]),
    (59, S, [("x", "i32"), ("y", "i32"), ("z", "i32"), ("index", "i16"), ("heading8", "u8"), ("flags", "u8"),
             ("wantedHeading", "u8"), ("aux4", "u8")]),
    (60, S, [("dialogue", "raw", 8), ("line", "i16")]),
    (61, S, [("shades", "hex", 256)]),
    (62, N, [("organic", "u8"), ("team", "u8"), ("skin", "u8")]),
    (63, S, [("record", "u8"), ("length", "u8"), ("keyword", "u8s", 8)]),
    (64, C, "chat"),
    (65, N, [("data", "hex", 2)]),
    (66, S, [("gameName", "text", 32), ("missionFile", "text", 32)]),
    (67, C, [("phrase", "i16"), ("", "pad", 1)]),
    (67, S, [("sound", "i16"), ("organic", "u8")]),
    (68, S, []),
    (69, C, [("first", "u8"), ("second", "u8")]),
    (70, N, [("first", "i32"), ("second", "i32")]),
    (71, N, []),
    (72, S, [("x", "i32"), ("y", "i32"), ("z", "i32"), ("index", "i16"), ("flags", "u8")]),
    (73, N, [("data", "hex", 256)]),
    (74, N, [("data", "hex", 13)]),
    (75, S, [("value", "u8")]),
    (76, C, [("weapon", "u8"), ("ammo", "u8"), ("fireDelay", "i16"), ("scope", "u8"), ("attributes", "i16")]),
    (77, S, [("value", "u8")]),
    (78, C, [("clipSize", "i16"), ("ammo", "u8")]),
    (79, S, ITEM),
    (80, S, [("value", "i16")]),
    (81, C, [("text", "text", 32)]),
    (82, S, [("organic", "i16"), ("text", "text", 32)]),
    (83, S, [("handle", "i32"), ("port", "i16")]),
    (84, S, [("name", "text", 16), ("team", "u8"), ("change", "u8")]),
    (85, C, [("organic", "u8"), ("loadout", "u8s", 5)]),
    (86, S, [("organic", "u8"), ("loadout", "u8s", 5)]),
    (87, S, [("gameName", "text", 32), ("missionFile", "text", 32), ("serverName", "text", 16),
             ("timeLimit", "i32"), ("kothLimit", "i32"), ("maxPlayers", "i32"), ("replay", "i32"),
             ("gameType", "i32"), ("maxTeamLives", "i32"), ("maxKills", "i32"), ("timeout", "i32"),
             ("startDelay", "i32"), ("destroyBuild", "i32"), ("deathMessages", "i32"), ("attributes", "i32")]),
    (88, C | S, [("recipient", "i16"), ("sender", "i16"), ("name", "text", 15), ("", "pad", 1), ("x", "i32"),
                 ("y", "i32"), ("z", "i32")]),
    (89, C, [("first", "u8"), ("second", "u8")]),
    (90, S, [("sound", "i16"), ("x", "i16"), ("y", "i16"), ("z", "i16"), ("atPoint", "u8")]),
]

# The reliable ids (a 16-bit sequence follows the id byte on the wire).
RELIABLE = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 16, 17, 18, 19, 23, 24, 25, 26, 27, 29, 30, 31, 32, 34, 35, 38,
            39, 40, 42, 43, 44, 45, 46, 51, 57, 60, 61, 63, 64, 65, 66, 68, 69, 70, 71, 79, 81, 82, 83, 84, 85,
            86, 87, 88, 89, 90}

RANGES = {"u8": (0, 255, "B"), "i16": (-32768, 32767, "h"), "i32": (-2**31, 2**31 - 1, "i"),
          "u32": (0, 2**32 - 1, "I")}


class Sample:
    def __init__(self, seed):
        self.n = seed
        self.data = b""
        self.lines = []

    def value(self, kind):
        lo, hi, _ = RANGES[kind]
        self.n += 1
        v = (self.n * 2654435761) % (hi - lo + 1) + lo
        return v

    def fields(self, fields, prefix=""):
        for f in fields:
            if f[0] == "rec":
                for i in range(f[2]):
                    self.fields(f[3], "%s%s[%d]." % (prefix, f[1], i))
                continue
            name, kind = f[0], f[1]
            count = f[2] if len(f) > 2 else 1
            if kind == "pad":
                self.data += struct.pack("<%dx" % count)
            elif kind in RANGES:
                v = self.value(kind)
                self.data += struct.pack("<" + RANGES[kind][2], v)
                self.lines.append("%s%s %d" % (prefix, name, v))
            elif kind in ("u8s", "i16s", "i32s", "u32s"):
                base = kind[:-1]
                vs = [self.value(base) for _ in range(count)]
                self.data += struct.pack("<%d%s" % (count, RANGES[base][2]), *vs)
                self.lines.append("%s%s %s" % (prefix, name, " ".join(str(v) for v in vs)))
            elif kind == "hex":
                bs = bytes(self.value("u8") for _ in range(count))
                self.data += struct.pack("<%ds" % count, bs)
                self.lines.append("%s%s %s" % (prefix, name, bs.hex()))
            elif kind in ("text", "raw"):
                # A text field holds at most count - 1 characters and its NUL;
                # a raw one may be filled to the last byte.
                room = count - 1 if kind == "text" else count
                text = ("N%d-" % self.n + "abcdefghijklmnopqrstuvwxyz0123456789")[:room]
                self.n += 1
                self.data += struct.pack("<%ds" % count, text.encode())
                self.lines.append('%s%s "%s"' % (prefix, name, text))
            else:
                raise ValueError(kind)


def chat(seed):
    s = Sample(seed)
    channel = s.value("u8")
    text = "Ann: hold \"the\" bridge %d" % seed
    body = struct.pack("<B", channel) + text.encode() + b"\0"
    s.data = struct.pack("<h", 2 + len(body)) + body
    s.lines = ["channel %d" % channel, 'text "%s"' % text.replace('"', '\\"')]
    return s


def main():
    out = sys.argv[1]
    packets = "--packets" in sys.argv
    os.makedirs(out, exist_ok=True)
    if packets:
        os.makedirs(os.path.join(out, "packets"), exist_ok=True)
    for ident, direction, fields in LAYOUTS:
        seed = ident * 1000 + direction
        if fields == "chat":
            s = chat(seed)
        else:
            s = Sample(seed)
            s.fields(fields)
        name = "%d_%d" % (ident, direction)
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(s.data)
        with open(os.path.join(out, name + ".txt"), "w") as f:
            f.write("".join(line + "\n" for line in s.lines))
        if packets:
            # The fuzz target reads a direction byte (1 to the server) and a packet.
            packet = struct.pack("<II", 7, 3) + struct.pack("<B", ident)
            if ident in RELIABLE:
                packet += struct.pack("<h", seed % 32000 + 1)
            packet += s.data
            with open(os.path.join(out, "packets", name), "wb") as f:
                f.write(struct.pack("<B", 1 if direction & C else 2) + packet)


if __name__ == "__main__":
    main()
