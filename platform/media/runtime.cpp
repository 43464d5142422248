// GStreamer start-up and media paths (see runtime.h).
#include "platform/media/runtime.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/media/log.h"

namespace wce::media {
namespace {

bool g_ok = false;
std::once_flag g_once;
std::mutex g_limitMu;
std::vector<std::string> g_limitTo;  // LimitPlugins' files; empty: every plugin installed
bool g_started = false;

std::mutex g_warmMu;
std::condition_variable g_warmCv;
std::atomic<std::int64_t> g_warmEndedMs{-1};  // steady clock; -1 while the warm-up runs
std::once_flag g_warmOnce;
std::atomic<bool> g_warmStarted{false};

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void WarmUpEnded() {
    {
        std::lock_guard lk(g_warmMu);
        g_warmEndedMs = SteadyMs();
    }
    g_warmCv.notify_all();
}

// The plugins of the kit's own pipelines, which every playback uses. A file's demuxer, parsers and
// decoders load when a file needs them: each maps its libraries for the rest of the process's life.
const char* const kWarmPlugins[] = {"coreelements", "playback",      "typefindfunctions", "app",
                                    "videoconvertscale", "audioconvert", "audioresample", "volume"};
// Elements whose classes every playback sets up.
const char* const kWarmElements[] = {"playbin",  "uridecodebin", "decodebin",    "typefind",     "multiqueue",
                                     "queue",    "input-selector", "videoconvert", "videoscale", "audioconvert",
                                     "audioresample", "capsfilter", "appsink",     "fakesink",   "volume"};

// The process's one-time share of a first playback: loading the kit's own plugins and setting up
// the classes of its elements. Done once, on a thread of its own, so that no file's preroll pays for
// it. The caps of the installed decoders are not read ahead: the kit's plugger reads only those of
// the candidates for a file's streams (see decoder_choice.h).
void WarmUp() {
    for (const char* name : kWarmPlugins) {
        if (GstPlugin* p = gst_plugin_load_by_name(name)) gst_object_unref(p);
    }
    for (const char* name : kWarmElements) {
        if (GstElement* e = gst_element_factory_make(name, nullptr)) gst_object_unref(gst_object_ref_sink(e));
    }
    WarmUpEnded();
}

// LimitPlugins' files with their folder, when every one of them is there; else none.
std::vector<std::string> LimitedPluginFiles() {
    std::vector<std::string> paths;
    std::lock_guard lk(g_limitMu);
    g_started = true;
    for (const std::string& f : g_limitTo) {
        std::string path = std::string(HU_GST_PLUGINS_DIR) + "/" + f;
        struct stat st {};
        if (f.find('/') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            Log("GStreamer plugin %s is missing: every plugin installed is registered", path.c_str());
            return {};
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

void Start() {
    std::string dir = SystemDir() + "/gstreamer";
    ::mkdir(dir.c_str(), 0700);
    const std::vector<std::string> limited = LimitedPluginFiles();
    // The cache belongs to the device root: every program of the root shares it, nothing outside.
    // A process limited to a few plugins scans an empty folder instead of the system's (its own
    // cache then lists no plugin) and loads its plugins from their files.
    const std::string none = dir + "/no-plugins", limitedCache = dir + "/registry-limited.bin";
    const char* systemPath = std::getenv("GST_PLUGIN_SYSTEM_PATH_1_0");
    const std::string savedSystemPath = systemPath ? systemPath : "";
    if (!limited.empty()) {
        ::mkdir(none.c_str(), 0700);
        ::setenv("GST_PLUGIN_SYSTEM_PATH_1_0", none.c_str(), 1);
    }
    ::setenv("GST_REGISTRY", (limited.empty() ? RegistryCachePath() : limitedCache).c_str(), 1);
    GError* err = nullptr;
    const bool started = gst_init_check(nullptr, nullptr, &err);
    // What this process starts reads the whole registry again.
    if (!limited.empty()) {
        if (systemPath) ::setenv("GST_PLUGIN_SYSTEM_PATH_1_0", savedSystemPath.c_str(), 1);
        else ::unsetenv("GST_PLUGIN_SYSTEM_PATH_1_0");
        ::setenv("GST_REGISTRY", RegistryCachePath().c_str(), 1);
    }
    if (!started) {
        Log("GStreamer does not start: %s", err ? err->message : "unknown reason");
        if (err) g_error_free(err);
        return;
    }
    if (!limited.empty()) {
        for (const std::string& path : limited) {
            GError* loadErr = nullptr;
            GstPlugin* p = gst_plugin_load_file(path.c_str(), &loadErr);
            if (p) gst_object_unref(p);
            else Log("GStreamer plugin %s does not load: %s", path.c_str(), loadErr ? loadErr->message : "unknown reason");
            if (loadErr) g_error_free(loadErr);
        }
        g_ok = true;  // the graph names its elements and says which one is missing
        return;
    }
    static const char* const kNeeded[] = {"playbin",   "appsink",    "capsfilter",    "videoconvert",
                                          "videoscale", "audioconvert", "audioresample", "uridecodebin"};
    for (const char* name : kNeeded) {
        GstElementFactory* f = gst_element_factory_find(name);
        if (!f) {
            Log("GStreamer element %s is missing (plugins not installed?)", name);
            return;
        }
        gst_object_unref(f);
    }
    g_ok = true;
}

void StartWarmUp() {
    g_warmStarted = true;
    std::thread(WarmUp).detach();
    // A program that ends at once lets the warm-up finish first: no library is unloaded under it.
    std::atexit(WaitWarmUp);
    // A forked child has no warm-up thread to wait for.
    ::pthread_atfork(nullptr, nullptr, [] { g_warmEndedMs = SteadyMs(); });
}

}  // namespace

void LimitPlugins(std::vector<std::string> files) {
    std::lock_guard lk(g_limitMu);
    if (!g_started) g_limitTo = std::move(files);
}

std::string RegistryCachePath() { return SystemDir() + "/gstreamer/registry.bin"; }

bool StartRuntime(bool playbackWarmUp) {
    std::call_once(g_once, Start);
    if (!g_ok) {
        WarmUpEnded();  // nothing to wait for
        return false;
    }
    if (playbackWarmUp) std::call_once(g_warmOnce, StartWarmUp);
    return true;
}

std::int64_t WarmUpEndedMs() { return g_warmEndedMs; }

std::int64_t LimitAtLeast(std::int64_t ms) {
    const char* v = std::getenv("HU_MEDIA_LIMIT_MS");
    if (!v || !*v) return ms;
    char* end = nullptr;
    long long least = std::strtoll(v, &end, 10);
    if (*end || least < 1 || least > 3600 * 1000) {
        Log("HU_MEDIA_LIMIT_MS=%s is not a time in ms (1 to 3600000): not used", v);
        return ms;
    }
    return std::max<std::int64_t>(ms, least);
}

void WaitWarmUp() {
    if (!g_warmStarted || g_warmEndedMs >= 0) return;
    std::unique_lock lk(g_warmMu);
    g_warmCv.wait(lk, [] { return g_warmEndedMs >= 0; });
}

HRESULT ResolveMediaPath(LPCWSTR devicePath, std::string* hostPath) {
    if (!devicePath) return E_POINTER;
    if (!*devicePath) return E_INVALIDARG;
    std::string host;
    DWORD err = MapPath(devicePath, PathMust::Exist, &host);
    if (err == ERROR_ACCESS_DENIED) return E_FAIL;
    if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return E_FAIL;
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return E_FAIL;
    ::close(fd);
    *hostPath = host;
    return S_OK;
}

}  // namespace wce::media
