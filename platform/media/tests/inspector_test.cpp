// The kit's inspector over files made with ffmpeg: the fields of the first video stream's leaf caps
// against gst-discoverer's leaf stream and ffprobe, the video player's size and kind rule applied
// to them, GetField's sizes and types, and the inspector's failures.
#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/media/runtime.h"
#include "platform/media/tests/media_support.h"
#include "platform/media/tests/test_files.h"

using namespace mediatest;

namespace {

struct Reading {
    HRESULT hr = E_FAIL;  // inspection (Open, Wait) result
    bool caps = false;    // GetCaps(2) succeeded
    std::string mime;
    int mpegversion = 0, width = 0, height = 0;
};

// Reads a field as the video player does: its size first, then a buffer of that size; an integer is
// the buffer's first 32-bit word; a field that cannot be read gives 0.
int IntField(ICSRCaps* caps, const char16_t* name) {
    DWORD type = 0, size = 0;
    if (FAILED(caps->GetField(name, &type, nullptr, &size)) || size < 4) return 0;
    std::vector<std::uint8_t> buf(size);
    if (FAILED(caps->GetField(name, &type, buf.data(), &size))) return 0;
    std::int32_t v;
    std::memcpy(&v, buf.data(), 4);
    return v;
}

std::string StringField(ICSRCaps* caps, const char16_t* name) {
    DWORD type = 0, size = 0;
    if (FAILED(caps->GetField(name, &type, nullptr, &size))) return {};
    std::u16string buf(size / 2, u'\0');  // "size / 2 characters"
    if (FAILED(caps->GetField(name, &type, buf.data(), &size))) return {};
    return wce::ToUtf8(buf.c_str());
}

Reading Inspect(ICSRMediaFactory* f, const std::u16string& path, DWORD waitMs = 8000) {
    Reading r;
    ICSRInspector* insp = nullptr;
    ICSRStream* stream = nullptr;
    EXPECT_EQ(f->CreateInspector(&insp), S_OK);
    EXPECT_EQ(insp->QueryInterface(IID_ICSRStream, reinterpret_cast<void**>(&stream)), S_OK);
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    r.hr = insp->Open(path.c_str(), 1);
    if (SUCCEEDED(r.hr)) {
        r.hr = insp->Wait(waitMs, ev);
        EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0) << "Wait sets the event it is given";
    }
    ICSRCaps* caps = nullptr;
    if (SUCCEEDED(r.hr) && SUCCEEDED(stream->GetCaps(CSR_CAPS_VIDEO, &caps))) {
        r.caps = true;
        r.mime = StringField(caps, u"mimetype");
        r.mpegversion = IntField(caps, u"mpegversion");
        r.width = IntField(caps, u"width");
        r.height = IntField(caps, u"height");
        caps->Release();
    }
    CloseHandle(ev);
    stream->Release();
    insp->Release();
    return r;
}

// The video player's rule on an inspection: a negative inspection as it is; too large a picture
// E_ACCESSDENIED; no kind, DivX or MPEG-1 E_FAIL; anything else S_OK.
HRESULT Verdict(const Reading& r) {
    if (FAILED(r.hr)) return r.hr;
    if (r.width > 720 || r.height > 480 || r.width * r.height > 345600) return E_ACCESSDENIED;
    if (r.mime.empty()) return E_FAIL;
    if (r.mime.find("divx") != std::string::npos) return E_FAIL;
    if (r.mime.find("mpeg") != std::string::npos && r.mpegversion == 1) return E_FAIL;
    return S_OK;
}

// gst-discoverer-1.0 -v: the caps of the last link of the first video stream's chain.
struct DiscovererLeaf {
    std::string mime;
    int mpegversion = 0, width = 0, height = 0;
    bool found = false;
};

DiscovererLeaf ParseDiscoverer(const std::string& out) {
    DiscovererLeaf leaf;
    std::istringstream in(out);
    std::string line;
    static const std::regex video(R"(^(\s*)video #\d+: ([^,\s]+)(.*)$)");
    std::size_t depth = 0;
    bool inChain = false;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, video)) continue;
        std::size_t d = m[1].length();
        if (inChain && d <= depth) break;  // a second video stream, not a link below the first
        inChain = true;
        depth = d;
        leaf = DiscovererLeaf{m[2], 0, 0, 0, true};
        std::string rest = m[3];
        std::smatch f;
        if (std::regex_search(rest, f, std::regex(R"(mpegversion=\(int\)(\d+))"))) leaf.mpegversion = std::stoi(f[1]);
        if (std::regex_search(rest, f, std::regex(R"(width=\(int\)(\d+))"))) leaf.width = std::stoi(f[1]);
        if (std::regex_search(rest, f, std::regex(R"(height=\(int\)(\d+))"))) leaf.height = std::stoi(f[1]);
    }
    return leaf;
}

class Inspector : public MediaSuite {
protected:
    Kit kit;
};

TEST_F(Inspector, FieldsMatchTheLeafStreamAndTheRuleHolds) {
    struct Case {
        TestFile file;
        const char* mime;
        int mpegversion, width, height;
        HRESULT verdict;
    } cases[] = {
        {kH264_640x360, "video/x-h264", 0, 640, 360, S_OK},
        {kH264_720x480, "video/x-h264", 0, 720, 480, S_OK},
        {kH264_721x480, "video/x-h264", 0, 721, 480, E_ACCESSDENIED},
        {kH264_720x481, "video/x-h264", 0, 720, 481, E_ACCESSDENIED},
        {kMkv_1280x720, "video/x-h264", 0, 1280, 720, E_ACCESSDENIED},
        {kMpeg1Ps, "video/mpeg", 1, 352, 240, E_FAIL},
        {kMpeg2Ps, "video/mpeg", 2, 720, 480, S_OK},  // the demuxer says 1 and 0 x 0: only the parser knows
        {kDivx, "video/x-divx", 0, 320, 240, E_FAIL},
        {kXvid, "video/mpeg", 4, 320, 240, S_OK},
        {kFmp4, "video/mpeg", 4, 320, 240, S_OK},
    };
    std::vector<std::string> hosts;
    for (const Case& c : cases) hosts.push_back(HostOf(MakeTestFile(c.file)));
    // The outside readings, all at once (with a time limit of 10 min rather than the tool's 10 s, which
    // a loaded machine reaches).
    std::string script;
    for (const std::string& h : hosts)
        script += "GST_REGISTRY=" + Quote(wce::media::RegistryCachePath()) + " gst-discoverer-1.0 -t 600 -v " + Quote(h) +
                  " > " + Quote(h + ".disc") + " 2>&1 & ";
    Shell(script + "wait");

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file.name);
        Reading r = Inspect(kit.factory, Dev(c.file.name));
        ASSERT_EQ(r.hr, S_OK);
        ASSERT_TRUE(r.caps);
        EXPECT_EQ(r.mime, c.mime);
        EXPECT_EQ(r.mpegversion, c.mpegversion);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(Verdict(r), c.verdict);

        DiscovererLeaf leaf = ParseDiscoverer(Shell("cat " + Quote(hosts[i] + ".disc")));
        ASSERT_TRUE(leaf.found);
        EXPECT_EQ(r.mime, leaf.mime);
        EXPECT_EQ(r.mpegversion, leaf.mpegversion);
        EXPECT_EQ(r.width, leaf.width);
        EXPECT_EQ(r.height, leaf.height);
        int pw = 0, ph = 0;
        ASSERT_TRUE(FfprobeVideoSize(hosts[i], &pw, &ph));
        EXPECT_EQ(r.width, pw);
        EXPECT_EQ(r.height, ph);
    }
}

TEST_F(Inspector, FilesWithoutAReadableVideoStreamAreRefused) {
    struct Case {
        TestFile file;
        bool inspects;  // the inspection itself succeeds (there is just no video)
    } cases[] = {
        {kAudioM4a, true},
        {kTextAvi, false},
        {kEmpty, false},
        {kTruncatedMp4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.name);
        Reading r = Inspect(kit.factory, MakeTestFile(c.file));
        EXPECT_EQ(SUCCEEDED(r.hr), c.inspects) << std::hex << r.hr;
        EXPECT_FALSE(r.caps);
        EXPECT_EQ(Verdict(r), c.inspects ? E_FAIL : r.hr);
        EXPECT_LT(Verdict(r), 0);
    }
}

TEST_F(Inspector, GetFieldGivesTypesAndSizesWithTheTerminator) {
    std::u16string f = MakeTestFile(kH264_640x360);
    ICSRInspector* insp = nullptr;
    ICSRStream* stream = nullptr;
    ICSRCaps* caps = nullptr;
    ASSERT_EQ(kit.factory->CreateInspector(&insp), S_OK);
    ASSERT_EQ(insp->QueryInterface(IID_ICSRStream, reinterpret_cast<void**>(&stream)), S_OK);
    EXPECT_EQ(stream->GetCaps(CSR_CAPS_VIDEO, &caps), E_UNEXPECTED) << "nothing inspected yet";
    ASSERT_EQ(insp->Open(f.c_str(), 1), S_OK);
    ASSERT_EQ(insp->Wait(8000, nullptr), S_OK);
    EXPECT_EQ(stream->GetCaps(1, &caps), E_INVALIDARG);
    ASSERT_EQ(stream->GetCaps(CSR_CAPS_VIDEO, &caps), S_OK);

    DWORD type = 0, size = 0;
    ASSERT_EQ(caps->GetField(u"mimetype", &type, nullptr, &size), S_OK);
    EXPECT_EQ(type, CSR_FIELD_STRING);
    EXPECT_EQ(size, (std::char_traits<char16_t>::length(u"video/x-h264") + 1) * 2);
    char16_t small[4];
    DWORD smallSize = sizeof small;
    EXPECT_EQ(caps->GetField(u"mimetype", &type, small, &smallSize), CSR_E_BUFFER);
    EXPECT_EQ(smallSize, size);
    std::u16string text(size / 2, u'x');
    ASSERT_EQ(caps->GetField(u"mimetype", &type, text.data(), &size), S_OK);
    EXPECT_EQ(text, std::u16string(u"video/x-h264") + u'\0');

    for (const char16_t* name : {u"width", u"height"}) {
        ASSERT_EQ(caps->GetField(name, &type, nullptr, &size), S_OK);
        EXPECT_EQ(type, CSR_FIELD_INT);
        EXPECT_EQ(size, 4u);
    }
    EXPECT_EQ(caps->GetField(u"mpegversion", &type, nullptr, &size), CSR_E_NOFIELD);
    EXPECT_EQ(caps->GetField(nullptr, &type, nullptr, &size), E_POINTER);
    EXPECT_EQ(caps->GetField(u"width", &type, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(caps->Reserved3(), E_NOTIMPL);
    EXPECT_EQ(caps->Reserved4(), E_NOTIMPL);
    caps->Release();
    stream->Release();
    insp->Release();
}

TEST_F(Inspector, OpenFailsAtOnceOnBadPathsAndWaitEndsByItsTime) {
    LimitSetting deviceLimits(nullptr);  // the times given below, not this suite's minute
    MakeTestFile(kH264_640x360);
    ICSRInspector* insp = nullptr;
    ASSERT_EQ(kit.factory->CreateInspector(&insp), S_OK);
    EXPECT_EQ(insp->Open(u"\\SDMMC\\Video\\missing.mp4", 1), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(insp->Open(u"\\SDMMC\\..\\..\\..\\etc\\passwd", 1), E_FAIL);
    EXPECT_EQ(insp->Open(nullptr, 1), E_POINTER);
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(insp->Wait(8000, ev), E_UNEXPECTED) << "nothing open";
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    // A time too short to inspect anything: the inspection ends by it, and says so.
    std::u16string f = Dev(kMpeg2Ps.name);
    MakeTestFile(kMpeg2Ps);
    ASSERT_EQ(insp->Open(f.c_str(), 1), S_OK);
    EXPECT_EQ(insp->Wait(1, ev), CSR_E_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    // A file whose streams are never found: the inspection ends by the time it was given.
    std::u16string huge = MakeTestFile(kHugeTs);
    ASSERT_EQ(insp->Open(huge.c_str(), 1), S_OK);
    for (const char* setting : {static_cast<const char*>(nullptr), "3000"}) {
        // HU_MEDIA_LIMIT_MS lengthens the time given (never shortens it).
        SCOPED_TRACE(setting ? setting : "(not set)");
        LimitSetting limit(setting);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(insp->Wait(1500, ev), CSR_E_TIMEOUT);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GE(s, setting ? 2.9 : 1.4);
        EXPECT_LT(s, 30.0);  // ended by the time, not by the end of a scan through 64 GiB
    }
    CloseHandle(ev);
    insp->Release();
}

}  // namespace
