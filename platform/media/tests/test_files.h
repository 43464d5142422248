// The media files the kit's tests use, made on the test's card with ffmpeg when first asked for:
// short, small, and covering the kinds the video player meets (and refuses).
#pragma once

#include <string>

namespace mediatest {

struct TestFile {
    const char* name;  // under the card
    const char* args;  // ffmpeg inputs and codec options; for kinds other than Ffmpeg see below
    enum Kind { Ffmpeg, Text, Empty, Truncated, Huge } kind = Ffmpeg;
};

// Short pictures: 10 frames (0.4 s) at 25 frames per second.
#define HU_PIC(size) "-f lavfi -i testsrc2=size=" size ":rate=25:duration=0.4 "
inline constexpr TestFile kH264_640x360{"Video/h264_640x360.mp4", HU_PIC("640x360") "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"};
inline constexpr TestFile kH264_720x480{"Video/h264_720x480.mp4", HU_PIC("720x480") "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"};
// Odd sizes need full chroma, which libx264 takes (and a source that makes odd sizes).
#define HU_ODD(size) "-f lavfi -i testsrc=size=" size ":rate=25:duration=0.4 "
inline constexpr TestFile kH264_721x480{"Video/h264_721x480.mp4", HU_ODD("721x480") "-c:v libx264 -preset ultrafast -pix_fmt yuv444p"};
inline constexpr TestFile kH264_720x481{"Video/h264_720x481.mp4", HU_ODD("720x481") "-c:v libx264 -preset ultrafast -pix_fmt yuv444p"};
inline constexpr TestFile kMkv_1280x720{"Video/h264_1280x720.mkv", HU_PIC("1280x720") "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -f matroska"};
inline constexpr TestFile kMpeg1Ps{"Video/mpeg1.mpg", HU_PIC("352x240") "-c:v mpeg1video -f mpeg"};
// With sound, as on the sample card: the program stream's demuxer then reports MPEG-1 without a size.
inline constexpr TestFile kMpeg2Ps{"Video/mpeg2.mpg", HU_PIC("720x480") "-f lavfi -i sine=frequency=550:duration=0.4 -c:v mpeg2video -b:v 1500k -c:a mp2 -b:a 128k -shortest -f mpeg"};
inline constexpr TestFile kDivx{"Video/divx.avi", HU_PIC("320x240") "-c:v mpeg4 -vtag DIVX -f avi"};
inline constexpr TestFile kXvid{"Video/xvid.avi", HU_PIC("320x240") "-c:v mpeg4 -vtag XVID -f avi"};
inline constexpr TestFile kFmp4{"Video/fmp4.avi", HU_PIC("320x240") "-c:v mpeg4 -vtag FMP4 -f avi"};
inline constexpr TestFile kAudioM4a{"Music/audio.m4a", "-f lavfi -i sine=frequency=1000:duration=0.5 -c:a aac -b:a 64k -f ipod"};
#undef HU_PIC
#undef HU_ODD
// A text file named as a film, an empty file, and the first third of an MP4 (its index is at the end).
inline constexpr TestFile kTextAvi{"Video/text.avi", "This is not a film at all, only a few words of text.\n", TestFile::Text};
inline constexpr TestFile kEmpty{"Video/empty.mp4", "", TestFile::Empty};
inline constexpr TestFile kTruncatedMp4{"Video/truncated.mp4", "Video/h264_640x360.mp4", TestFile::Truncated};
// 64 GiB (sparse): a few empty transport-stream packets, then zeros the demuxer scans for ever.
inline constexpr TestFile kHugeTs{"Video/huge.ts", "", TestFile::Huge};

// Makes the file (once per process) and returns its device path.
std::u16string MakeTestFile(const TestFile& f);

}  // namespace mediatest
