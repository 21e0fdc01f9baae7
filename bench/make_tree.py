#!/usr/bin/env python3
"""Builds the benchmark tree: FOLDERS folders (a ten-way tree) with FILES_PER_FOLDER files each.

Names vary in length, carry common extensions, blanks and non-ASCII letters; a quarter of the
files get 1 to 8 KiB of content. The tree is deterministic (fixed seed), so two runs of the
same size produce the same names.

Usage: make_tree.py TARGET FOLDERS FILES_PER_FOLDER
"""
import os
import random
import sys

WORDS = ["report", "data", "Bild", "notes", "résumé", "Übersicht", "café", "naïve", "fichier",
         "año", "проект", "日本", "ölçü", "summary", "backup", "draft", "final", "x", "a b",
         "Größe", "zoë", "log", "thumb", "IMG", "track"]
EXTS = ["txt", "pdf", "jpg", "png", "docx", "xlsx", "mp3", "cpp", "h", "json", "tar.gz", "log",
        "", "md", "html", "csv", "JPG", "ß"]


def make_name(rng, index, with_ext=True):
    parts = [rng.choice(WORDS) for _ in range(rng.randint(1, 4))]
    sep = rng.choice([" ", "_", "-", "", " - "])
    name = sep.join(parts) + " " * rng.randint(0, 1) + str(index)
    if rng.random() < 0.05:
        name = "." + name
    ext = rng.choice(EXTS) if with_ext else ""
    return name + ("." + ext if ext else "")


def main():
    target, folders, per_folder = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(20261213)
    payload = bytes(rng.getrandbits(8) for _ in range(8192))
    os.makedirs(target, exist_ok=True)
    paths = [target]
    for i in range(1, folders + 1):
        parent = paths[(i - 1) // 10]
        name = make_name(rng, i, False) if rng.random() < 0.7 else f"dir{i}"
        path = os.path.join(parent, name)
        os.mkdir(path)
        paths.append(path)
    for i, folder in enumerate(paths[1:]):
        for j in range(per_folder):
            fname = make_name(rng, i * per_folder + j)
            fd = os.open(os.path.join(folder, fname), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            if rng.random() < 0.25:
                os.write(fd, payload[: rng.randint(1024, 8192)])
            os.close(fd)


if __name__ == "__main__":
    main()
