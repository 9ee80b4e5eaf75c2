#!/usr/bin/env python3
"""Writes the table of weapon cycle times the weapon-rule checks compare with.

Each row holds a weapon's rounds per load, rounds per burst, load time,
reload time and Fire duration, then the cycle time worked out here with
every step rounded to single precision (exact for + - x /), as the game
computes it: x = load rounds / burst rounds;
c = x * 6000 / (x * (load + fire + 10) + reload - load) * 0.1,
truncated and kept in 16 bits; at least 1, and 1 for a zero divisor.

Usage: weapon_cycle_fixture.py > wargame/battle_data/tests/weapon_cycle_cases.txt
"""
import math
import struct


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def cycle_time(load, burst, load_time, reload_time, fire_time):
    if burst == 0:
        return 1
    x = f32(f32(load) / f32(burst))
    times = load_time + fire_time + 10
    divisor = f32(f32(f32(x * f32(times)) + f32(reload_time)) - f32(load_time))
    if divisor == 0.0 or not math.isfinite(divisor):
        return 1
    c = f32(f32(f32(x * f32(6000.0)) / divisor) * f32(0.1))
    if not math.isfinite(c) or c >= 2.0 ** 31 or c <= -(2.0 ** 31):
        return 1
    kept = ((int(c) + 32768) % 65536) - 32768
    return kept if kept > 0 else 1


# The demo weapons (tools/lib/hf4_demo_types.cpp), then edge figures.
DEMO = [
    ('Close combat', 1, 1, 10, 30, 5),
    ('Rifle', 5, 1, 8, 40, 6),
    ('Machine gun', 50, 10, 6, 80, 4),
    ('Anti-tank rocket', 1, 1, 25, 45, 8),
    ('Tank gun', 1, 1, 30, 30, 7),
    ('Anti-tank gun', 1, 1, 35, 35, 7),
    ('Mortar', 1, 1, 20, 20, 6),
    ('Grenade', 1, 1, 12, 12, 4),
    ('Submachine gun', 30, 6, 7, 50, 3),
]
EDGES = [
    ('no rounds in a load', 0, 1, 10, 30, 5),
    ('no burst', 5, 0, 10, 30, 5),
    ('no times', 1, 1, 0, 0, 0),
    ('one-round bursts of a long belt', 100, 1, 1, 1, 1),
    ('largest load', 32767, 1, 0, 0, 0),
    ('fractional loads', 3, 7, 13, 29, 11),
    ('fractional loads, long fire', 7, 3, 13, 29, 11),
    ('negative divisor', 1, 3, 100, 5, 100),
    ('times summing to zero', 1, 1, -10, 0, 0),
    ('zero divisor', 1, 1, 0, -10, 0),
    ('below one', 2, 1, 1000, 3000, 400),
    ('above 16 bits', 1000, 1, 0, -9999, 0),
    ('wrapping negative in 16 bits', 1000, 1, 0, -9985, 0),
    ('database extremes', 32767, -32768, 2000000000, -2000000000, 2000000000),
]


def main():
    print('# rounds-per-load burst load-time reload-time fire-time cycle-time')
    print('# written by tools/weapon_cycle_fixture.py')
    for name, *figures in DEMO + EDGES:
        print('# ' + name)
        print(' '.join(str(v) for v in figures + [cycle_time(*figures)]))


if __name__ == '__main__':
    main()
