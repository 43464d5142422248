#!/usr/bin/python3
# Makes the ID3 test files of the comparison in the folder given: tags written by mutagen in v2.3 and
# v2.4 with every text encoding, Korean text in encoding 0 as code page 949 bytes, long frames,
# padding, PNG and JPEG pictures (made by ffmpeg), lyrics with descriptors in every encoding, and a
# few tags put together byte by byte (data-length indicator, big-endian marks).
import os
import struct
import subprocess
import sys

from mutagen.id3 import APIC, ID3, TALB, TCON, TIT2, TPE1, TRCK, TYER, USLT

OUT = sys.argv[1]
# A small MPEG audio frame header after each tag, as in a real file.
AUDIO = b"\xff\xfb\x90\x00" + bytes(413)


def path(name):
    return os.path.join(OUT, name)


def latin1(text, codec="cp949"):
    """Korean text as the bytes a code page 949 tagger writes in encoding 0."""
    return text.encode(codec).decode("latin-1")


def write(name, frames, version, padding=None):
    p = path(name)
    with open(p, "wb") as f:
        f.write(AUDIO)
    tags = ID3()
    for frame in frames:
        tags.add(frame)
    if padding is None:
        tags.save(p, v2_version=version)
    else:
        tags.save(p, v2_version=version, padding=lambda info: padding)


def image(ext, colour):
    p = path("cover." + ext)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=%s:s=48x40" % colour,
                    "-frames:v", "1", p], check=True)
    with open(p, "rb") as f:
        data = f.read()
    os.remove(p)
    return data


def texts(enc):
    if enc == 0:
        return [TIT2(encoding=0, text=latin1("똠방각하의 노래")), TPE1(encoding=0, text=latin1("가수")),
                TALB(encoding=0, text="Album 0"), TCON(encoding=0, text="(13)"),
                TRCK(encoding=0, text="3/12"), TYER(encoding=0, text="2009")]
    return [TIT2(encoding=enc, text="제목 %d" % enc), TPE1(encoding=enc, text="가수 %d" % enc),
            TALB(encoding=enc, text="앨범"), TCON(encoding=enc, text="Ballad"),
            TRCK(encoding=enc, text="7"), TYER(encoding=enc, text="2011")]


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def raw_tag(name, version, frames, padding=0):
    body = b"".join(frames) + bytes(padding)
    with open(path(name), "wb") as f:
        f.write(b"ID3" + bytes([version, 0, 0]) + synchsafe(len(body)) + body + AUDIO)


def raw_frame(version, fid, content, flags=b"\x00\x00"):
    size = synchsafe(len(content)) if version == 4 else struct.pack(">I", len(content))
    return fid + size + flags + content


def main():
    for version in (3, 4):
        for enc in range(4):
            write("text_v2%d_enc%d.mp3" % (version, enc), texts(enc), version)
        # Frames of 128 bytes and more: synchsafe sizes in v2.4.
        write("long_v2%d.mp3" % version, [TIT2(encoding=1, text="긴 제목 " * 40),
                                          TPE1(encoding=3, text="A" * 300)], version)
    write("padding_4096.mp3", texts(3), 4, padding=4096)
    write("no_padding.mp3", texts(1), 3, padding=0)

    png, jpeg = image("png", "0x2060C0"), image("jpg", "0xC04020")
    write("apic_png.mp3", [TIT2(encoding=3, text="PNG cover"),
                           APIC(encoding=0, mime="image/png", type=3, desc="Cover", data=png)], 3)
    write("apic_jpeg.mp3", [APIC(encoding=3, mime="image/jpeg", type=3, desc="앞면", data=jpeg)], 4)
    write("apic_utf16_desc.mp3", [APIC(encoding=1, mime="image/jpeg", type=3, desc="Front cover", data=jpeg)], 3)
    write("apic_two.mp3", [APIC(encoding=0, mime="image/png", type=3, desc="a", data=png),
                           APIC(encoding=0, mime="image/jpeg", type=4, desc="b", data=jpeg)], 3)

    lyrics = "첫 줄\n둘째 줄\r셋째 줄\r\n끝"
    write("uslt_enc0.mp3", [USLT(encoding=0, lang="kor", desc=latin1("설명", "euc_kr"),
                                 text=latin1(lyrics, "euc_kr"))], 3)
    write("uslt_enc0_nodesc.mp3", [USLT(encoding=0, lang="kor", desc="", text=latin1("가사", "euc_kr"))], 3)
    write("uslt_enc1.mp3", [USLT(encoding=1, lang="kor", desc="설명", text=lyrics)], 3)
    write("uslt_enc2.mp3", [USLT(encoding=2, lang="kor", desc="desc", text=lyrics)], 4)
    write("uslt_enc3.mp3", [USLT(encoding=3, lang="eng", desc="Words", text=lyrics)], 4)
    write("uslt_and_picture.mp3", [TIT2(encoding=3, text="Both"), USLT(encoding=3, lang="eng", desc="", text="la la"),
                                   APIC(encoding=0, mime="image/png", type=3, desc="", data=png)], 4)

    # Put together byte by byte.
    raw_tag("dli_v24.mp3", 4, [
        raw_frame(4, b"TIT2", struct.pack(">I", 9) + b"\x03Indicated", b"\x00\x01"),
        raw_frame(4, b"TPE1", b"\x03After"),
    ], padding=32)
    be = lambda s: s.encode("utf-16-be")
    raw_tag("uslt_be_bom.mp3", 3, [
        raw_frame(3, b"USLT", b"\x01kor" + b"\xfe\xff" + be("설명") + b"\x00\x00" + b"\xfe\xff" + be(lyrics)),
    ])
    le = lambda s: s.encode("utf-16-le")
    raw_tag("uslt_fe_in_desc.mp3", 3, [
        raw_frame(3, b"USLT", b"\x01kor" + b"\xff\xfe" + le("þþ") + b"\x00\x00" + b"\xff\xfe" + le("After þ")),
    ])


if __name__ == "__main__":
    main()
