// The inspector, stream and caps objects (see inspector.h).
#include "platform/media/inspector.h"

#include <algorithm>
#include <cstring>

#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/media/decoder_choice.h"
#include "platform/media/log.h"
#include "platform/media/runtime.h"

namespace wce::media {

// Finds out what a media file holds without playing it, and hands the answer out as typed caps
// fields. Open resolves a path and forgets earlier results, Wait runs a GstDiscoverer on a main
// context of its own in the calling thread, and GetCaps copies the stored fields into a new
// reference-counted object. The mutex guards the path and the results but is not held during
// discovery, so an Open can come in between; Wait then stores its result only if the path is still
// the same.
HRESULT Caps::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_ICSRCaps) return E_NOINTERFACE;
    *out = static_cast<ICSRCaps*>(this);
    AddRef();
    return S_OK;
}

ULONG Caps::Release() {
    // The count is read once, by the decrement itself: afterwards another thread may drop the last
    // reference, and refs_ would be gone.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

HRESULT Caps::GetField(LPCWSTR name, DWORD* type, void* buffer, DWORD* size) {
    if (!name || !type || !size) return E_POINTER;
    auto it = fields_.find(ToUtf8(name));
    if (it == fields_.end()) return CSR_E_NOFIELD;
    const CapsField& f = it->second;
    const auto bytes = static_cast<DWORD>(f.bytes.size());
    *type = f.type;
    if (!buffer) {
        *size = bytes;
        return S_OK;
    }
    // For a 4-byte field and a *size of 2, nothing is copied and *size becomes 4, so the caller
    // can come again with enough room.
    if (*size < bytes) {
        *size = bytes;
        return CSR_E_BUFFER;
    }
    std::memcpy(buffer, f.bytes.data(), bytes);
    *size = bytes;
    return S_OK;
}

HRESULT Inspector::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each base interface has its own part of the object, so the cast must match the interface
    // asked for. IUnknown gives the ICSRInspector part whichever interface it is asked through,
    // which keeps the object's identity comparable.
    if (iid == IID_IUnknown || iid == IID_ICSRInspector)
        *out = static_cast<ICSRInspector*>(this);
    else if (iid == IID_ICSRStream)
        *out = static_cast<ICSRStream*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Inspector::Release() {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

HRESULT Inspector::Open(LPCWSTR path, DWORD /*flags*/) {
    std::string host;
    HRESULT hr = ResolveMediaPath(path, &host);
    std::lock_guard lk(mu_);
    // A path that does not resolve leaves host_ empty, and Wait then answers E_UNEXPECTED.
    host_ = SUCCEEDED(hr) ? host : std::string();
    inspected_ = hasVideo_ = false;
    video_.clear();
    return hr;
}

namespace {

// One discovery on a main context of the calling thread, ended by the caller's time.
struct Discovery {
    GstDiscovererInfo* info = nullptr;
    GError* error = nullptr;
    bool done = false;
    bool late = false;
};

void OnDiscovered(GstDiscoverer*, GstDiscovererInfo* info, GError* err, gpointer user) {
    auto* d = static_cast<Discovery*>(user);
    // The extra reference keeps the info alive after the signal returns and the discoverer is
    // gone; Wait drops it. Only the first info and the first error are kept.
    if (info && !d->info) d->info = GST_DISCOVERER_INFO(gst_discoverer_info_ref(info));
    if (err && !d->error) d->error = g_error_copy(err);
}

void OnFinished(GstDiscoverer*, gpointer user) { static_cast<Discovery*>(user)->done = true; }

gboolean OnLate(gpointer user) {
    static_cast<Discovery*>(user)->late = true;
    return G_SOURCE_REMOVE;
}

// The URI decoder the discoverer makes (the bin holding the file source) takes its decoders from
// the short list ChooseFactories gives; its own would read the caps of every installed element.
void OnSourceSetup(GstDiscoverer*, GstElement* source, gpointer) {
    GstObject* parent = gst_object_get_parent(GST_OBJECT(source));
    if (!parent) return;
    GstElementFactory* f = GST_IS_ELEMENT(parent) ? gst_element_get_factory(GST_ELEMENT(parent)) : nullptr;
    if (f && std::strcmp(GST_OBJECT_NAME(f), "uridecodebin") == 0) ChooseFactories(GST_ELEMENT(parent));
    gst_object_unref(parent);
}

// GstDiscoverer's own limit lies between 1 s and 1 h; shorter times are kept by our own timer.
GstClockTime DiscovererLimit(DWORD ms) {
    // A limit of 200 ms becomes 1000 ms here, while the timer in Wait still ends the loop after
    // 200 ms.
    const guint64 v = std::clamp<guint64>(ms, 1000, 3600 * 1000);
    return v * GST_MSECOND;
}

}  // namespace

HRESULT Inspector::Wait(DWORD ms, HANDLE done) {
    std::string host;
    {
        // The path is copied so that the lock is free during the discovery, which may take the
        // caller's whole time.
        std::lock_guard lk(mu_);
        host = host_;
    }
    HRESULT hr = E_UNEXPECTED;
    if (!host.empty()) {
        WaitWarmUp();  // the caller's time is for the file, not for the one-time GStreamer start-up
        ms = static_cast<DWORD>(LimitAtLeast(ms));
        GError* err = nullptr;
        GstDiscoverer* disc = gst_discoverer_new(DiscovererLimit(ms), &err);
        if (!disc) {
            Log("no discoverer: %s", err ? err->message : "?");
            if (err) g_error_free(err);
            hr = E_FAIL;
        } else {
            GMainContext* ctx = g_main_context_new();
            // The discoverer attaches its sources to the thread's default context when it starts,
            // so the push has to come before the start, and the loop below must run this same
            // context.
            g_main_context_push_thread_default(ctx);
            Discovery d;
            g_signal_connect(disc, "discovered", G_CALLBACK(&OnDiscovered), &d);
            g_signal_connect(disc, "finished", G_CALLBACK(&OnFinished), &d);
            g_signal_connect(disc, "source-setup", G_CALLBACK(&OnSourceSetup), nullptr);
            GSource* timer = g_timeout_source_new(ms);
            g_source_set_callback(timer, &OnLate, &d, nullptr);
            g_source_attach(timer, ctx);
            gst_discoverer_start(disc);
            gchar* uri = gst_filename_to_uri(host.c_str(), nullptr);
            gst_discoverer_discover_uri_async(disc, uri);
            g_free(uri);
            while (!d.done && !d.late) g_main_context_iteration(ctx, TRUE);
            // Stopped and released while d still exists, as the signal handlers write into it
            // through a plain pointer.
            gst_discoverer_stop(disc);
            g_source_destroy(timer);
            g_source_unref(timer);
            g_object_unref(disc);
            g_main_context_pop_thread_default(ctx);
            g_main_context_unref(ctx);

            GstDiscovererResult r = d.info ? gst_discoverer_info_get_result(d.info) : GST_DISCOVERER_ERROR;
            // The loop ended by the timer: even an info that has already arrived counts as a
            // timeout without the finished signal.
            if (!d.done) r = GST_DISCOVERER_TIMEOUT;
            CapsFields fields;
            bool video = false;
            if (r == GST_DISCOVERER_OK || r == GST_DISCOVERER_MISSING_PLUGINS) {
                // A stream of an unknown codec is still described; playing it is what fails.
                if (GstCaps* caps = LeafVideoCaps(d.info)) {
                    fields = FieldsOfCaps(caps);
                    video = !fields.empty();
                    gst_caps_unref(caps);
                }
                hr = S_OK;
            } else if (r == GST_DISCOVERER_TIMEOUT) {
                hr = CSR_E_TIMEOUT;
            } else {
                Log("inspection of %s failed: %s", host.c_str(), d.error ? d.error->message : "not a media file");
                hr = E_FAIL;
            }
            if (d.error) g_error_free(d.error);
            if (d.info) gst_discoverer_info_unref(d.info);
            std::lock_guard lk(mu_);
            // After an Open of another path these results describe the wrong file, so they are
            // dropped; the caller still gets hr.
            if (host_ == host) {
                inspected_ = SUCCEEDED(hr);
                hasVideo_ = video;
                video_ = std::move(fields);
            }
        }
    }
    // Set after the results are stored and the lock is released, so a thread woken by it can call
    // GetCaps at once. It is set on failure too, or a waiter would hang.
    if (done) SetEvent(done);
    return hr;
}

HRESULT Inspector::GetCaps(DWORD index, ICSRCaps** caps) {
    if (!caps) return E_POINTER;
    *caps = nullptr;
    if (index != CSR_CAPS_VIDEO) return E_INVALIDARG;
    std::lock_guard lk(mu_);
    if (!inspected_) return E_UNEXPECTED;
    if (!hasVideo_) return E_FAIL;
    *caps = new Caps(video_);
    return S_OK;
}

}  // namespace wce::media
