#!/usr/bin/env python3
"""Writes the table of hit grades the fire-resolution checks compare with.

A shot's grade comes from two rolls r1, r2 of 1..511 (2d256): with every
division rounded to single precision, e = r1 / (to-hit + 1) and
h = r2 / max(cover + 1, 100); e of 1.0 or more misses (0); otherwise e at
most h x 0.25 gives 4, at most h x 0.5 gives 3, below h gives 2, else 1.
Each row holds a to-hit and a cover value, then how many of the 511 x 511
pairs of rolls give grades 0, 1, 2, 3 and 4.

Usage: hit_roll_fixture.py > wargame/combat/tests/hit_roll_cases.txt
"""
import struct


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def grade(r1, r2, to_hit, cover):
    e = f32(f32(r1) / f32(to_hit + 1))
    h = f32(f32(r2) / f32(max(cover + 1, 100)))
    if e >= 1.0:
        return 0
    if e <= f32(h * f32(0.25)):
        return 4
    if e <= f32(h * f32(0.5)):
        return 3
    if e < h:
        return 2
    return 1


CASES = [(0, 0), (511, 0), (511, 511), (256, 98), (256, 99), (256, 100), (300, 150),
         (100, 400), (450, 250), (200, 0), (1, 1), (510, 50)]

print('# to-hit cover misses grade-1 grade-2 grade-3 grade-4')
print('# written by tools/hit_roll_fixture.py')
for to_hit, cover in CASES:
    counts = [0] * 5
    for r1 in range(1, 512):
        for r2 in range(1, 512):
            counts[grade(r1, r2, to_hit, cover)] += 1
    print(to_hit, cover, *counts)
