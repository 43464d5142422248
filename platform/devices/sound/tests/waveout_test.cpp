// waveOut: callbacks in order on another thread, the null sink's pace, reset, the device's output
// limit, the driver's messages and every refusal leaving the state as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/tests/support.h"

namespace {

using Clock = std::chrono::steady_clock;

// What one output's callback saw.
struct Recorder {
    // One callback as it arrived. `hdr` is meaningful for WOM_DONE, where the first message
    // parameter is the buffer's header.
    struct Event {
        UINT msg;
        WAVEHDR* hdr;
        std::thread::id thread;
        Clock::time_point when;
        HWAVEOUT hwo;
        DWORD_PTR instance;
    };
    // Guards `events`, which the callback thread appends to while the test thread reads.
    std::mutex m;
    std::condition_variable cv;
    std::vector<Event> events;

    // Static because waveOutOpen takes a plain function pointer; the Recorder travels as the
    // instance value given at open. It must outlive the output, since WOM_CLOSE is still recorded
    // through it.
    static void CALLBACK Proc(HWAVEOUT hwo, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
        auto* r = reinterpret_cast<Recorder*>(instance);
        std::lock_guard<std::mutex> lk(r->m);
        r->events.push_back({msg, reinterpret_cast<WAVEHDR*>(p1), std::this_thread::get_id(), Clock::now(), hwo, instance});
        r->cv.notify_all();
    }
    // Takes no lock: the caller must hold `m`. Locking here would deadlock WaitDone, whose
    // predicate runs with the mutex held, as std::mutex is not recursive.
    std::size_t Count(UINT msg) {
        std::size_t n = 0;
        for (auto& e : events) n += e.msg == msg;
        return n;
    }
    // Counts all WOM_DONE events since the Recorder was made, so buffers finished before the call
    // count too. Returns false when fewer than n came in `ms` milliseconds.
    bool WaitDone(std::size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return Count(WOM_DONE) >= n; });
    }
};

// Buffers of a mono 16-bit 44.1 kHz tone, each `ms` long.
struct Buffers {
    // Both vectors get their full size up front and are not resized, so the pointers put in the
    // headers stay valid. The object must stay alive while any of its headers is queued.
    Buffers(int count, int ms) : pcm(count), hdr(count) {
        for (int i = 0; i < count; ++i) {
            // 44.1 frames per millisecond in whole numbers: 20 ms is 441 * 20 / 10 = 882 frames,
            // or 1764 bytes.
            pcm[i] = soundtest::SinePcm(44100, 1, 16, 441 * ms / 10, 0.3);
            hdr[i] = WAVEHDR{};
            hdr[i].lpData = reinterpret_cast<LPSTR>(pcm[i].data());
            hdr[i].dwBufferLength = static_cast<DWORD>(pcm[i].size());
        }
    }
    std::vector<std::vector<std::uint8_t>> pcm;
    // Each lpData points into `pcm` of the same object, so the headers of a copied Buffers would
    // still point at the source's samples.
    std::vector<WAVEHDR> hdr;
};

// Counts from a snapshot of the mixer's state, so a test can tell whether a refused open kept a
// slot.
int OpenOutputsOfDevice() {
    wce::sound::MixerShared s = wce::sound::Snapshot();
    int n = 0;
    for (auto& o : s.outputs) n += o.inUse ? 1 : 0;
    return n;
}

class WaveOutTest : public ::testing::Test {
protected:
    // Levels outlive a test: the driver message test leaves the speaker at 11, so each test starts
    // by setting them again.
    void SetUp() override { soundtest::ResetMixer(); }
    // The same format as the samples in Buffers; the timing checks depend on the two matching.
    WAVEFORMATEX fmt_ = soundtest::Pcm(44100, 1, 16);
};

// Opens with WAVE_MAPPER, queues five 20 ms buffers, lets them all finish, closes, and then checks
// the recorded events against the write order.
TEST_F(WaveOutTest, CallbacksComeInWriteOrderOnAnotherThreadWithCloseLast) {
    Recorder rec;
    Buffers b(5, 20);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &fmt_, reinterpret_cast<DWORD_PTR>(&Recorder::Proc),
                          reinterpret_cast<DWORD_PTR>(&rec), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    for (auto& hdr : b.hdr) ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // Taken after the headers are prepared, so the times below cover only writing and playing.
    auto start = Clock::now();
    for (auto& hdr : b.hdr) {
        ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
        // Has to be looked at straight after the write, while the 20 ms buffer is still queued.
        EXPECT_TRUE(hdr.dwFlags & WHDR_INQUEUE);
    }
    // Closing while buffers are queued is refused with WAVERR_STILLPLAYING, so all five must be
    // done first.
    ASSERT_TRUE(rec.WaitDone(5));
    for (auto& hdr : b.hdr) {
        // The mask leaves out the prepared flag, which stays set until the header is unprepared.
        EXPECT_EQ(hdr.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);

    // WOM_CLOSE has been delivered when waveOutClose returns.
    std::lock_guard<std::mutex> lk(rec.m);
    // One WOM_OPEN, five WOM_DONE and one WOM_CLOSE; a buffer reported twice would show up here.
    ASSERT_EQ(rec.events.size(), 7u);
    EXPECT_EQ(rec.events.front().msg, static_cast<UINT>(WOM_OPEN));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rec.events[1 + i].msg, static_cast<UINT>(WOM_DONE));
        // Entry 0 is WOM_OPEN, so buffer i is entry 1 + i.
        EXPECT_EQ(rec.events[1 + i].hdr, &b.hdr[i]) << "buffer " << i;
    }
    EXPECT_EQ(rec.events.back().msg, static_cast<UINT>(WOM_CLOSE));
    for (auto& e : rec.events) {
        // Holds for the open and close messages too, not just for finished buffers.
        EXPECT_NE(e.thread, std::this_thread::get_id());
        EXPECT_EQ(e.hwo, h);
        EXPECT_EQ(e.instance, reinterpret_cast<DWORD_PTR>(&rec));
    }
    // The null sink plays in real time: the last of 100 ms of buffers is not done before 100 ms.
    EXPECT_GE(rec.events[5].when - start, std::chrono::milliseconds(95));
    // Entry 1 is the first buffer, 20 ms long, with 5 ms allowed for timing. It shows that buffers
    // are paced one by one and not all released at the end.
    EXPECT_GE(rec.events[1].when - start, std::chrono::milliseconds(15));
}

TEST_F(WaveOutTest, ResetReturnsEveryPendingBufferAtOnce) {
    Recorder rec;
    // Three seconds of sound, so that none of the buffers can have finished when the reset comes
    // 50 ms later.
    Buffers b(3, 1000);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, 0, &fmt_, reinterpret_cast<DWORD_PTR>(&Recorder::Proc), reinterpret_cast<DWORD_PTR>(&rec),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    for (auto& hdr : b.hdr) {
        ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The refused close must leave the output open, as the reset on the next line uses the same
    // handle.
    EXPECT_EQ(waveOutClose(h), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    {
        // Returned, and their callbacks delivered, before waveOutReset returned.
        std::lock_guard<std::mutex> lk(rec.m);
        ASSERT_EQ(rec.Count(WOM_DONE), 3u);
        int i = 0;
        for (auto& e : rec.events) {
            if (e.msg == WOM_DONE) {
                // The index moves only on WOM_DONE, so the WOM_OPEN entry is passed over and the
                // buffers are compared in write order.
                EXPECT_EQ(e.hdr, &b.hdr[i++]);
            }
        }
    }
    for (auto& hdr : b.hdr) {
        EXPECT_EQ(hdr.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    // The history shows it as stopped, with part of the first buffer played.
    wce::sound::MixerShared s = wce::sound::Snapshot();
    // The history is a ring, and the sequence number modulo its size picks the newest entry, which
    // is the output just closed.
    const auto& e = s.history[s.historySeq % wce::sound::kHistorySize];
    EXPECT_EQ(e.state, static_cast<std::uint32_t>(wce::sound::PlayState::Stopped));
    // 132300 frames is all three buffers, so a lower count shows that the reset cut the sound
    // short.
    EXPECT_LT(e.playedFrames, 3 * 44100u);
}

TEST_F(WaveOutTest, MisuseIsRefusedAndChangesNothing) {
    Recorder rec;
    // Two seconds long, so that the first buffer is still playing through all the refusals that
    // expect it to be queued.
    Buffers b(2, 2000);
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, 0, &fmt_, reinterpret_cast<DWORD_PTR>(&Recorder::Proc), reinterpret_cast<DWORD_PTR>(&rec),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    WAVEHDR& a = b.hdr[0];
    EXPECT_EQ(waveOutWrite(h, &a, sizeof a), static_cast<MMRESULT>(WAVERR_UNPREPARED));
    // The refused write must not mark the header as queued or done.
    EXPECT_EQ(a.dwFlags, 0u);
    EXPECT_NE(soundtest::DebugLog().find("[AUDIO] waveOutWrite: header not prepared"), std::string::npos);
    EXPECT_EQ(waveOutPrepareHeader(h, nullptr, sizeof a), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    // A header size one byte short is refused, even though the pointer is good.
    EXPECT_EQ(waveOutPrepareHeader(h, &a, sizeof a - 1), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    WAVEHDR noData{};
    // A length of 10 with lpData still null.
    noData.dwBufferLength = 10;
    EXPECT_EQ(waveOutPrepareHeader(h, &noData, sizeof noData), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));

    ASSERT_EQ(waveOutPrepareHeader(h, &a, sizeof a), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &a, sizeof a), MMSYSERR_NOERROR);
    // The same header is refused by write, unprepare and prepare while it is queued, and the
    // output by close. Each call must leave the buffer playing, or the next one would get a
    // different answer.
    EXPECT_EQ(waveOutWrite(h, &a, sizeof a), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    EXPECT_EQ(waveOutUnprepareHeader(h, &a, sizeof a), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    EXPECT_EQ(waveOutPrepareHeader(h, &a, sizeof a), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    EXPECT_EQ(waveOutClose(h), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    // Ends the two-second buffer early, so that the header can be unprepared further down.
    ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    {
        std::lock_guard<std::mutex> lk(rec.m);
        EXPECT_EQ(rec.Count(WOM_DONE), 1u);  // the refused second write was never queued
    }

    // A handle that is not open, or no longer.
    HWAVEOUT bogus = reinterpret_cast<HWAVEOUT>(static_cast<std::uintptr_t>(0x7777));
    DWORD v = 0;
    // The header is still prepared and no longer queued, so the handle is the only thing wrong
    // with these calls.
    EXPECT_EQ(waveOutWrite(bogus, &a, sizeof a), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutPrepareHeader(bogus, &a, sizeof a), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutReset(bogus), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutSetVolume(bogus, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    // `h` is still open here, so it is the null result pointer that is refused; the last line of
    // the test has it the other way round.
    EXPECT_EQ(waveOutGetVolume(h, nullptr), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    EXPECT_EQ(waveOutMessage(bogus, WODM_SET_MUTE_ON, 0, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    // ResetMixer turned mute off, so a 1 here would mean that the message took effect despite its
    // bad handle.
    EXPECT_EQ(wce::sound::Snapshot().mute, 0u);
    ASSERT_EQ(waveOutUnprepareHeader(h, &a, sizeof a), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    // The handle was good a line ago; closing must make it invalid for good, not only for writes.
    EXPECT_EQ(waveOutClose(h), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutGetVolume(h, &v), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

TEST_F(WaveOutTest, OpenRefusesWhatItCannotPlayWithoutTakingAnOutput) {
    // Starts from a valid 22050 Hz 16-bit stereo format and applies one change. Where other fields
    // depend on it they are changed too, so that 24-bit has block align 6 and the matching byte
    // rate.
    auto fmt = [](auto change) {
        WAVEFORMATEX f = soundtest::Pcm(22050, 2, 16);
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        WAVEFORMATEX f;
        MMRESULT rc;
    } cases[] = {
        {"float", fmt([](WAVEFORMATEX& f) { f.wFormatTag = 3; }), WAVERR_BADFORMAT},
        {"no channels", fmt([](WAVEFORMATEX& f) { f.nChannels = 0; }), WAVERR_BADFORMAT},
        {"six channels", fmt([](WAVEFORMATEX& f) { f.nChannels = 6; }), WAVERR_BADFORMAT},
        {"24-bit", fmt([](WAVEFORMATEX& f) { f.wBitsPerSample = 24; f.nBlockAlign = 6; f.nAvgBytesPerSec = 22050 * 6; }), WAVERR_BADFORMAT},
        {"rate 0", fmt([](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; f.nAvgBytesPerSec = 0; }), WAVERR_BADFORMAT},
        {"rate 1 MHz", fmt([](WAVEFORMATEX& f) { f.nSamplesPerSec = 1000000; f.nAvgBytesPerSec = 4000000; }), WAVERR_BADFORMAT},
        {"odd block align", fmt([](WAVEFORMATEX& f) { f.nBlockAlign = 3; }), WAVERR_BADFORMAT},
        {"bytes per second wrong", fmt([](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 1; }), WAVERR_BADFORMAT},
    };
    // Taken before the loop, to be compared with the count after all the refusals.
    int before = OpenOutputsOfDevice();
    for (auto& c : cases) {
        HWAVEOUT h = nullptr;
        EXPECT_EQ(waveOutOpen(&h, 0, &c.f, 0, 0, CALLBACK_NULL), c.rc) << c.name;
        // A format query passes no handle pointer and must reach the same verdict as a real open.
        EXPECT_EQ(waveOutOpen(nullptr, 0, &c.f, 0, 0, WAVE_FORMAT_QUERY), c.rc) << c.name;
        EXPECT_EQ(h, nullptr) << c.name;
    }
    HWAVEOUT h = nullptr;
    // The format is valid from here on, so each call fails for its own argument. There is one
    // device, so 1 is already past the last id.
    EXPECT_EQ(waveOutOpen(&h, 1, &fmt_, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
    EXPECT_EQ(waveOutOpen(&h, 0, nullptr, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    // A null handle pointer is accepted only together with WAVE_FORMAT_QUERY, as the query below
    // shows.
    EXPECT_EQ(waveOutOpen(nullptr, 0, &fmt_, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    // A function callback is asked for but its address is 0.
    EXPECT_EQ(waveOutOpen(&h, 0, &fmt_, 0, 0, CALLBACK_FUNCTION), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    EXPECT_EQ(waveOutOpen(&h, 0, &fmt_, 1234, 0, CALLBACK_WINDOW), static_cast<MMRESULT>(MMSYSERR_INVALFLAG));
    EXPECT_EQ(waveOutOpen(nullptr, 0, &fmt_, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    // None of the refused opens may have written a handle.
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(OpenOutputsOfDevice(), before);
}

// Takes every output, checks that one more is refused, then frees one and checks that its place
// can be used again.
TEST_F(WaveOutTest, TheDeviceHasTenOutputs) {
    std::vector<HWAVEOUT> open;
    for (int i = 0; i < wce::sound::kMaxOutputs; ++i) {
        HWAVEOUT h = nullptr;
        ASSERT_EQ(waveOutOpen(&h, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR) << i;
        open.push_back(h);
    }
    HWAVEOUT h = nullptr;
    EXPECT_EQ(waveOutOpen(&h, 0, &fmt_, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_ALLOCATED));
    EXPECT_EQ(h, nullptr);
    soundtest::WriteDeviceFile(u"\\ResidentFlash\\click.wav", soundtest::SineWav(22050, 1, 16, 441, 0.3));
    // PlaySoundW needs an output as well, so it fails while all are taken. The file is written
    // first so that a missing file cannot be the cause.
    EXPECT_FALSE(PlaySoundW(u"\\ResidentFlash\\click.wav", nullptr, SND_FILENAME | SND_ASYNC));
    // Closing a single output is enough for the next open to succeed.
    ASSERT_EQ(waveOutClose(open.back()), MMSYSERR_NOERROR);
    open.pop_back();
    ASSERT_EQ(waveOutOpen(&h, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    open.push_back(h);
    for (auto o : open) EXPECT_EQ(waveOutClose(o), MMSYSERR_NOERROR);
    EXPECT_EQ(OpenOutputsOfDevice(), 0);
}

// The rows run in order and build on each other: speaker level 21 is refused and must leave the 7
// set by the row before it, so they cannot be reordered freely.
TEST_F(WaveOutTest, DriverMessagesSetTheSharedStateWithinTheirRanges) {
    using S = wce::sound::MixerShared;
    struct Case {
        UINT msg;
        DWORD value;
        MMRESULT rc;
        // A pointer to member lets one loop check a different field for each row.
        std::uint32_t S::*field;
        std::uint32_t expect;
    } cases[] = {
        {WODM_SET_SPEAKER_VOLUME, 7, MMSYSERR_NOERROR, &S::speakerLevel, 7},
        {WODM_SET_SPEAKER_VOLUME, 21, MMSYSERR_INVALPARAM, &S::speakerLevel, 7},
        {WODM_SET_HEADSET_VOLUME, 0, MMSYSERR_NOERROR, &S::headsetLevel, 0},
        {WODM_SET_HEADSET_VOLUME, 0xFFFFFFFFu, MMSYSERR_INVALPARAM, &S::headsetLevel, 0},
        {WODM_SET_EXT_VOLUME, 20, MMSYSERR_NOERROR, &S::extLevel, 20},
        {WODM_SET_EXT_VOLUME, 0, MMSYSERR_NOERROR, &S::extLevel, 0},
        {WODM_SET_EXT_VOLUME, 30, MMSYSERR_INVALPARAM, &S::extLevel, 0},
        {WODM_SET_MUTE_ON, 0, MMSYSERR_NOERROR, &S::mute, 1},
        {WODM_SET_MUTE_OFF, 0, MMSYSERR_NOERROR, &S::mute, 0},
        {WODM_SET_LINEIN_ON, 0, MMSYSERR_NOERROR, &S::lineIn, 1},
        {WODM_SET_LINEIN_VOLUME, 5, MMSYSERR_NOERROR, &S::lineInLevel, 5},
        {WODM_SET_LINEIN_VOLUME, 8, MMSYSERR_INVALPARAM, &S::lineInLevel, 5},
        {WODM_SET_LINEIN_OFF, 0, MMSYSERR_NOERROR, &S::lineIn, 0},
        {0x5014, 1, MMSYSERR_NOTSUPPORTED, &S::lineIn, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(waveOutMessage(nullptr, c.msg, c.value, 0), c.rc) << std::hex << c.msg << " " << c.value;
        // Read again after every message, so a refused value that was stored all the same would be
        // noticed.
        EXPECT_EQ(wce::sound::Snapshot().*c.field, c.expect) << std::hex << c.msg << " " << c.value;
    }
    // An open output stands for the same device.
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, 0, &fmt_, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutMessage(h, WODM_SET_SPEAKER_VOLUME, 11, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(wce::sound::Snapshot().speakerLevel, 11u);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    // Written by the table row that tried speaker level 21; the log gives the message in hex and
    // the value in decimal.
    EXPECT_NE(soundtest::DebugLog().find("[AUDIO] waveOutMessage 0x500D (21) refused"), std::string::npos);
}

}  // namespace
