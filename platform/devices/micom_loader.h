// The micro-controller's boot loader on "COM3:": a pseudo-terminal published as the port, answering
// the space with its prompt, 'e' with the erase report, 'u' with "Download", taking the firmware
// file and saying "Ok"; 'g' starts the new firmware, which reports its version through "PIC1:" and
// restarts the unit. Used by `devicectl micom loader` and the updater's tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace wce::dev {

inline constexpr int kMicomPort = 3;

// The micro-controller restarts the unit (its reset, or new firmware starting): the device host
// restarts the programs when one runs.
void RequestUnitRestart();

class MicomBootLoader {
public:
    // What the loader gets wrong on purpose: no prompt, no erase report, no download mode, no "Ok".
    enum class Fault { None, Prompt, Erase, Download, Ok };
    struct Options {
        Fault fault = Fault::None;
        // Bytes of the file; 0: the file ends with its Intel HEX end record (":00000001FF").
        std::size_t fileSize = 0;
        // The version the new firmware reports after 'g' (registers 2, 4, 6); none: unchanged.
        bool setVersion = false;
        std::uint8_t version[3] = {};
        // Whether 'g' restarts the unit (the new firmware's start), as on a booted device.
        bool restartOnGo = false;
    };

    explicit MicomBootLoader(const Options& o);
    ~MicomBootLoader();
    MicomBootLoader(const MicomBootLoader&) = delete;
    MicomBootLoader& operator=(const MicomBootLoader&) = delete;

    // Whether the port is published and the loader answers.
    bool ok() const { return ok_; }
    const std::string& HostPath() const { return pty_; }
    // The file's bytes as received so far; whether it arrived whole; whether 'g' came.
    std::string Received();
    bool Downloaded() const { return done_; }
    bool GotGo() const { return go_; }

private:
    void Say(const char* s);
    void Run();
    void Take(char c);
    void Go();

    Options opt_;
    int master_ = -1, slave_ = -1;
    std::string pty_;
    bool ok_ = false;
    std::atomic<bool> stop_{false}, go_{false}, done_{false};
    bool data_mode_ = false;
    std::string line_;
    std::mutex mu_;
    std::string data_;
    std::thread thread_;
};

}  // namespace wce::dev
