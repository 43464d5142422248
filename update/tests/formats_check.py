#!/usr/bin/env python3
"""Checks the update package and data-backup formats against an independent reader and writer.

Writes a tree, a package and a data backup with this script's own packing, runs the codec test that
installs them and writes its own from the same tree, then compares both ways. The device the test
runs on has a product text of its own (not the system's default): this script's package carries it
and is installed, a package of the default product is refused, and the test's package carries it."""
import os
import struct
import subprocess
import sys
import tempfile

MAIN = struct.Struct("<5sIHH260s260s260sIIII260sI")
FILE = struct.Struct("<5sIIB260s")
BACKUP = struct.Struct("<5s3xIH2xI4x")
assert (MAIN.size, FILE.size, BACKUP.size) == (1073, 274, 24)
# The device's product text (its OEM information), and the default one of another device.
PROJECT = b"HU820-NAVI PRO"
OTHER_PROJECT = b"HU800-NAVI"


def word_sum(data):
    s, word = 0, bytearray(4)
    for i in range(0, len(data), 4):
        chunk = data[i:i + 4]
        word[:len(chunk)] = chunk
        s = (s + int.from_bytes(word, "little")) & 0xFFFFFFFF
    return s


def fold(s):
    return (s + (s >> 16)) & 0xFFFF


def tree_entries(base):
    folders, files = [], []
    for dirpath, dirnames, filenames in os.walk(base):
        for d in dirnames:
            folders.append(os.path.join(dirpath, d))
        for f in filenames:
            files.append(os.path.join(dirpath, f))
    rel = lambda p: "\\" + os.path.relpath(p, base).replace("/", "\\")
    return sorted(rel(f) for f in folders), sorted(rel(f) for f in files)


def records(base, magic):
    folders, files = tree_entries(base)
    out = b""
    for f in folders:
        out += FILE.pack(magic, 274, 1, 16, f.encode())
    for f in files:
        data = open(os.path.join(base, f[1:].replace("\\", "/")), "rb").read()
        out += FILE.pack(magic, 274, len(data), 1, f.encode()) + data
    return out, len(folders) + len(files)


def read_records(data, at, count, magic):
    got = {}
    for _ in range(count):
        m, hsize, dsize, typ, path = FILE.unpack_from(data, at)
        assert m.rstrip(b"\0") == magic, (m, magic)
        assert hsize == 274
        path = path.split(b"\0")[0].decode()
        at += hsize
        if typ == 16:
            assert dsize == 1
            got[path] = None
        else:
            got[path] = data[at:at + dsize]
            at += dsize
    assert at == len(data), (at, len(data))
    return got


def expected(base, skip_thumbs):
    folders, files = tree_entries(base)
    want = {f: None for f in folders}
    for f in files:
        if skip_thumbs and "Thumbs.db" in f:
            continue
        want[f] = open(os.path.join(base, f[1:].replace("\\", "/")), "rb").read()
    return want


def same_tree(a, b):
    def listing(base):
        out = {}
        for dirpath, dirnames, filenames in os.walk(base):
            for d in dirnames:
                out[os.path.relpath(os.path.join(dirpath, d), base)] = None
            for f in filenames:
                p = os.path.join(dirpath, f)
                out[os.path.relpath(p, base)] = open(p, "rb").read()
        return out
    return listing(a) == listing(b)


def main():
    test_binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as d:
        tree = os.path.join(d, "tree")
        for rel, data in [("Setting/Setting.exe", b"\x7fELF" + bytes(range(256)) * 3 + b"odd"),
                          ("B/empty.bin", b""), ("a/deep/x.dat", b"z" * 4099), ("VersionVx.txt", b"VX 9.9")]:
            p = os.path.join(tree, rel)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            open(p, "wb").write(data)
        os.makedirs(os.path.join(tree, "emptydir"))

        body, count = records(tree, b"upfh")
        main_hdr = MAIN.pack(b"upmh", 1073, 0, fold(word_sum(body)), PROJECT, b"VX 9.9", b"", count, 1073, 0, 0, b"", 0)
        open(os.path.join(d, "py_package.dat"), "wb").write(main_hdr + body)
        other_hdr = MAIN.pack(b"upmh", 1073, 0, fold(word_sum(body)), OTHER_PROJECT, b"VX 9.9", b"", count, 1073, 0, 0,
                              b"", 0)
        open(os.path.join(d, "py_package_other.dat"), "wb").write(other_hdr + body)
        body, count = records(tree, b"bdfh")
        open(os.path.join(d, "py_backup.dat"), "wb").write(BACKUP.pack(b"bdmh", 24, fold(word_sum(body)), count) + body)

        env = dict(os.environ, UPDATE_PY_DIR=d, UPDATE_PY_OEM=PROJECT.decode() + "\r\n")
        subprocess.run([test_binary, "--gtest_filter=UpdateCodec.IndependentWriterAndReader"], env=env, check=True)

        assert same_tree(tree, os.path.join(d, "installed_package")), "package installed differently"
        assert same_tree(tree, os.path.join(d, "installed_backup")), "backup restored differently"

        pkg = open(os.path.join(d, "cpp_package.dat"), "rb").read()
        f = MAIN.unpack_from(pkg)
        magic, hsize, oscs, appcs, project, version, _, nfiles, total, ossize, mask, micom, micomsize = f
        assert magic == b"upmh\0" and hsize == 1073 and ossize == 0 and oscs == 0, f[:4]
        assert project.split(b"\0")[0] == PROJECT and version.split(b"\0")[0] == b"VX 9.9"
        assert appcs == fold(word_sum(pkg[1073:])), "package checksum"
        assert read_records(pkg, 1073, nfiles, b"upfh") == expected(tree, True)

        bk = open(os.path.join(d, "cpp_backup.dat"), "rb").read()
        magic, hsize, cs, entries = BACKUP.unpack_from(bk)
        assert magic == b"bdmh\0" and hsize == 24
        assert cs == fold(word_sum(bk[24:])), "backup checksum"
        assert read_records(bk, 24, entries, b"bdfh") == expected(tree, False)
    print("formats agree")


if __name__ == "__main__":
    main()
