#!/usr/bin/env python3
"""An outside peer of HF4's two-player sessions, written from
docs/hf4-sessions.md alone (standard socket and struct only).

  hf4peer.py list [HOST] [--port N] [--broadcast ADDR]
  hf4peer.py join HOST [--port N] [--name NAME] [--mutate SEED] [--seconds S]
  hf4peer.py host NAME [--port N] [--mutate SEED] [--seconds S]

Every game message received is printed as "type T length L HEX". With
--mutate SEED the peer sends seeded mutations of recorded messages and
broken frames (garbage, oversized lengths, malformed control frames), one
connection at a time, and prints what the other side did with each. A
broken frame from the other side closes that connection with a line saying
why; a port that is taken or out of range, or a connection refused, ends the
peer with one line and exit code 1.
"""
import argparse
import random
import select
import socket
import struct
import sys
import time

MAGIC = 0x48463453
APP_ID = bytes.fromhex("659FF8B3918B45468BA664A652215676")
DEFAULT_PORT = 23460
KEEPALIVE = 20.0
HELLO, WELCOME, REFUSE, PLAYER, PLAYER_GONE, DATA, HEARTBEAT, BYE = range(1, 9)
SERVER_FLAG = 0x100

# Messages as the wargame sends them: (type, length) with zero bodies.
HOST_BOUND = [(1, 140), (2, 100), (3, 8), (4, 12), (5, 8), (6, 8), (7, 8), (8, 4), (9, 8), (10, 8),
              (11, 60), (12, 8), (13, 8), (14, 16), (15, 4), (16, 16), (17, 12), (18, 384), (19, 864), (20, 32)]
CLIENT_BOUND = [(2, 136), (3, 24), (4, 4), (5, 16), (6, 164), (7, 20), (8, 140), (9, 20), (12, 12), (16, 8), (22, 8),
                (27, 4), (37, 8), (38, 8), (40, 56), (43, 24), (44, 28), (54, 32),
                (1, 20), (10, 20), (11, 20), (13, 100), (14, 12), (15, 16), (17, 932), (18, 8), (19, 220), (23, 4),
                (24, 4), (25, 12), (26, 16), (28, 4), (29, 8), (30, 12), (31, 832), (32, 8), (33, 156), (34, 4),
                (35, 12), (36, 60), (39, 8), (41, 8), (42, 12), (46, 8), (47, 120), (48, 52), (49, 84), (50, 8),
                (51, 16), (52, 8), (53, 864)]


def record(kind, length):
    return struct.pack("<i", kind) + bytes(length - 4)


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


def name_bytes(name):
    raw = name.encode("latin-1", "replace")[:255]
    return struct.pack("B", len(raw)) + raw


def query():
    return struct.pack(">IB", MAGIC, 1) + APP_ID


def advert(instance, flags, players, user1, user2, port, name):
    return (struct.pack(">IB", MAGIC, 2) + APP_ID + instance +
            struct.pack(">IIIiiH", flags, 2, players, user1, user2, port) + name_bytes(name))


def parse_advert(data):
    if len(data) < 60:
        return None
    magic, kind = struct.unpack_from(">IB", data, 0)
    if magic != MAGIC or kind != 2 or data[5:21] != APP_ID:
        return None
    instance = data[21:37]
    flags, most, now, user1, user2, port = struct.unpack_from(">IIIiiH", data, 37)
    n = data[59]
    if len(data) != 60 + n or port == 0:
        return None
    return dict(instance=instance, flags=flags, most=most, players=now, user1=user1, user2=user2,
                port=port, name=data[60:60 + n].decode("latin-1"))


def read_player(body, pos):
    """(end, name) of a player record at pos, or None when it does not fit
    or its name holds a zero byte."""
    if len(body) < pos + 9:
        return None
    n = body[pos + 8]
    name = body[pos + 9:pos + 9 + n]
    if len(name) != n or 0 in name:
        return None
    return pos + 9 + n, name


def frame_problem(kind, body):
    """Why a frame (kind, payload after the kind byte) is broken, or None:
    the receiver closes the connection on any of these."""
    sizes = {HELLO: 34, REFUSE: 1, PLAYER_GONE: 4, HEARTBEAT: 0, BYE: 0}
    if kind in sizes:
        if len(body) != sizes[kind]:
            return f"kind {kind} with {len(body)} bytes"
        if kind == REFUSE and not 1 <= body[0] <= 5:
            return f"refuse reason {body[0]}"
        return None
    if kind == DATA:
        return None if len(body) >= 8 else f"data frame of {len(body)} bytes"
    if kind == PLAYER:
        player = read_player(body, 0)
        return None if player and player[0] == len(body) else "broken player record"
    if kind == WELCOME:
        if len(body) < 5 or body[4] > 8:
            return "broken welcome"
        pos = 5
        for _ in range(body[4]):
            player = read_player(body, pos)
            if not player:
                return "broken player record in the welcome"
            pos = player[0]
        return None if pos == len(body) else "welcome longer than its players"
    return f"unknown kind {kind}"


def find_sessions(host, port, broadcast, wait=1.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind(("", 0))
    targets = [broadcast] + ([host] if host else [])
    for t in targets:
        try:
            s.sendto(query(), (t, port))
        except OSError:
            pass
    found = {}
    end = time.monotonic() + wait
    while time.monotonic() < end:
        r, _, _ = select.select([s], [], [], max(0.0, end - time.monotonic()))
        if not r:
            break
        data, source = s.recvfrom(2048)
        a = parse_advert(data)
        if a:
            a["address"] = source[0]
            found[a["instance"]] = a
    s.close()
    return list(found.values())


class Conn:
    """A framed connection that prints what it receives."""

    def __init__(self, sock, label):
        self.sock = sock
        self.buffer = b""
        self.label = label
        self.last_sent = time.monotonic()
        self.closed = False

    def send(self, data):
        """False (and the connection counted closed) when the other side has gone."""
        if self.closed:
            return False
        try:
            self.sock.sendall(data)
        except OSError:
            self.closed = True
            return False
        self.last_sent = time.monotonic()
        return True

    def frames(self, timeout):
        """Frames (kind, payload) that arrive within timeout; None at the end,
        or after a broken frame (which closes the connection)."""
        if self.closed:
            return None
        r, _, _ = select.select([self.sock], [], [], timeout)
        if r:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                return None
            self.buffer += chunk
        out = []
        while len(self.buffer) >= 4:
            (n,) = struct.unpack_from(">I", self.buffer, 0)
            if n == 0 or n > 65536:
                print(f"{self.label}: bad frame length {n}", flush=True)
                self.closed = True
                return None
            if len(self.buffer) < 4 + n:
                break
            payload = self.buffer[4:4 + n]
            self.buffer = self.buffer[4 + n:]
            problem = frame_problem(payload[0], payload[1:])
            if problem:
                print(f"{self.label}: bad frame ({problem})", flush=True)
                self.closed = True
                return None
            out.append((payload[0], payload[1:]))
        if time.monotonic() - self.last_sent > KEEPALIVE / 4:
            self.send(frame(bytes([HEARTBEAT])))
        return out


def show(label, kind, body):
    if kind == DATA and len(body) >= 8:
        message = body[8:]
        mtype = struct.unpack_from("<i", message, 0)[0] if len(message) >= 4 else None
        print(f"{label}: type {mtype} length {len(message)} {message.hex()}", flush=True)
    elif kind == PLAYER:
        n = body[8] if len(body) > 8 else 0
        print(f"{label}: player {struct.unpack_from('>I', body, 0)[0]} {body[9:9 + n].decode('latin-1')!r} created",
              flush=True)
    elif kind == PLAYER_GONE:
        print(f"{label}: player {struct.unpack_from('>I', body, 0)[0]} gone", flush=True)
    elif kind == BYE:
        print(f"{label}: the other side said bye", flush=True)


def mutations(seed, recorded):
    """Broken frames and mutated messages, each as raw bytes for the stream."""
    rng = random.Random(seed)
    out = [
        ("garbage", bytes(rng.randrange(256) for _ in range(64))),
        ("oversized length", struct.pack(">I", 0x7FFFFFFF) + b"\x06"),
        ("length 65537", struct.pack(">I", 65537)),
        ("zero length", struct.pack(">I", 0)),
        ("unknown kind", frame(b"\x63")),
        ("short player frame", frame(bytes([PLAYER, 0, 0]))),
        ("name with a zero byte", frame(bytes([PLAYER]) + struct.pack(">II", 2, 0) + b"\x02a\x00")),
        ("heartbeat with a tail", frame(bytes([HEARTBEAT, 1]))),
        ("data cut short", frame(bytes([DATA, 0, 0, 0]))),
    ]
    for k in range(6):
        message = bytearray(rng.choice(recorded))
        for _ in range(rng.randrange(1, 6)):
            choice = rng.randrange(4)
            if choice == 0 and message:
                message[rng.randrange(len(message))] = rng.randrange(256)
            elif choice == 1:
                message = message[:rng.randrange(len(message) + 1)]
            elif choice == 2:
                message += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 900)))
            else:
                message[0:4] = struct.pack("<i", rng.choice([0, -1, 21, 55, 45, 2, 13, 1 << 30]))
        out.append((f"mutated message {k}", bytes(message)))
    return out


def session_of(args):
    sessions = find_sessions(args.host, args.port, args.broadcast)
    try:
        address = socket.gethostbyname(args.host)
    except OSError:
        address = None
    for s in sessions:
        if s["address"] == address or len(sessions) == 1:
            return s
    return sessions[0] if sessions else None


def join_once(session, args, label):
    """Joins; a host still busy with the connection before is asked again."""
    for _ in range(50):
        conn, my_id, host_ids = join_attempt(session, args, label)
        if conn or my_id != "full":
            return conn, my_id, host_ids
        time.sleep(0.1)
    return None, None, None


def join_attempt(session, args, label):
    try:
        sock = socket.create_connection((session["address"], session["port"]), timeout=5)
    except OSError as e:
        print(f"{label}: cannot connect to {session['address']}:{session['port']}: {e.strerror or e}", flush=True)
        return None, None, None
    sock.setblocking(True)
    conn = Conn(sock, label)
    conn.send(frame(bytes([HELLO]) + APP_ID + session["instance"] + struct.pack(">H", 1)))
    my_id = None
    host_ids = []
    end = time.monotonic() + 5
    while my_id is None and time.monotonic() < end:
        got = conn.frames(0.2)
        if got is None:
            print(f"{label}: closed before the welcome")
            return None, None, None
        for kind, body in got:
            if kind == WELCOME:
                my_id = struct.unpack_from(">I", body, 0)[0]
                pos = 5
                for _ in range(body[4]):
                    pid = struct.unpack_from(">I", body, pos)[0]
                    host_ids.append(pid)
                    pos += 9 + body[pos + 8]
            elif kind == REFUSE:
                print(f"{label}: refused, reason {body[0]}")
                return None, ("full" if body[0] == 1 else None), None
    if my_id is None:
        return None, None, None
    conn.send(frame(bytes([PLAYER]) + struct.pack(">II", my_id, 0) + name_bytes(args.name)))
    print(f"{label}: joined {session['name']!r} as player {my_id}", flush=True)
    return conn, my_id, host_ids


def pump(conn, label, seconds):
    """Prints what arrives; False when the connection ended."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        got = conn.frames(0.1)
        if got is None:
            return False
        for kind, body in got:
            show(label, kind, body)
            if kind == BYE:
                return False
    return True


def cmd_list(args):
    for s in find_sessions(args.host, args.port, args.broadcast):
        print(f"{s['name']!r} at {s['address']}:{s['port']} players {s['players']}/{s['most']} "
              f"flags 0x{s['flags']:x} kind {s['user1']} side {s['user2']} instance {s['instance'].hex()}")
    return 0


def cmd_join(args):
    session = session_of(args)
    if not session:
        print("no session found")
        return 1
    if args.mutate is None:
        conn, my_id, host_ids = join_once(session, args, "join")
        if not conn:
            return 1
        for kind, length in HOST_BOUND[:3]:
            conn.send(frame(bytes([DATA]) + struct.pack(">II", my_id, 1) + record(kind, length)))
        pump(conn, "join", args.seconds)
        conn.send(frame(bytes([BYE])))
        return 0
    # One connection per mutation: each is sent after a proper join.
    for what, data in mutations(args.mutate, [record(k, n) for k, n in HOST_BOUND]):
        conn, my_id, _ = join_once(session, args, "join")
        if not conn:
            return 1
        if what.startswith("mutated"):
            data = frame(bytes([DATA]) + struct.pack(">II", my_id, 1) + data)
        conn.send(data)
        alive = pump(conn, "join", 1.0)
        print(f"join: {what}: {'connection kept' if alive else 'connection closed'}", flush=True)
        if alive:
            conn.send(frame(bytes([BYE])))
        conn.sock.close()
    return 0


def cmd_host(args):
    try:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("", args.port))
        listener.listen(4)
        port = listener.getsockname()[1]
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind(("", port))
    except OSError as e:
        print(f"host: cannot use port {args.port}: {e.strerror or e}", flush=True)
        return 1
    instance = bytes(random.Random(args.mutate or 0).randrange(256) for _ in range(16))
    print(f"host: session {args.name!r} on port {port}", flush=True)
    conn = None
    client_id = 2
    players = 1
    end = time.monotonic() + args.seconds
    pending = mutations(args.mutate, [record(k, n) for k, n in CLIENT_BOUND]) if args.mutate is not None else []
    while time.monotonic() < end:
        socks = [listener, udp] + ([conn.sock] if conn else [])
        r, _, _ = select.select(socks, [], [], 0.1)
        if udp in r:
            data, source = udp.recvfrom(2048)
            if len(data) == 21 and struct.unpack_from(">IB", data) == (MAGIC, 1) and data[5:] == APP_ID:
                udp.sendto(advert(instance, 0x1040, players, 0, 0, port, args.name), source)
        if listener in r:
            sock, _ = listener.accept()
            if conn:
                try:
                    sock.sendall(frame(bytes([REFUSE, 1])))
                except OSError:
                    pass
                sock.close()
            else:
                conn = Conn(sock, "host")
                joined = False
        if conn:
            got = conn.frames(0.0)
            if got is None:
                print("host: the client went", flush=True)
                conn.sock.close()
                conn, players = None, 1
                continue
            for kind, body in got:
                if kind == HELLO:
                    client_id += 1
                    conn.send(frame(bytes([WELCOME]) + struct.pack(">IB", client_id, 1) +
                                    struct.pack(">II", 1, SERVER_FLAG) + name_bytes("Host")))
                elif kind == PLAYER and not joined:
                    joined, players = True, 2
                    show("host", kind, body)
                    for k, n in CLIENT_BOUND:
                        conn.send(frame(bytes([DATA]) + struct.pack(">II", 1, client_id) + record(k, n)))
                    if pending:
                        what, data = pending.pop(0)
                        if what.startswith("mutated"):
                            data = frame(bytes([DATA]) + struct.pack(">II", 1, client_id) + data)
                        print(f"host: sending {what}", flush=True)
                        conn.send(data)
                else:
                    show("host", kind, body)
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    for name in ("list", "join", "host"):
        c = sub.add_parser(name)
        if name == "list":
            c.add_argument("host", nargs="?")
        elif name == "join":
            c.add_argument("host")
        else:
            c.add_argument("name")
        c.add_argument("--port", type=int, default=DEFAULT_PORT)
        c.add_argument("--broadcast", default="255.255.255.255")
        c.add_argument("--name", default="hf4peer")
        c.add_argument("--mutate", type=int)
        c.add_argument("--seconds", type=float, default=5.0)
    args = p.parse_args()
    if not 0 <= args.port <= 65535:
        print(f"hf4peer: port {args.port} is outside 0..65535", flush=True)
        return 1
    return {"list": cmd_list, "join": cmd_join, "host": cmd_host}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
