// The T-DMB program on a booted device, end to end through devicectl: the launcher starts Telvisto
// hidden at boot; the simulated tuner is fed the three shared recordings and a test-built one with a
// TPEG service; the TPEG decoder's stand-in registers, has the channels scanned, queries, receives
// the TPEG data in batches and the signal, and ends; the tuner is then off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/windowing/tests/support.h"
#include "players/dmb/DmbRecords.h"
#include "players/dmb/tests/dmb_support.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// devicectl's standard output; through a file, since programs it starts keep a pipe open.
std::string Ctl(const std::string& args, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/devicectl.out";
    const std::string cmd = std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null";
    const int st = std::system(cmd.c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for a line in the program's debug output.
bool WaitLog(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        if (wmtest::ProgramLog("Telvisto").find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

std::string JsonText(const std::string& file, const std::string& key) {
    std::ifstream in(dmbtest::DabFile(file));
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    std::regex_search(json, m, std::regex("\"" + key + "\": \"([^\"]*)\""));
    return m[1];
}

class DmbEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int rc = -1;
        std::string out = Ctl("init", &rc);
        ASSERT_EQ(rc, 0) << out;
        out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    static void TearDownTestSuite() { Ctl("stop"); }
};

TEST_F(DmbEndToEnd, TpegHandOverFromBootToTheTunerOff) {
    // The launcher started Telvisto hidden.
    int waited = -1;
    Ctl("wait TDMB_MW --exists --timeout 120", &waited);  // hidden: it never takes input
    ASSERT_EQ(waited, 0);
    const std::string windows = Ctl("windows");
    std::smatch row;
    ASSERT_TRUE(std::regex_search(windows, row, std::regex(R"(.*"TDMB_MW".*)"))) << windows;
    EXPECT_NE(row.str().find("hidden"), std::string::npos) << row.str();
    EXPECT_NE(Ctl("ps").find("\\ResidentFlash\\Telvisto\\Telvisto.exe"), std::string::npos);

    // The broadcast: three shared recordings and one with a case-1 TPEG service (0xF1E00404) whose
    // data sub-channel carries a running counter.
    const std::string eti = wce::SystemDir() + "/tpeg-case1.eti";
    dmbtest::WriteBytes(eti, dmbtest::MakeTpegRecording(100, 0x6FFF, "TPEG Test", 0xF1E00404, "TPEG Case1", 5, 768));
    const std::vector<std::pair<std::uint32_t, std::string>> feeds = {
        {175280, dmbtest::DabFile("a-simple.eti")}, {177008, dmbtest::DabFile("b-multi.eti")},
        {178736, dmbtest::DabFile("c-tdmb-data.eti")}, {181280, eti}};
    for (const auto& [khz, file] : feeds) {
        int rc = -1;
        const std::string out = Ctl("dmb feed " + std::to_string(khz) + " " + Quote(file), &rc);
        ASSERT_EQ(rc, 0) << out;
    }

    const std::string save = wce::SystemDir() + "/tpeg.bin";
    int rc = -1;
    const std::string out = Ctl("tpeg --case 1 --scan --start --seconds 20 --save " + Quote(save), &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("tpeg: 1125 0 0"), std::string::npos) << out;
    EXPECT_NE(out.find("tpeg: 1131 0 0"), std::string::npos) << out;
    EXPECT_NE(out.find("tpeg: query 1 -> 1"), std::string::npos) << out;
    EXPECT_NE(out.find("tpeg: 1953 100 0"), std::string::npos) << out;

    // Batches of 40,001-40,768 bytes of case 1, forming one run of the counter.
    std::regex batch(R"(tpeg: 74 \d+ (\d+) bytes case (\d+))");
    int batches = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), batch); it != std::sregex_iterator(); ++it) {
        const int n = std::stoi((*it)[1]);
        EXPECT_GE(n, 40001);
        EXPECT_LE(n, 40768);
        EXPECT_EQ((*it)[2], "1");
        ++batches;
    }
    EXPECT_GE(batches, 2) << out;
    const auto data = dmbtest::ReadBytes(save);
    ASSERT_GE(data.size(), 80002u);
    const std::uint32_t loop = 100 * 768 / 4;  // counters per loop of the recording
    std::uint32_t prev = 0;
    for (std::size_t off = 0; off + 4 <= data.size(); off += 4) {
        const std::uint32_t v = static_cast<std::uint32_t>(data[off]) << 24 | data[off + 1] << 16 | data[off + 2] << 8 | data[off + 3];
        if (off == 0) EXPECT_EQ(v % (768 / 4), 0u);  // the stream starts with a whole frame
        else if (v != (prev + 1) % loop) {
            ADD_FAILURE() << "gap at byte " << off << ": " << prev << " then " << v;
            break;
        }
        prev = v;
    }

    // FicData.dat: the four ensembles in frequency order, as the recordings' descriptions say.
    const auto fic = dmbtest::ReadBytes(wce::DeviceRoot() + "/ResidentFlash/Telvisto/FicData.dat");
    ASSERT_EQ(fic.size(), 4 + 4 * sizeof(EnsembleDesc));
    std::uint32_t count = 0;
    std::memcpy(&count, fic.data(), 4);
    EXPECT_EQ(count, 4u);
    const struct { std::uint32_t khz, eid; std::string label; } want[] = {
        {175280, static_cast<std::uint32_t>(std::stoul(JsonText("a-simple.json", "eid"), nullptr, 16)), "Simple Ensemble"},
        {177008, static_cast<std::uint32_t>(std::stoul(JsonText("b-multi.json", "eid"), nullptr, 16)), ""},
        {178736, static_cast<std::uint32_t>(std::stoul(JsonText("c-tdmb-data.json", "eid"), nullptr, 16)), ""},
        {181280, 0x6FFF, "TPEG Test"}};
    for (int i = 0; i < 4; ++i) {
        EnsembleDesc e;
        std::memcpy(&e, fic.data() + 4 + i * sizeof e, sizeof e);
        EXPECT_EQ(e.frequency, want[i].khz);
        EXPECT_EQ(e.eid, want[i].eid) << i;
        if (!want[i].label.empty()) {
            EXPECT_EQ(std::string(e.label).substr(0, want[i].label.size()), want[i].label);
        }
    }

    // The background window's timers ran and stopped; the tuner is off once the decoder left.
    const std::string log = wmtest::ProgramLog("Telvisto");
    EXPECT_NE(log.find("CMainFrame::BeginTimer> Signal"), std::string::npos);
    EXPECT_NE(log.find("CMainFrame::BeginTimer> DIAG BER"), std::string::npos);
    ASSERT_TRUE(WaitLog("CTDmbBaseMgr::UnInit 2"));
    EXPECT_NE(wmtest::ProgramLog("Telvisto").find("CMainFrame::EndTimer> Signal"), std::string::npos);
    EXPECT_EQ(Ctl("dmb status").rfind("power=off", 0), 0u) << Ctl("dmb status");
}

}  // namespace
