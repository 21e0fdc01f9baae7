#!/usr/bin/env python3
"""A chain of folders LEVELS deep with one file per level: FOLDER/d/d/.../d, each holding "f".

    make_chain.py FOLDER LEVELS

Each level is created relative to the one above it, so no path length limit applies.
"""
import os
import sys


def main():
    folder, levels = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder)
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(levels):
            with open("f", "wb", opener=lambda name, flags: os.open(name, flags, dir_fd=fd)) as f:
                f.write(b"x")
            os.mkdir("d", dir_fd=fd)
            child = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = child
    finally:
        os.close(fd)


if __name__ == "__main__":
    main()
