# Reads a shooter demo file (.ksr) with Python's struct module, apart from
# the program's reader: the header's fields, then each whole 20-byte block.
import struct
import sys

d = open(sys.argv[1], 'rb').read()
handle, appearance, alt, mission = struct.unpack_from('<16sii36s', d, 0)
loadout = struct.unpack_from('<5i', d, 60)
profile, gps = struct.unpack_from('<ii', d, 80)


def text(field):
    return field.split(b'\0')[0].decode('latin-1')


print('handle', text(handle), 'appearance', appearance, 'alt', alt, 'mission', text(mission))
print('loadout', *loadout, 'profile', profile, 'gps', gps)
for at in range(88, len(d) - 19, 20):
    print('block', *struct.unpack_from('<5i', d, at))
