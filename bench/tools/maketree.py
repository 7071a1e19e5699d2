#!/usr/bin/env python3
"""Makes a tree of COUNT entries below ROOT for the enumeration benchmarks: folders of at most
100 entries, as many levels as that needs, empty files with names of a few lengths."""
import os
import sys

FAN = 100
NAMES = ["notes.txt", "report-%d.pdf", "img_%04d.jpg", "data.%d.csv", "module%d.py", "a%d", "README"]


def fill(path, budget):
    if budget <= FAN:
        for i in range(budget):
            name = NAMES[i % len(NAMES)]
            name = (name % i if "%" in name else name + str(i))
            os.close(os.open(os.path.join(path, name), os.O_CREAT | os.O_WRONLY, 0o644))
        return
    folders = min(FAN, (budget + FAN - 1) // FAN)
    each, extra = divmod(budget - folders, folders)
    for i in range(folders):
        sub = os.path.join(path, "dir%02d" % i)
        os.mkdir(sub)
        fill(sub, each + (1 if i < extra else 0))


def main():
    root, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(root, exist_ok=True)
    fill(root, count)


main()
