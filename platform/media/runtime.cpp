// GStreamer start-up and media paths (see runtime.h).
#include "platform/media/runtime.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/media/log.h"

namespace wce::media {
namespace {

bool g_ok = false;
std::once_flag g_once;

void Start() {
    std::string dir = SystemDir() + "/gstreamer";
    ::mkdir(dir.c_str(), 0700);
    // The cache belongs to the device root: every program of the root shares it, nothing outside.
    ::setenv("GST_REGISTRY", RegistryCachePath().c_str(), 1);
    GError* err = nullptr;
    if (!gst_init_check(nullptr, nullptr, &err)) {
        Log("GStreamer does not start: %s", err ? err->message : "unknown reason");
        if (err) g_error_free(err);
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

}  // namespace

std::string RegistryCachePath() { return SystemDir() + "/gstreamer/registry.bin"; }

bool StartRuntime() {
    std::call_once(g_once, Start);
    return g_ok;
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
