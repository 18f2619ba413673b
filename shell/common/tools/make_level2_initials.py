#!/usr/bin/env python3
"""Writes the initials of the GB2312 level-2 characters (areas 56 to 87,
94 positions each, 3008 characters in code order) to data/gb2312_level2_initials.txt.

The readings come from ICU's Han-Latin transliteration (`uconv`, Debian
package icu-devtools). For a character with several readings ICU gives one;
where the letters our help codes have always used for the first characters of
area 56 differ from it, the old letter stays, so help codes already stored in
the databases are made again unchanged.

Usage: python3 make_level2_initials.py [output-file]
"""
import os
import subprocess
import sys

# Letters kept from the table the help codes were first made with
# (index = (area - 56) * 94 + position - 1).
KEEP = {
    9: 'e',   # area 56 position 10
}
# The first sixteen letters of area 56 as the help codes have always had them.
CHECK = 'cjwgnspgcenegypb'

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_file = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'data', 'gb2312_level2_initials.txt')
    chars = []
    for area in range(56, 88):
        for pos in range(1, 95):
            chars.append(bytes([area + 160, pos + 160]).decode('gb2312'))
    assert len(chars) == 3008
    res = subprocess.run(['uconv', '-f', 'utf-8', '-t', 'utf-8', '-x', 'Han-Latin; Latin-ASCII; Lower'],
                         input=('\n'.join(chars) + '\n').encode('utf-8'), capture_output=True, check=True)
    readings = res.stdout.decode('utf-8').split('\n')[:len(chars)]
    letters = []
    for i, (ch, rd) in enumerate(zip(chars, readings)):
        first = rd[:1]
        if not ('a' <= first <= 'z') or first in 'iuv':
            raise SystemExit('no reading for %s (index %d): %r' % (ch, i, rd))
        letters.append(KEEP.get(i, first))
    table = ''.join(letters)
    if table[:16] != CHECK:
        raise SystemExit('first letters %s differ from %s' % (table[:16], CHECK))
    # Thirty pieces: twenty-nine of 100 letters and a last one of 108.
    pieces = [table[i * 100:(i + 1) * 100] for i in range(29)] + [table[2900:]]
    with open(out_file, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(pieces) + '\n')

if __name__ == '__main__':
    main()
