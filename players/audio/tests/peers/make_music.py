#!/usr/bin/python3
# Makes the music of the audio player's program tests in the folder given: short MP3 tones (ffmpeg)
# with ID3 tags (mutagen): a cover picture of one solid colour and lyrics, lyrics only, no tag at
# all. Optionally writes a play list file naming them (--playlist FILE --device-folder PATH).
import argparse
import os
import struct
import subprocess

from mutagen.id3 import APIC, ID3, TALB, TIT2, TPE1, USLT

COVER = "0x2060C0"  # the cover's colour (RGB), as the tests look for it on the screen


def tone(path, freq, seconds):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=%d:duration=%g" % (freq, seconds),
                    "-ac", "2", "-ar", "44100", "-b:a", "128k", path], check=True)


def cover(path):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=%s:s=200x200" % COVER, "-frames:v", "1",
                    path], check=True)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def playlist(path, device_folder, names):
    """The play list file: header {1729, 1, count, -1}, one record per file."""
    out = struct.pack("<IIii", 1729, 1, len(names), -1)
    for name in names:
        p = (device_folder + name).encode("utf-16-le")
        out += struct.pack("<I", len(p) // 2) + p + bytes(48) + struct.pack("<IIII", 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--seconds", type=float, default=8)
    ap.add_argument("--playlist")
    ap.add_argument("--device-folder", default="\\SDMMC\\Music\\")
    a = ap.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    songs = [("01_cover_and_lyrics.mp3", 440), ("02_lyrics_only.mp3", 550), ("03_no_tag.mp3", 660)]
    for name, freq in songs:
        tone(os.path.join(a.folder, name), freq, a.seconds)
    t = ID3()
    t.add(TIT2(encoding=3, text="첫 노래"))
    t.add(TPE1(encoding=3, text="가수"))
    t.add(TALB(encoding=3, text="앨범"))
    t.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=cover(os.path.join(a.folder, "c.jpg"))))
    t.add(USLT(encoding=3, lang="kor", desc="", text="첫 줄\n둘째 줄\n셋째 줄"))
    t.save(os.path.join(a.folder, songs[0][0]), v2_version=3)
    t = ID3()
    t.add(TIT2(encoding=1, text="Lyrics only"))
    t.add(USLT(encoding=1, lang="eng", desc="", text="la la la\rla la"))
    t.save(os.path.join(a.folder, songs[1][0]), v2_version=3)
    if a.playlist:
        playlist(a.playlist, a.device_folder, [s[0] for s in songs])


if __name__ == "__main__":
    main()
