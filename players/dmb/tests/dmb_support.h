// Helpers of the T-DMB tests: the shared recordings, FIB and FIG building, and a test-built ETI
// recording with a TPEG data service.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dmbtest {

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// ../shared/testdata/dab/NAME
std::string DabFile(const std::string& name);

// A FIG: header (type << 5 | length) and its data.
std::vector<std::uint8_t> Fig(int type, const std::vector<std::uint8_t>& data);
// A FIB of the FIGs (padded with 0xFF) and its CRC; corrupt flips a byte after the CRC was made.
std::array<std::uint8_t, 32> Fib(const std::vector<std::vector<std::uint8_t>>& figs, bool corrupt = false);
std::vector<std::uint8_t> Label16(const std::string& text);

// FIG data builders (the header byte of the FIG's type included).
std::vector<std::uint8_t> Fig1Ensemble(std::uint16_t eid, const std::string& label);
std::vector<std::uint8_t> Fig1Service(std::uint32_t sid, bool pd, const std::string& label);
std::vector<std::uint8_t> Fig0SubChLong(int subch, int start, int size);
// One service with one component: tmid 0/1 (stream, v = ASCTy/DSCTy, subch) or 3 (packet, v = SCId).
std::vector<std::uint8_t> Fig0Service(std::uint32_t sid, bool pd, int tmid, int v, int subchOrScid);
std::vector<std::uint8_t> Fig0Packet(int scid, int dscty, int subch, int address);
std::vector<std::uint8_t> Fig0UserApp(std::uint32_t sid, bool pd, int type);

// Parses every FIB of a recording into the parser's database (reset first). Returns the frames.
int ParseRecording(const std::vector<std::uint8_t>& eti, int maxFrames = -1);

// A recording of `frames` frames whose FIC names ensemble eid/label with one TPEG data service
// (sid, packet mode, user application 4, DSCTy 5) in sub-channel dataSubCh, whose bytes are a
// running big-endian u32 counter (bytesPerFrame, a multiple of 8). With audioSubCh >= 0 it also
// carries a Layer II audio service 0x4C01 "Test Radio" there (silent frames).
std::vector<std::uint8_t> MakeTpegRecording(int frames, std::uint16_t eid, const std::string& label, std::uint32_t sid,
                                            const std::string& serviceLabel, int dataSubCh, int bytesPerFrame);

// A synthetic region database (Admin.db): cell (1, 1) divided 2 x 2, sub-cell 0 holding regions 7
// and 2, sub-cell 1 region 5, sub-cell 2 region 3, sub-cell 3 nothing; cell (2, 1) has N = 0; cell
// (3, 1) points outside the file.
std::vector<std::uint8_t> MakeAdminDb();
// A position (the launcher's map units) whose grid coordinates are (gx, gy).
std::pair<int, int> PositionOf(int gx, int gy);

}  // namespace dmbtest
