// The function manager's ways out of itself, each behind a small interface so that its rules run
// against fakes in tests: the unit's drivers, the process list, windows, memory and ticks
// (ILaunSystemIo), and the frame's thread with its timers, flags and program start (ILaunFrameSide).
// CLaunSystemIo and CLaunFrameSide are the real ones.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"

class CLaunFunction;

class ILaunSystemIo {
public:
    virtual ~ILaunSystemIo() = default;
    // Opens the driver by name (access, sharing, creation as CreateFileW takes them), sends the
    // control code with the buffers and closes it again. FALSE when the driver cannot be opened
    // (*opened false) or refuses the code (*opened true).
    virtual BOOL DeviceControl(LPCWSTR device, DWORD access, DWORD share, DWORD creation, DWORD code,
                               const void* in, DWORD inSize, void* out, DWORD outSize, bool* opened) = 0;
    // The executable names of the running processes; false when the process list cannot be taken.
    virtual bool RunningProcesses(std::vector<std::u16string>* names) = 0;
    // A top-level window of that title exists.
    virtual bool WindowExists(LPCWSTR title) = 0;
    // The titles of every top-level window at once (one look for a whole census); false when the
    // windows cannot be listed.
    virtual bool TopLevelTitles(std::vector<std::u16string>* titles) = 0;
    // Free physical memory in bytes (GlobalMemoryStatus).
    virtual DWORD AvailablePhysicalMemory() = 0;
    virtual DWORD TickCount() = 0;
    virtual void Sleep(DWORD ms) = 0;
    // One pending message of a device-notification queue, without waiting; false when none waits
    // (or the queue cannot be read). *read is the message's length; one longer than size is taken
    // off the queue all the same (its bytes are not given) so that it holds up nothing behind it.
    virtual bool ReadNotification(HANDLE queue, void* buffer, DWORD size, DWORD* read) = 0;
};

// The platform's calls.
class CLaunSystemIo final : public ILaunSystemIo {
public:
    BOOL DeviceControl(LPCWSTR device, DWORD access, DWORD share, DWORD creation, DWORD code, const void* in,
                       DWORD inSize, void* out, DWORD outSize, bool* opened) override;
    bool RunningProcesses(std::vector<std::u16string>* names) override;
    bool WindowExists(LPCWSTR title) override;
    bool TopLevelTitles(std::vector<std::u16string>* titles) override;
    DWORD AvailablePhysicalMemory() override;
    DWORD TickCount() override;
    void Sleep(DWORD ms) override;
    bool ReadNotification(HANDLE queue, void* buffer, DWORD size, DWORD* read) override;
};

// What the function manager hands to, or reads from, the frame. Post, SetTimer and KillTimer may be
// called from any thread; StartProgram and PromptParent only on the frame's thread.
class ILaunFrameSide {
public:
    virtual ~ILaunFrameSide() = default;
    // The frame's closing flag.
    virtual bool IsClosing() = 0;
    // Posts a message to the frame window.
    virtual void Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void SetTimer(UINT id, UINT ms) = 0;
    virtual void KillTimer(UINT id) = 0;
    // Copies the clock's time into the frame's shared record, under the start-up lock.
    virtual void StoreClockTime(const SYSTEMTIME& time) = 0;
    // The day/night backlight is held (the settings' screen page is open, or the touch lock is on).
    virtual bool BrightnessHeld() = 0;
    // Sets the frame's card-seen flag; true only for the call that set it.
    virtual bool TakeCardSeen() = 0;
    // Program start of a table row (CLauncherFrame::ExcuteProgram); 1 when started.
    virtual int StartProgram(int row, LPCWSTR cmdLine) = 0;
    // The window a prompt of the function manager is owned by (none without a frame).
    virtual HWND PromptParent() = 0;
};

// The frame of the owning function manager (CLaunFunction::Frame); without one, posts and timers go
// nowhere and the flags read clear.
class CLaunFrameSide final : public ILaunFrameSide {
public:
    explicit CLaunFrameSide(CLaunFunction* owner) : m_pOwner(owner) {}
    bool IsClosing() override;
    void Post(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetTimer(UINT id, UINT ms) override;
    void KillTimer(UINT id) override;
    void StoreClockTime(const SYSTEMTIME& time) override;
    bool BrightnessHeld() override;
    bool TakeCardSeen() override;
    int StartProgram(int row, LPCWSTR cmdLine) override;
    HWND PromptParent() override;

private:
    CLaunFunction* m_pOwner;
};
