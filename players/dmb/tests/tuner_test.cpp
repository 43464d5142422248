// The simulated tuner "DMB1:" and the tuner layer over it: the control codes and their statuses,
// the error counters and the bit error rate, reads (whole units from frame 0 of the tuning, blocked
// until ready, ended by deselect and by close), and the shared recordings' ensembles as a scan step
// reads them through the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/devices/dmb_ioctl.h"
#include "platform/devices/dmb_tuner.h"
#include "platform/devices/eti.h"
#include "platform/windowing/tests/support.h"
#include "players/dmb/FCDMBDevice.h"
#include "players/dmb/FicParser.h"
#include "players/dmb/tests/dmb_support.h"

using namespace dmbtest;
namespace eti = wce::dev::eti;

namespace {

constexpr DWORD kFedKhz = 181280;     // channel 8 A
constexpr DWORD kUnfedKhz = 183008;   // channel 8 B

HANDLE Open() {
    HANDLE h = CreateFileW(u"DMB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    return h;
}

// One call as the tuner layer makes it: the argument as the input buffer with size 0, the status in
// the bytes-returned word (preset to a value the driver must overwrite).
DWORD Call(HANDLE h, DWORD code, void* arg = nullptr, DWORD* lastError = nullptr) {
    DWORD status = 0xABCD;
    SetLastError(ERROR_SUCCESS);
    DeviceIoControl(h, code, arg, 0, nullptr, 0, &status, nullptr);
    if (lastError) *lastError = GetLastError();
    return status;
}

DWORD Reg(HANDLE h, DWORD code, DWORD address, DWORD* value, DWORD write = 0) {
    DmbRegRecord r{address, write, 0};
    const DWORD st = Call(h, code, &r);
    if (value) *value = r.value;
    return st;
}

// Powers and initialises the tuner; tunes khz unless it is 0.
void PowerUp(HANDLE h, DWORD khz) {
    ASSERT_EQ(Call(h, DMB_POWERON), 0u);
    ASSERT_EQ(Call(h, DMB_INIT), 0u);
    DWORD one = 1;
    ASSERT_EQ(Call(h, DMB_TUNER_SELECT, &one), 0u);
    if (khz) {
        ASSERT_EQ(Call(h, DMB_TUNER_SET, &khz), 0u);
    }
}

class Tuner : public ::testing::Test {
protected:
    void SetUp() override {
        ctl = Open();
        Call(ctl, DMB_POWEROFF);
        wce::dev::DmbClear(0);
        wce::dev::DmbSetBer(kFedKhz, 1, 100000);
        eti_ = ReadBytes(DabFile("a-simple.eti"));
        const std::string path = ::testing::TempDir() + "/dmb-tuner-a.eti";
        WriteBytes(path, eti_);
        ASSERT_EQ(wce::dev::DmbFeed(kFedKhz, path), "");
    }
    void TearDown() override {
        Call(ctl, DMB_POWEROFF);
        CloseHandle(ctl);
    }
    // The recording's frame i and its parsed form.
    const std::uint8_t* Frame(std::size_t i, eti::Frame* f) const {
        const std::uint8_t* p = eti_.data() + i * eti::kFrameSize;
        EXPECT_EQ(eti::ParseFrame(p, eti::kFrameSize, f), "");
        return p;
    }
    HANDLE ctl = nullptr;
    std::vector<std::uint8_t> eti_;
};

TEST_F(Tuner, CodesAndStatusesInTheirOrder) {
    struct Step {
        const char* what;
        DWORD code;
        int arg;  // -1: no argument; else the u32 given
        DWORD status;
        DWORD lastError;  // checked when not 0
    };
    const Step steps[] = {
        {"init before power", DMB_INIT, -1, 1, 0},
        {"tuning before power", DMB_TUNER_SET, static_cast<int>(kFedKhz), 1, 0},
        {"power on", DMB_POWERON, -1, 0, 0},
        {"probe before init", DMB_PROBE, -1, 1, 0},
        {"tuner select before init", DMB_TUNER_SELECT, 1, 1, 0},
        {"init", DMB_INIT, -1, 0, 0},
        {"probe", DMB_PROBE, -1, 0, 0},
        {"tuner select without its number", DMB_TUNER_SELECT, -1, 1, ERROR_INVALID_PARAMETER},
        {"tuner 2", DMB_TUNER_SELECT, 2, 1, 0},
        {"tuner 1", DMB_TUNER_SELECT, 1, 0, 0},
        {"tuning without a frequency", DMB_TUNER_SET, -1, 1, ERROR_INVALID_PARAMETER},
        {"a frequency off the band", DMB_TUNER_SET, 100000, 0, 0},
        {"  no multiplex there", IOCTL_DMB_SCAN_STATUS, -1, 1, 0},
        {"a band frequency nothing is fed on", DMB_TUNER_SET, static_cast<int>(kUnfedKhz), 0, 0},
        {"  no multiplex there", IOCTL_DMB_SCAN_STATUS, -1, 1, 0},
        {"the fed frequency", DMB_TUNER_SET, static_cast<int>(kFedKhz), 0, 0},
        {"  a multiplex", IOCTL_DMB_SCAN_STATUS, -1, 0, 0},
        {"audio select without a sub-channel", DMB_AUDIO_SELECT, -1, 1, ERROR_INVALID_PARAMETER},
        {"audio select of sub-channel 64", DMB_AUDIO_SELECT, 64, 1, ERROR_INVALID_PARAMETER},
        {"video select", DMB_VIDEO_SELECT, 10, 0, 0},
        {"video deselect", DMB_VIDEO_DESELECT, -1, 0, 0},
        {"an unknown code", 0x2500, -1, 1, ERROR_INVALID_PARAMETER},
        {"a register code without its record", DMB_REG_READ, -1, 1, ERROR_INVALID_PARAMETER},
        {"deinit", DMB_DEINIT, -1, 0, 0},
        {"  tuning after deinit", DMB_TUNER_SET, static_cast<int>(kFedKhz), 1, 0},
        {"power off", DMB_POWEROFF, -1, 0, 0},
        {"  scan status after power off", IOCTL_DMB_SCAN_STATUS, -1, 1, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        DWORD arg = static_cast<DWORD>(s.arg), err = 0;
        EXPECT_EQ(Call(ctl, s.code, s.arg < 0 ? nullptr : &arg, &err), s.status);
        if (s.lastError) {
            EXPECT_EQ(err, s.lastError);
        }
    }
}

TEST_F(Tuner, RegistersAndTheBitErrorRate) {
    PowerUp(ctl, kFedKhz);
    DWORD v = 0;
    // The counters of the tuned frequency: 100,000 bits and 1 error unless set.
    EXPECT_EQ(Reg(ctl, DMB_REG_READ, DMB_REG_BITS, &v), 0u);
    EXPECT_EQ(v, 100000u);
    EXPECT_EQ(Reg(ctl, DMB_REG_GET, DMB_REG_ERRORS, &v), 0u);
    EXPECT_EQ(v, 1u);
    // Only the control word is written; it reads back.
    EXPECT_EQ(Reg(ctl, DMB_REG_WRITE, DMB_REG_BITS, nullptr, 5), 1u);
    EXPECT_EQ(Reg(ctl, DMB_REG_WRITE, DMB_REG_CONTROL, nullptr, 0x35), 0u);
    EXPECT_EQ(Reg(ctl, DMB_REG_GET, DMB_REG_CONTROL, &v), 0u);
    EXPECT_EQ(v, 0x35u);
    EXPECT_EQ(Reg(ctl, DMB_REG_READ, 0x300, &v), 1u);
    Call(ctl, DMB_POWEROFF);

    // The tuner layer's reading: errors / bits × 200000, truncated; no bits: failure, value kept.
    struct Case {
        DWORD khz, errors, bits;
        BOOL ok;
        WORD ber;
    };
    const Case cases[] = {
        {kFedKhz, 1, 100000, TRUE, 2},
        {kFedKhz, 2, 100000, TRUE, 4},
        {kFedKhz, 3, 7, TRUE, 20178},  // 85714 does not fit 16 bits: 85714 - 65536
        {kFedKhz, 0, 100000, TRUE, 0},
        {kUnfedKhz, 1, 100000, FALSE, 777},  // nothing received there: 0 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors);
        ASSERT_EQ(wce::dev::DmbSetBer(kFedKhz, c.errors, c.bits), "");
        CFCDMBDevice dev;
        ASSERT_TRUE(dev.FCDMB_Initialize(nullptr));
        dev.FCDMB_SetFreq(c.khz);
        WORD ber = 777;
        EXPECT_EQ(dev.FCDMB_GetBER(&ber), c.ok);
        EXPECT_EQ(ber, c.ber);
        // The control word is left as it was (bit 4 cleared).
        EXPECT_EQ(Reg(ctl, DMB_REG_GET, DMB_REG_CONTROL, &v), 0u);
        EXPECT_EQ(v & 0x10u, 0u);
    }
    EXPECT_EQ(wce::dev::DmbSetBer(kFedKhz, 5, 4), "more errors than bits");
    EXPECT_NE(wce::dev::DmbSetBer(100000, 1, 2), "");
}

TEST_F(Tuner, ReadsGiveWholeUnitsFromTheFirstFrameOfTheTuning) {
    PowerUp(ctl, 0);
    HANDLE fic = Open(), audio = Open();
    ASSERT_EQ(Call(fic, DMB_FIC_SELECT), 0u);
    DWORD sub = 0;
    ASSERT_EQ(Call(audio, DMB_AUDIO_SELECT, &sub), 0u);
    DWORD khz = kFedKhz;  // tuned after the selects: both streams start at frame 0
    ASSERT_EQ(Call(ctl, DMB_TUNER_SET, &khz), 0u);
    // A buffer smaller than one unit is refused.
    std::uint8_t small[16];
    DWORD got = 99;
    EXPECT_FALSE(ReadFile(fic, small, sizeof small, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(got, 0u);
    // FIBs: a buffer of 100 bytes gets whole FIBs; all together they are the recording's FICs in
    // order from frame 0 (the tuning restarts the recording).
    std::vector<std::uint8_t> ficBytes;
    while (ficBytes.size() < 4 * eti::kFicSize) {
        std::uint8_t buf[100];
        ASSERT_TRUE(ReadFile(fic, buf, sizeof buf, &got, nullptr));
        ASSERT_GT(got, 0u);
        ASSERT_EQ(got % 32, 0u);
        ficBytes.insert(ficBytes.end(), buf, buf + got);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        eti::Frame f;
        const std::uint8_t* p = Frame(i, &f);
        EXPECT_EQ(std::memcmp(ficBytes.data() + i * eti::kFicSize, p + f.ficOffset, eti::kFicSize), 0) << i;
    }
    // Sub-channel 0's bytes (384 a frame), in units of 128.
    std::vector<std::uint8_t> audioBytes;
    while (audioBytes.size() < 3 * 384) {
        std::uint8_t buf[768];
        ASSERT_TRUE(ReadFile(audio, buf, sizeof buf, &got, nullptr));
        ASSERT_EQ(got % 128, 0u);
        audioBytes.insert(audioBytes.end(), buf, buf + got);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        eti::Frame f;
        const std::uint8_t* p = Frame(i, &f);
        std::size_t n = 0;
        const std::uint8_t* s = eti::StreamBytes(p, f, 0, &n);
        ASSERT_EQ(n, 384u);
        EXPECT_EQ(std::memcmp(audioBytes.data() + i * 384, s, n), 0) << i;
    }
    // devicectl's view: powered, tuned, locked, the streams and their sub-channels.
    const std::string status = wce::dev::DmbStatusText();
    EXPECT_NE(status.find("power=on tuned=181280 lock=1"), std::string::npos) << status;
    EXPECT_NE(status.find("stream audio selected=1 subch=0"), std::string::npos) << status;
    CloseHandle(fic);
    CloseHandle(audio);
}

TEST_F(Tuner, ABlockedReadEndsOnDeselectAndOnClose) {
    enum How { kDeselect, kClose, kPowerOff };
    for (How how : {kDeselect, kClose, kPowerOff}) {
        SCOPED_TRACE(how);
        PowerUp(ctl, kFedKhz);
        HANDLE data = Open();
        DWORD sub = 40;  // no such sub-channel in the recording: nothing ever comes
        ASSERT_EQ(Call(data, DMB_DATA_SELECT, &sub), 0u);
        std::atomic<bool> entered{false}, returned{false};
        BOOL ok = TRUE;
        DWORD err = 0, got = 99;
        std::thread reader([&] {
            std::uint8_t buf[768];
            entered = true;
            ok = ReadFile(data, buf, sizeof buf, &got, nullptr);
            err = GetLastError();
            returned = true;
        });
        ASSERT_TRUE(wmtest::WaitUntil([&] { return entered.load(); }));
        EXPECT_FALSE(wmtest::WaitAtMost([&] { return returned.load(); }, 200));
        if (how == kDeselect) {
            EXPECT_EQ(Call(data, DMB_DATA_DESELECT), 0u);
        }
        if (how == kClose) CloseHandle(data);
        if (how == kPowerOff) {
            EXPECT_EQ(Call(ctl, DMB_POWEROFF), 0u);
        }
        EXPECT_TRUE(wmtest::WaitUntil([&] { return returned.load(); }));
        reader.join();
        EXPECT_FALSE(ok);
        EXPECT_EQ(err, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
        EXPECT_EQ(got, 0u);
        if (how != kClose) CloseHandle(data);
        Call(ctl, DMB_POWEROFF);
    }
}

// The recording a process reads is its own copy of the feed: held while the tuner is on, given
// back at power-off (a closed player keeps none), and loaded again from the first frame of the
// next tuning.
TEST_F(Tuner, TheRecordingIsHeldOnlyWhileTheTunerIsOn) {
    auto firstFics = [&](HANDLE fic) {
        std::vector<std::uint8_t> got;
        while (got.size() < 2 * eti::kFicSize) {
            std::uint8_t buf[96];
            DWORD n = 0;
            if (!ReadFile(fic, buf, sizeof buf, &n, nullptr)) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    };
    eti::Frame f0;
    const std::uint8_t* p0 = Frame(0, &f0);
    const std::vector<std::uint8_t> frame0(p0 + f0.ficOffset, p0 + f0.ficOffset + eti::kFicSize);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PowerUp(ctl, 0);
        HANDLE fic = Open();
        ASSERT_EQ(Call(fic, DMB_FIC_SELECT), 0u);
        DWORD khz = kFedKhz;
        ASSERT_EQ(Call(ctl, DMB_TUNER_SET, &khz), 0u);
        const std::vector<std::uint8_t> got = firstFics(fic);
        ASSERT_GE(got.size(), eti::kFicSize);
        EXPECT_TRUE(std::equal(frame0.begin(), frame0.end(), got.begin()));
        EXPECT_GE(wce::dev::DmbRecordingBytesHeld(), eti_.size());
        EXPECT_EQ(Call(ctl, DMB_POWEROFF), 0u);
        EXPECT_EQ(wce::dev::DmbRecordingBytesHeld(), 0u);
        CloseHandle(fic);
    }
}

// Parses what the FIC thread reads, under a lock the test can take too.
class ParsingSink : public IDmbStreamSink {
public:
    std::mutex mu;
    void OnFicBytes(const BYTE* b, DWORD n) override {
        std::lock_guard lk(mu);
        ParseFic(b, n);
    }
    void DeliverVideo(const BYTE*, DWORD) override {}
    void DeliverAudio(const BYTE*, DWORD) override {}
    void AddTpegData(const BYTE*, DWORD) override {}
};

TEST_F(Tuner, SharedRecordingsReadThroughTheDriverGiveTheirEnsembles) {
    struct Want {
        std::uint32_t sid;
        int type, subch;
    };
    struct Case {
        const char* file;
        DWORD khz;
        std::uint16_t eid;
        const char* label;
        std::vector<Want> services;
    };
    const Case cases[] = {
        {"a-simple.eti", 175280, 0x4FA1, "Simple Ensemble ", {{0x4A01, 1, 0}}},
        {"b-multi.eti", 177008, 0x4FB2, "Metro Mux Nord 2",
         {{0x4B01, 1, 1}, {0x4B02, 1, 2}, {0x4B03, 1, 7}, {0x4B04, 0, 0}, {0x4B15, 1, 21}, {0x4BFF, 1, 63}}},
        {"c-tdmb-data.eti", 214736, 0x6C01, "DMB Test Mux    ",
         {{0xE3600701, 2, 10}, {0x6C02, 1, 11}, {0xE3600703, 0, 0}, {0xE3600704, 3, 13}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(wce::dev::DmbFeed(c.khz, DabFile(c.file)), "");
        ParsingSink sink;
        CFCDMBDevice dev;
        ASSERT_TRUE(dev.FCDMB_Initialize(&sink));
        ASSERT_TRUE(dev.FCDMB_StartFic(c.khz));
        // Some entries come once a file (FIG 0/13 of the TPEG service): wait until the parser has
        // every service typed as expected, then let the layer read the ensemble.
        auto complete = [&] {
            std::lock_guard lk(sink.mu);
            EnsembleDesc e;
            if (!CFCDMBDevice::FillEnsemble(&e, c.khz) || e.serviceCount != c.services.size()) return false;
            int typed = 0;
            for (std::uint32_t i = 0; i < e.serviceCount; ++i) typed += e.services[i].type != 0;
            int want = 0;
            for (const auto& w : c.services) want += w.type != 0;
            return typed == want;
        };
        ASSERT_TRUE(wmtest::WaitUntil(complete));
        EnsembleDesc e;
        ASSERT_TRUE(dev.FCDMB_GetEnsembleInfo(&e, 0));
        EXPECT_EQ(e.eid, c.eid);
        EXPECT_STREQ(e.label, c.label);
        EXPECT_EQ(e.frequency, c.khz);
        ASSERT_EQ(e.serviceCount, c.services.size());
        std::map<std::uint32_t, const ServiceDesc*> got;
        for (std::uint32_t i = 0; i < e.serviceCount; ++i) {
            const std::uint32_t sid = e.services[i].serviceId;  // unaligned in the record
            got[sid] = &e.services[i];
        }
        for (const auto& w : c.services) {
            SCOPED_TRACE(w.sid);
            ASSERT_TRUE(got.count(w.sid));
            EXPECT_EQ(got[w.sid]->type, w.type);
            EXPECT_EQ(got[w.sid]->subChId, w.subch);
        }
        // The FIC stream is stopped: its handle is deselected.
        EXPECT_NE(wce::dev::DmbStatusText().find("stream fic selected=0"), std::string::npos);
        dev.FCDMB_StopChannel();
        dev.FCDMB_Close();
    }
    // A frequency nothing answers on: the step fails at once.
    CFCDMBDevice dev;
    ASSERT_TRUE(dev.FCDMB_Initialize(nullptr));
    EXPECT_FALSE(dev.FCDMB_StartFic(kUnfedKhz));
}

// Feeds are checked before they are taken.
TEST_F(Tuner, FeedsAreRefusedWithTheirReason) {
    std::vector<std::uint8_t> cut(eti_.begin(), eti_.begin() + eti::kFrameSize + 100);
    std::vector<std::uint8_t> sameSync(eti_.begin(), eti_.begin() + 2 * eti::kFrameSize);
    std::memcpy(sameSync.data() + eti::kFrameSize, eti_.data(), 4);  // frame 1 with frame 0's sync
    std::vector<std::uint8_t> badCrc(eti_.begin(), eti_.begin() + eti::kFrameSize);
    badCrc[4] ^= 0x01;  // the frame count, inside the header the CRC covers
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        DWORD khz;
    };
    const Case cases[] = {
        {"not whole frames", cut, kUnfedKhz},
        {"sync words not alternating", sameSync, kUnfedKhz},
        {"header CRC", badCrc, kUnfedKhz},
        {"empty", {}, kUnfedKhz},
        {"off the band", eti_, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = ::testing::TempDir() + "/dmb-feed-bad.eti";
        WriteBytes(path, c.bytes);
        EXPECT_NE(wce::dev::DmbFeed(c.khz, path), "");
    }
    // Nothing was taken for the frequency.
    PowerUp(ctl, kUnfedKhz);
    EXPECT_EQ(Call(ctl, IOCTL_DMB_SCAN_STATUS), 1u);
}

}  // namespace
