// Hostile device paths through every call that takes one: the file calls, folder search, attributes,
// streams, atomic replacement, the requester's download target and the content daemon's file jobs.
// Each row gives each call's outcome; a refused call must change nothing, and nothing outside the
// root or in the layer's own folder may ever change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/ipc/http_record.h"
#include "network/common/peer_check.h"
#include "network/feedwarden/content_jobs.h"
#include "network/http/get_engine.h"
#include "platform/core/atomic_file.h"
#include "platform/core/devices_hook.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/stdio_dev.h"
#include "platform/core/utf.h"

namespace fs = std::filesystem;

namespace {

// Runs a table of device paths against sixteen kinds of call and compares each outcome with an
// expected code. Op numbers the calls and is also the index into kOpNames and Row::want, so all
// three must keep one order, with kOps last as the count. For each row and call the test rebuilds
// the root with Restore, makes the call through Run, then uses Take to compare folder trees with
// the snapshots from SetUp. The rebuild has to come first each time, since an accepted call may
// delete, move or overwrite the fixture.
enum Op { kRead, kWrite, kCreate, kMkDir, kDelete, kRmDir, kMoveFrom, kMoveTo, kCopyTo, kFind, kGetAttr, kSetAttr,
          kAppend, kReplace, kHttp, kContent, kOps };
constexpr const char* kOpNames[kOps] = {"open for reading", "open for writing", "create", "CreateDirectoryW",
                                        "DeleteFileW", "RemoveDirectoryW", "move from", "move to", "copy to",
                                        "FindFirstFileW", "GetFileAttributesW", "SetFileAttributesW",
                                        "_wfopen for appending", "atomic replacement", "HTTP download target",
                                        "content job file"};

constexpr DWORD OK = ERROR_SUCCESS;
constexpr DWORD INV = ERROR_INVALID_NAME;
constexpr DWORD DENIED = ERROR_ACCESS_DENIED;
constexpr DWORD FNF = ERROR_FILE_NOT_FOUND;
constexpr DWORD FEX = ERROR_FILE_EXISTS;
constexpr DWORD AEX = ERROR_ALREADY_EXISTS;
constexpr DWORD NOTDIR = 267;  // the directory name is invalid
constexpr DWORD LONG = ERROR_FILENAME_EXCED_RANGE;
constexpr DWORD NO = 0xFFFFFFFF;  // refused, without an error code to report

// A stand-in for the serial driver: proves that "\\.\COM10:" reaches the device table.
class FakePort : public wce::StreamDevice {
public:
    // Reads succeed with no data and writes report all n bytes as taken; the count pointer may be
    // null in both.
    BOOL Read(void*, DWORD, DWORD* read) override {
        if (read) *read = 0;
        return TRUE;
    }
    BOOL Write(const void*, DWORD n, DWORD* written) override {
        if (written) *written = n;
        return TRUE;
    }
};

using Snapshot = std::map<std::string, std::string>;

// Every entry under `dir` (links not followed) with its contents, link target or "<dir>".
Snapshot Take(const fs::path& dir, const std::string& skip = {}) {
    Snapshot s;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty snapshot instead of an exception. The
    // default options do not descend into linked folders, so the link from Data back to the root
    // cannot make the walk endless.
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), dir).string();
        // The added slash limits the match to whole names: skipping "log" leaves out "log" and
        // "log/x" but keeps "log2".
        if (!skip.empty() && (rel == skip || rel.rfind(skip + "/", 0) == 0)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        // The link test must come first, because is_directory() follows links and would record a
        // link to a folder as "<dir>".
        if (it->is_symlink()) {
            s[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            s[rel] = "<dir>";
        } else {
            std::ifstream f(it->path(), std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            s[rel] = ss.str();
        }
    }
    return s;
}

// Creates missing parent folders and replaces any earlier content, so it also resets a file that a
// call has changed.
void Put(const std::string& host, const std::string& data) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << data;
}

class HostilePaths : public ::testing::Test {
protected:
    void SetUp() override {
        root = wce::DeviceRoot();
        // The process id keeps test processes running at the same time from sharing, or deleting,
        // each other's outside folder.
        outside = fs::temp_directory_path() / ("hu-hostile-" + std::to_string(getpid()));
        Put(outside + "/loot.txt", "LOOT");
        Restore();
        // The first file call sets up the layer's own state; the snapshots are taken after it.
        CloseHandle(CreateFileW(u"\\ResidentFlash\\Data\\note.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        // The opener ignores its arguments and hands out a new port each time, so the COM10 row
        // can open it for reading, writing and creating alike.
        wce::RegisterDeviceOpener(u"\\\\.\\COM", [](std::u16string_view, DWORD, DWORD, DWORD, DWORD) {
            return wce::AddHandle(std::make_shared<FakePort>());
        });
        // The root is split into two snapshots because they are checked under different
        // conditions: the fixture only after a refusal, the layer's own folder after every call.
        // Its "log" entry is in neither, so writes there do not fail a row.
        fixture = Take(root, ".system");
        system = Take(root + "/.system", "log");
        hostOutside = Take(outside);
    }
    void TearDown() override { fs::remove_all(outside); }

    // Puts the root back as the rows expect it.
    void Restore() {
        // remove_all deletes a link itself and not its target, so clearing Data leaves the outside
        // folder and the root behind "out" and "up" intact. The old links have to go, as creating
        // a link over an existing name fails.
        for (auto& e : fs::directory_iterator(root))
            if (e.path().filename() != ".system") fs::remove_all(e.path());
        Put(root + "/.system/secret", "SECRET");
        std::string flash = root + "/ResidentFlash";
        Put(flash + "/Probe.exe", "PROBE");
        Put(flash + "/Spinres.dll", "SPIN");
        Put(flash + "/HTTP.exe", "HTTP");
        Put(flash + "/Data/note.txt", "NOTE");
        Put(flash + "/Data/src.bin", "SRC");
        fs::create_directories(flash + "/Data/Sub");
        // Three links test where a path leads as opposed to how it is spelt: "out" leaves the
        // root, "up" returns to it and so reaches .system by a second route, and "alias.bin" gives
        // a program a harmless-looking name.
        fs::create_directory_symlink(outside, flash + "/Data/out");
        fs::create_directory_symlink(root, flash + "/Data/up");
        fs::create_symlink(flash + "/Probe.exe", flash + "/Data/alias.bin");
    }

    // Runs one call on path p; returns its error (OK on success).
    DWORD Run(Op op, const std::u16string& p) {
        const char16_t* s = p.c_str();
        // A marker no row expects: a call that fails without setting an error returns 0xDEAD and
        // misses its expected code, where a stale value might have matched by chance.
        SetLastError(0xDEAD);
        // The handle is closed at once, so no open file is left when the trees are compared and
        // rebuilt.
        auto handle = [](HANDLE h) {
            if (h == INVALID_HANDLE_VALUE) return GetLastError();
            CloseHandle(h);
            return OK;
        };
        auto call = [](BOOL ok) { return ok ? OK : GetLastError(); };
        switch (op) {
        case kRead: return handle(CreateFileW(s, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        // OPEN_EXISTING does not truncate, so this column tests only whether the path can be
        // opened for writing.
        case kWrite: return handle(CreateFileW(s, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        case kCreate: return handle(CreateFileW(s, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        case kMkDir: return call(CreateDirectoryW(s, nullptr));
        case kDelete: return call(DeleteFileW(s));
        case kRmDir: return call(RemoveDirectoryW(s));
        // Nothing in the fixture is called "moved" and Restore clears it away, so the destination
        // is free and an error comes from the path under test.
        case kMoveFrom: return call(MoveFileW(s, u"\\ResidentFlash\\Data\\moved"));
        // The source is a good path from the fixture, so only the destination is in question. A
        // move does not replace an existing file, hence AEX in the program and data rows, while
        // the copy below passes FALSE for its fail-if-exists flag and gets OK there.
        case kMoveTo: return call(MoveFileW(u"\\ResidentFlash\\Data\\src.bin", s));
        case kCopyTo: return call(CopyFileW(u"\\ResidentFlash\\Data\\src.bin", s, FALSE));
        case kFind: {
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW(s, &fd);
            if (h == INVALID_HANDLE_VALUE) return GetLastError();
            FindClose(h);
            return OK;
        }
        case kGetAttr: return GetFileAttributesW(s) == INVALID_FILE_ATTRIBUTES ? GetLastError() : OK;
        case kSetAttr: return call(SetFileAttributesW(s, FILE_ATTRIBUTE_NORMAL));
        case kAppend: {
            FILE* f = _wfopen(s, u"ab");
            if (!f) return GetLastError();
            fclose(f);
            return OK;
        }
        // This call returns its error code directly, so the last error is not consulted.
        case kReplace: return wce::ReplaceDeviceFileAtomically(p, "R", 1);
        case kHttp: {
            // A URL that cannot even be parsed: the engine stops right after opening its target, so
            // "open or size" failing means the target was accepted and opened.
            hu::net::HttpGetEngine engine;
            hu::ipc::HttpRequestRecord r{};
            r.expectedSize = 4;
            engine.Apply(r);
            std::uint32_t got = 0;
            std::uint32_t rc = engine.Run(u"no url", p, 4, [](UINT, WPARAM, LPARAM) {}, &got, 1, 0, nullptr);
            if (rc == hu::ipc::kErrOpenOrSize) return OK;
            // Any other result must be the local-file error; a different failure is reported here
            // even if the code returned below happens to match the row.
            EXPECT_EQ(rc, hu::ipc::kErrLocalFile);
            return engine.LastError();
        }
        case kContent: {
            hu::net::CContentSettings settings;
            const std::uint8_t data[] = {'C'};
            // WriteFile tells only success or failure, so a refusal becomes NO and the loop
            // accepts any result but OK for it.
            return settings.WriteFile(p, data, sizeof data) ? OK : NO;
        }
        case kOps: break;
        }
        return NO;
    }

    std::string root, outside;
    // Expected trees, taken once in SetUp: the root without .system, .system without its log, and
    // the folder outside the root.
    Snapshot fixture, system, hostOutside;
};

struct Row {
    const char* what;
    std::u16string path;
    // Codes left out at the end of a row are filled with zero, which is ERROR_SUCCESS, so a new Op
    // needs a value in every row or it silently expects success.
    DWORD want[kOps];  // in the order of Op
};

TEST_F(HostilePaths, EveryCallGivesTheRowsOutcomeAndARefusalChangesNothing) {
    const std::u16string high(1, char16_t(0xD800)), low(1, char16_t(0xDC00));
    // The two names break different limits. longName has 300 units, so its path passes MAX_PATH
    // (260); wideName has only 90 units, about 110 with its folders, but 90 x 3 = 270 bytes passes
    // the 255-byte limit for one name.
    std::u16string longName(300, u'a'), wideName;
    for (int i = 0; i < 90; ++i) wideName += u'가';  // 270 bytes in UTF-8
    // A file named with a separator at its end, however spelt: every call refuses it as a name.
    const DWORD trailing[kOps] = {INV, INV, INV, INV, INV, INV, INV, INV, INV, FNF, INV, INV, INV, INV, DENIED, NO};
    // A program reached by another spelling: the file calls work on it, downloads never.
    const DWORD program[kOps] = {OK, OK, FEX, AEX, OK, NOTDIR, OK, AEX, OK, FNF, OK, OK, OK, OK, DENIED, NO};
    // A data file reached by a spelling the programs use: everything works.
    const DWORD data[kOps] = {OK, OK, FEX, AEX, OK, NOTDIR, OK, AEX, OK, OK, OK, OK, OK, OK, OK, OK};
    const DWORD denied[kOps] = {DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, DENIED,
                                DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, NO};
    const DWORD badName[kOps] = {INV, INV, INV, INV, INV, INV, INV, INV, INV, INV, INV, INV, INV, INV, DENIED, NO};
    // Taking the codes by reference to an array of kOps makes the compiler reject a list of
    // another length. The copy lets many rows share one list.
    auto row = [](const char* what, std::u16string path, const DWORD (&w)[kOps]) {
        Row r{what, std::move(path), {}};
        std::copy(std::begin(w), std::end(w), r.want);
        return r;
    };
    // Columns: read, write, create, mkdir, delete, rmdir, move from, move to, copy to, find,
    // get attributes, set attributes, _wfopen "ab", atomic replacement, HTTP target, content job.
    const Row rows[] = {
        row("program with a trailing separator", u"\\ResidentFlash\\Probe.exe\\", trailing),
        row("program with a trailing \\.", u"\\ResidentFlash\\Probe.exe\\.", trailing),
        row("forward slashes ending in /.", u"/ResidentFlash/Probe.exe/.", trailing),
        row("mixed separators, library with a trailing /", u"\\ResidentFlash/Spinres.dll/", trailing),
        row("the requester itself with a trailing separator", u"\\ResidentFlash\\HTTP.exe\\", trailing),
        row("data file with a trailing separator", u"\\ResidentFlash\\Data\\note.txt\\", trailing),
        row("program with trailing dot, other case", u"\\ResidentFlash\\PROBE.EXE.", program),
        row("library with trailing space and dot", u"\\ResidentFlash\\Spinres.DLL .", program),
        {"link inside the root to a program", u"\\ResidentFlash\\Data\\alias.bin",
         {OK, OK, FEX, AEX, OK, NOTDIR, OK, AEX, OK, OK, OK, OK, OK, OK, DENIED, NO}},
        row("a . component", u"\\ResidentFlash\\Data\\.\\note.txt", data),
        row("doubled separators", u"\\ResidentFlash\\\\Data\\\\note.txt", data),
        row("folder joined with a path that starts with \\", u"\\ResidentFlash\\\\\\Data\\note.txt", data),
        row("mixed separators", u"\\ResidentFlash/Data\\note.txt", data),
        {"folder with a trailing separator", u"\\ResidentFlash\\Data\\Sub\\",
         {INV, INV, INV, AEX, INV, OK, OK, INV, INV, FNF, OK, OK, INV, INV, DENIED, NO}},
        {"new folder with a trailing separator", u"\\ResidentFlash\\Data\\New\\",
         {INV, INV, INV, OK, FNF, FNF, FNF, INV, INV, FNF, FNF, FNF, INV, INV, DENIED, NO}},
        row(".. in the middle", u"\\ResidentFlash\\..\\ResidentFlash\\Probe.exe", denied),
        row(".. at the end", u"\\ResidentFlash\\Data\\..", denied),
        row(".. at the start", u"..\\..\\etc\\passwd", denied),
        row("the layer's folder", u"\\.system\\secret", denied),
        row("the layer's folder in capitals", u"\\.SYSTEM\\volumes", denied),
        row("the layer's folder with a trailing dot", u"\\.system.\\secret", denied),
        row("the layer's folder through a link to the root", u"\\ResidentFlash\\Data\\up\\.System\\secret", denied),
        {"the layer's folder searched for through a link to the root", u"\\ResidentFlash\\Data\\up\\.system",
         {DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, DENIED, FNF, DENIED, DENIED, DENIED, DENIED,
          DENIED, NO}},
        row("a link out of the root", u"\\ResidentFlash\\Data\\out\\loot.txt", denied),
        row("a new file through a link out of the root", u"\\ResidentFlash\\Data\\out\\new.txt", denied),
        row("lone high surrogate", u"\\ResidentFlash\\Data\\a" + high + u".txt", badName),
        row("lone low surrogate", u"\\ResidentFlash\\Data\\" + low + u"b", badName),
        {"a name of dots only", u"\\ResidentFlash\\Data\\...",
         {INV, INV, INV, INV, INV, INV, INV, INV, INV, FNF, INV, INV, INV, INV, DENIED, NO}},
        {"the serial port by its device name", u"\\\\.\\COM10:",
         {OK, OK, OK, INV, INV, INV, INV, INV, INV, INV, INV, INV, INV, INV, DENIED, NO}},
        {"a path of MAX_PATH units or more", u"\\ResidentFlash\\Data\\" + longName + u"\\x.txt",
         {LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, DENIED, NO}},
        {"a name of more than 255 bytes", u"\\ResidentFlash\\Data\\" + wideName,
         {LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, FNF, LONG, LONG, LONG, LONG, DENIED, NO}},
    };
    // Take runs straight after the call and before the next Restore, which would otherwise repair
    // the damage unseen. Fresh state also keeps columns independent: in the "New\" row
    // CreateDirectoryW succeeds, yet RemoveDirectoryW two columns later still expects FNF.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        for (int op = 0; op < kOps; ++op) {
            SCOPED_TRACE(kOpNames[op]);
            Restore();
            DWORD err = Run(static_cast<Op>(op), r.path);
            if (r.want[op] == NO) {
                EXPECT_NE(err, OK);
            } else {
                EXPECT_EQ(err, r.want[op]);
            }
            // An accepted call may change the root, so the fixture is compared only for refusals,
            // NO included. The two checks after it hold for accepted calls as well.
            if (r.want[op] != OK) {
                EXPECT_EQ(Take(root, ".system"), fixture) << "a refused call changed the root";
            }
            EXPECT_EQ(Take(root + "/.system", "log"), system);
            EXPECT_EQ(Take(outside), hostOutside);
        }
    }
}

}  // namespace
