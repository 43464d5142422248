#!/usr/bin/python3
# Prints what mutagen reads of each file's ID3v2 tag (translate=False, so v2.3 frames stay as they
# are; an ID3v1 tag is not merged in), in the comparison's line format: "FILE <path>", then one "<field> <hex of UTF-8>" or
# "<field> -" per field, and "picture <hex>" or "picture -". Encoding-0 texts are re-decoded from
# the bytes as the device reads them: code page 949 for the text frames, KS X 1001 for the lyrics.
import sys

from mutagen.id3 import ID3

FIELDS = [("title", "TIT2"), ("artist", "TPE1"), ("album", "TALB"), ("genre", "TCON"), ("track", "TRCK"),
          ("year", "TYER")]


def redecode(text, encoding, codec):
    if encoding != 0:
        return text
    return text.encode("latin-1").decode(codec, "replace")


def last(tags, fid):
    frames = tags.getall(fid) if tags is not None else []
    return frames[-1] if frames else None


def main():
    for p in sys.argv[1:]:
        try:
            tags = ID3(p, translate=False, load_v1=False)
        except Exception:
            tags = None
        print("FILE", p)
        for name, fid in FIELDS:
            f = last(tags, fid)
            if f is None:
                print(name, "-")
                continue
            value = str(f.text[0]) if f.text else ""
            print(name, redecode(value, f.encoding, "cp949").encode("utf-8").hex() or "=")
        f = last(tags, "USLT")
        if f is None:
            print("lyrics", "-")
        else:
            print("lyrics", redecode(f.text, f.encoding, "euc_kr").encode("utf-8").hex() or "=")
        f = last(tags, "APIC")
        print("picture", f.data.hex() if f is not None and f.data else "-")


if __name__ == "__main__":
    main()
