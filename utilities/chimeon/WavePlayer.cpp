// CWavePlayer: the wave list, the player thread that feeds the outputs and the output callback.
#include "utilities/chimeon/WavePlayer.h"

#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"

namespace {
// Plays PCM WAV images through waveOut from a thread of its own. AddWave copies an image into the
// list, Play marks it pending and starts the thread on first use, and Run gives it a free slot,
// opens an output and keeps that slot's ring of buffers filled. OutCallback counts returned
// buffers in the slot's freeCount and signals the named event when an output closes. m_lock guards
// the pending marks and the log of written lengths. Stop joins the thread before the waves are
// released.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
}  // namespace

CWavePlayer::CWavePlayer() {
    for (Slot& s : m_slots) {
        s.data.assign(static_cast<std::size_t>(kBuffers) * kBufferSize, 0);
        for (int i = 0; i < kBuffers; ++i) {
            // The headers point into s.data, so that vector must not be resized or replaced
            // afterwards.
            s.hdr[i].lpData = s.data.data() + static_cast<std::size_t>(i) * kBufferSize;
            s.hdr[i].dwBufferLength = kBufferSize;
        }
    }
}

CWavePlayer::~CWavePlayer() { Stop(); }

// Returns the new number of waves, not an index: the first wave gives 1 and is played with
// Play(0). A full list, a null or short image and a format other than plain PCM give -1.
int CWavePlayer::AddWave(const std::uint8_t* p, std::size_t size) {
    if (m_nWaves >= kMaxWaves || !p || size < 44) return -1;
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVEfmt ", 8) != 0 || U32(p + 16) != 16 || U16(p + 20) != 1)
        return -1;
    std::uint32_t dataSize = std::memcmp(p + 36, "data", 4) == 0 ? U32(p + 40) : U32(p + 4) + 16;
    // The data never reaches past the image.
    if (dataSize > size - 44) dataSize = static_cast<std::uint32_t>(size - 44);
    Wave& w = m_waves[m_nWaves];
    w.fmt.wFormatTag = 1;
    w.fmt.nChannels = U16(p + 22);
    w.fmt.nSamplesPerSec = U32(p + 24);
    w.fmt.nAvgBytesPerSec = U32(p + 28);
    w.fmt.nBlockAlign = U16(p + 32);
    w.fmt.wBitsPerSample = U16(p + 34);
    w.fmt.cbSize = 0;
    // The bytes are copied, so the caller may free its image once this returns.
    w.bytes.assign(p + 44, p + 44 + dataSize);
    w.pending = false;
    return ++m_nWaves;
}

int CWavePlayer::Play(int index) {
    if (index < 0 || index >= m_nWaves) return -1;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_waves[index].pending = true;
    }
    // One thread serves the player; a later Play only marks its wave, which Run finds on its next
    // pass.
    if (!m_bStarted) {
        m_bStarted = true;
        m_bRun = true;
        m_thread = std::thread([this] { Run(); });
    }
    return 1;
}

// A result of 0 can mean silence, no open output in the first slot or a failed query.
DWORD CWavePlayer::OutputVolume() const {
    DWORD volume = 0;
    if (HWAVEOUT out = m_slots[0].out; !out || ::waveOutGetVolume(out, &volume) != MMSYSERR_NOERROR) return 0;
    return volume;
}

void CWavePlayer::SetLowered(bool on) {
    // The flag is kept for outputs that Run opens later; the call below changes the one already
    // open in the first slot.
    m_bLowered = on;
    if (m_slots[0].out) ::waveOutSetVolume(m_slots[0].out, on ? kVolumeLowered : kVolumeFull);
}

void CALLBACK CWavePlayer::OutCallback(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    if (msg == WOM_DONE) {
        // instance is the address of the slot's freeCount, handed over in waveOutOpen. The count
        // is atomic because Run changes it from its own thread.
        reinterpret_cast<std::atomic<int>*>(instance)->fetch_add(1);
    } else if (msg == WOM_CLOSE) {
        if (HANDLE ev = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, kWaveEndEvent)) {
            ::SetEvent(ev);
            ::CloseHandle(ev);
        }
    }
}

void CWavePlayer::Run() {
    while (m_bRun) {
        int pending = -1;
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (int i = 0; i < m_nWaves && pending < 0; ++i)
                if (m_waves[i].pending) pending = i;
        }
        if (pending >= 0) {
            for (Slot& s : m_slots) {
                if (s.active) continue;
                HWAVEOUT out = nullptr;
                // A failed open leaves the wave pending, so the next free slot is tried now and
                // the whole search is repeated on the next pass.
                if (::waveOutGetNumDevs() == 0 ||
                    ::waveOutOpen(&out, WAVE_MAPPER, &m_waves[pending].fmt, reinterpret_cast<DWORD_PTR>(&OutCallback),
                                  reinterpret_cast<DWORD_PTR>(&s.freeCount), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
                    continue;
                ::waveOutSetVolume(out, m_bLowered ? kVolumeLowered : kVolumeFull);
                s.out = out;
                s.wave = pending;
                s.active = true;
                std::lock_guard<std::mutex> g(m_lock);
                m_waves[pending].pending = false;
                break;
            }
        }
        for (Slot& s : m_slots) {
            // At most one buffer is filled for a slot on each pass, and only when the driver has
            // given one back.
            if (!s.active || s.freeCount.load() < 1) continue;
            WAVEHDR& h = s.hdr[s.next];
            if (h.dwFlags & WHDR_PREPARED) ::waveOutUnprepareHeader(s.out, &h, sizeof h);
            const Wave& w = m_waves[s.wave];
            const DWORD remaining = static_cast<DWORD>(w.bytes.size()) - s.pos;
            if (remaining == 0) {
                // The data is used up but buffers may still be playing. The output is closed only
                // when all kBuffers are back, since waveOutClose refuses while any are queued.
                if (s.freeCount.load() < kBuffers) continue;
                for (WAVEHDR& each : s.hdr)
                    if (each.dwFlags & WHDR_PREPARED) ::waveOutUnprepareHeader(s.out, &each, sizeof each);
                ::waveOutClose(s.out);
                s.out = nullptr;
                s.active = false;
                s.pos = 0;
                s.next = 0;
                s.wave = -1;
                continue;
            }
            // The last buffer may be short: a wave of two and a half buffers is written as two
            // full lengths and a half one.
            const DWORD n = remaining < kBufferSize ? remaining : kBufferSize;
            std::memcpy(h.lpData, w.bytes.data() + s.pos, n);
            h.dwBufferLength = n;
            // waveOutPrepareHeader expects the flags to be zero, and this buffer still carries
            // those of its last use.
            h.dwFlags = 0;
            s.pos += n;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_written.push_back(n);
            }
            ::waveOutPrepareHeader(s.out, &h, sizeof h);
            ::waveOutWrite(s.out, &h, sizeof h);
            // The driver may return the buffer before this line runs; atomic adding and
            // subtracting gives the right count in either order.
            s.freeCount.fetch_sub(1);
            s.next = (s.next + 1) % kBuffers;
        }
        ::Sleep(10);
    }
    for (Slot& s : m_slots) {
        if (!s.active) continue;
        // The reset makes the driver return every queued buffer, which has to happen before the
        // headers are unprepared and the output is closed.
        if (::waveOutReset(s.out) == MMSYSERR_NOERROR) {
            for (WAVEHDR& each : s.hdr)
                if (each.dwFlags & WHDR_PREPARED) ::waveOutUnprepareHeader(s.out, &each, sizeof each);
            ::waveOutClose(s.out);
        }
        s.out = nullptr;
        s.active = false;
    }
}

void CWavePlayer::Stop() {
    if (m_bStopped) return;
    m_bStopped = true;
    m_bRun = false;
    // Joined before the waves are emptied, because Run copies from their bytes without holding the
    // lock.
    if (m_thread.joinable()) m_thread.join();
    for (Wave& w : m_waves) {
        w.bytes.clear();
        w.bytes.shrink_to_fit();
    }
}

std::vector<DWORD> CWavePlayer::WrittenLengths() const {
    // The copy is made under the lock because Run may be appending a length at the same moment.
    std::lock_guard<std::mutex> g(m_lock);
    return m_written;
}
