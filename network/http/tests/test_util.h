// Shared helpers of the requester's tests: records, device files and a message recorder.
#pragma once

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/ipc/http_record.h"
#include "network/http/client_sink.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/utf.h"

namespace httptest {

// Builds request records, captures the messages a transfer sends and moves bytes between the test
// and its files. A test passes the sink of a Recorder to the code it runs, then reads the captured
// messages back. A mutex guards the list, so the sink may be called on another thread than the
// reader's.
inline hu::ipc::HttpRequestRecord Record(const std::string& url, std::uint32_t download = 1) {
    hu::ipc::HttpRequestRecord r{};
    r.messageBase = 3000;
    r.download = download;
    // The copy stops one byte short of the field, and r{} has zeroed that byte, so a longer url is
    // cut but still terminated.
    std::strncpy(r.url, url.c_str(), sizeof r.url - 1);
    r.timeoutMs = 2000;
    r.pauseMs = 1;
    return r;
}

struct Msg {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

class Recorder {
public:
    hu::net::ClientSink Sink() {
        // The sink holds a bare pointer to this Recorder, which must outlive it and its copies.
        return [this](UINT m, WPARAM w, LPARAM l) {
            std::lock_guard<std::mutex> g(mu_);
            msgs_.push_back({m, w, l});
        };
    }
    std::vector<Msg> Messages() {
        std::lock_guard<std::mutex> g(mu_);
        // The result is a copy made under the lock, so a caller can walk it while the sink keeps
        // adding.
        return msgs_;
    }
    std::vector<WPARAM> Progress(UINT msg) {
        std::vector<WPARAM> out;
        for (auto& m : Messages())
            if (m.msg == msg) out.push_back(m.wp);
        return out;
    }

private:
    std::mutex mu_;
    std::vector<Msg> msgs_;
};

// Host path of a device path under the test's device root ("\Temp\x" -> <root>/Temp/x).
inline std::string HostPath(const std::string& device) {
    std::string p = wce::DeviceRoot();
    for (char c : device) p += c == '\\' ? '/' : c;
    return p;
}
inline std::string ReadHost(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
inline void WriteHost(const std::string& host, const std::string& data) {
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    f << data;
}
inline void MakeTempFolder() { CreateDirectoryW(u"\\Temp", nullptr); }

}  // namespace httptest
