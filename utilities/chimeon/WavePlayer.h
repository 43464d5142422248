// CWavePlayer: plays in-memory PCM WAV images through waveOut from its own thread, in 20 rotating
// 8192-byte buffers per output; the output's close sets the event "EVENT_WAVE_END".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/devices/mmsystem.h"

inline constexpr int kMaxWaves = 10;
inline constexpr int kSlotCount = 10;
inline constexpr int kBuffers = 20;
inline constexpr DWORD kBufferSize = 8192;
inline constexpr DWORD kVolumeLowered = 0xC0F8C0F8;
inline constexpr DWORD kVolumeFull = 0xFFFFFFFF;
inline constexpr const WCHAR* kWaveEndEvent = u"EVENT_WAVE_END";

class CWavePlayer {
public:
    CWavePlayer();
    virtual ~CWavePlayer();
    CWavePlayer(const CWavePlayer&) = delete;
    CWavePlayer& operator=(const CWavePlayer&) = delete;

    // The new wave count, or -1 (ten waves held, or not a PCM WAV image of `size` bytes).
    int AddWave(const std::uint8_t* image, std::size_t size);
    int Play(int index);
    void SetLowered(bool on);
    void Stop();

    // For tests: the lengths of the buffers written so far, in order.
    std::vector<DWORD> WrittenLengths() const;
    // For tests: the volume of the first output (0 while none is open).
    DWORD OutputVolume() const;
    int WaveCount() const { return m_nWaves; }

private:
    struct Slot {
        HWAVEOUT out = nullptr;
        bool active = false;
        int wave = -1;
        DWORD pos = 0;
        int next = 0;
        std::atomic<int> freeCount{kBuffers};
        WAVEHDR hdr[kBuffers]{};
        std::vector<char> data;
    };
    struct Wave {
        std::vector<std::uint8_t> bytes;
        WAVEFORMATEX fmt{};
        bool pending = false;
    };
    static void CALLBACK OutCallback(HWAVEOUT hwo, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2);
    void Run();

    Slot m_slots[kSlotCount];
    Wave m_waves[kMaxWaves];
    int m_nWaves = 0;
    std::thread m_thread;
    bool m_bStarted = false;
    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bLowered{false};
    mutable std::mutex m_lock;
    std::vector<DWORD> m_written;
    bool m_bStopped = false;
};
