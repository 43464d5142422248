// The trust check of programs from removable media: which files pass, which are refused and why,
// signatures bound to the program's device path, the start from the checked bytes, and keys added
// through devicectl.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/windowing/system.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/devices/trust/trust.h"
#include "platform/devices/trust/tests/test_keys.h"

namespace fs = std::filesystem;

namespace {

using trusttest::KeyPair;
using trusttest::MakeKey;

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaced whole, as a card writer does it.
void ReplaceFile(const std::string& path, const std::string& bytes) {
    WriteFile(path + ".new", bytes);
    fs::permissions(path + ".new", fs::perms::owner_all, fs::perm_options::add);
    fs::rename(path + ".new", path);
}

// Whether the trust check accepts the program at the path.
bool Checked(const char16_t* path) { return static_cast<bool>(wce::CheckCardProgram(path)); }

// Starts the program with the trust check and waits for it: its exit code, or -1 when it was
// refused (the refusal's error in *error).
int StartAndWait(const char16_t* devicePath, const char16_t* parameters, DWORD* error = nullptr) {
    HANDLE process = nullptr;
    SetLastError(0);
    if (!wce::StartTrustedCardProgram(devicePath, parameters, &process)) {
        if (error) *error = GetLastError();
        return -1;
    }
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

// Runs devicectl with the test's device root; returns its exit code and output.
int Devicectl(const std::string& args, std::string* out = nullptr) {
    std::string cmd = std::string(HU_DEVICECTL) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A storage card with one program on it; the device trusts `trusted` only.
class TrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(wce::TrustedKeysDir());
        card_ = wce::DeviceRoot() + "/.system/cards/sdmmc";
        fs::create_directories(card_);
        if (wce::MountedVolumes().empty()) {
            ASSERT_EQ(wce::MountVolume(u"SDMMC", card_), ERROR_SUCCESS);
        }
        std::string fp;
        ASSERT_EQ(wce::AddTrustedKey(trusted_.pub, &fp), ERROR_SUCCESS);
        EXPECT_EQ(fp.size(), 16u);
        program_ = card_ + "/Tools/Factory.exe";
        content_ = ReadFile(HU_TRUST_PROGRAM_A);  // a program that ends with 10
        ASSERT_FALSE(content_.empty());
        ReplaceFile(program_, content_);
        ASSERT_EQ(wce::SignHostFile(trusted_.priv, program_, kProgram), ERROR_SUCCESS);
    }

public:
    static constexpr char16_t kProgram[] = u"\\SDMMC\\Tools\\Factory.exe";
    std::string card_, program_, content_;
    KeyPair trusted_ = MakeKey();
    KeyPair stranger_ = MakeKey();
};

TEST_F(TrustTest, OnlyAnUnchangedFileSignedByATrustedKeyForItsPathPassesAndStarts) {
    struct Case {
        const char* name;
        std::function<void(TrustTest&)> change;
        bool trusted;
        DWORD error;
    } cases[] = {
        {"signed by a trusted key", [](TrustTest&) {}, true, 0},
        {"one byte changed",
         [](TrustTest& t) {
             std::string c = t.content_;
             c[100] ^= 1;
             ReplaceFile(t.program_, c);
         },
         false, TRUST_E_SUBJECT_NOT_TRUSTED},
        {"a byte appended", [](TrustTest& t) { ReplaceFile(t.program_, t.content_ + "!"); }, false,
         TRUST_E_SUBJECT_NOT_TRUSTED},
        {"another program put in its place",
         [](TrustTest& t) { ReplaceFile(t.program_, ReadFile(HU_TRUST_PROGRAM_B)); }, false,
         TRUST_E_SUBJECT_NOT_TRUSTED},
        {"no signature file", [](TrustTest& t) { fs::remove(t.program_ + ".sig"); }, false, TRUST_E_NOSIGNATURE},
        {"signature truncated",
         [](TrustTest& t) { WriteFile(t.program_ + ".sig", ReadFile(t.program_ + ".sig").substr(0, 63)); }, false,
         TRUST_E_NOSIGNATURE},
        {"signature with a byte more",
         [](TrustTest& t) { WriteFile(t.program_ + ".sig", ReadFile(t.program_ + ".sig") + "x"); }, false,
         TRUST_E_NOSIGNATURE},
        {"empty signature", [](TrustTest& t) { WriteFile(t.program_ + ".sig", ""); }, false, TRUST_E_NOSIGNATURE},
        {"signature bytes changed",
         [](TrustTest& t) {
             std::string s = ReadFile(t.program_ + ".sig");
             s[10] ^= 0x40;
             WriteFile(t.program_ + ".sig", s);
         },
         false, TRUST_E_SUBJECT_NOT_TRUSTED},
        {"signature of another file",
         [](TrustTest& t) {
             std::string other = t.card_ + "/Tools/Other.exe";
             WriteFile(other, "another program");
             ASSERT_EQ(wce::SignHostFile(t.trusted_.priv, other, u"\\SDMMC\\Tools\\Other.exe"), ERROR_SUCCESS);
             fs::copy_file(other + ".sig", t.program_ + ".sig", fs::copy_options::overwrite_existing);
         },
         false, TRUST_E_SUBJECT_NOT_TRUSTED},
        {"the same file signed for another path",
         [](TrustTest& t) {
             ASSERT_EQ(wce::SignHostFile(t.trusted_.priv, t.program_, u"\\SDMMC\\DeviceUpdate.exe"), ERROR_SUCCESS);
         },
         false, TRUST_E_SUBJECT_NOT_TRUSTED},
        {"signed by a key the device does not trust",
         [](TrustTest& t) { ASSERT_EQ(wce::SignHostFile(t.stranger_.priv, t.program_, kProgram), ERROR_SUCCESS); },
         false, TRUST_E_SUBJECT_NOT_TRUSTED},
        {"no trusted keys at all", [](TrustTest&) { fs::remove_all(wce::TrustedKeysDir()); }, false,
         TRUST_E_SUBJECT_NOT_TRUSTED},
        {"program missing", [](TrustTest& t) { fs::remove(t.program_); }, false, ERROR_FILE_NOT_FOUND},
        {"a FIFO in its place",
         [](TrustTest& t) {
             fs::remove(t.program_);
             ASSERT_EQ(::mkfifo(t.program_.c_str(), 0600), 0);
         },
         false, ERROR_ACCESS_DENIED},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.change(*this);
        SetLastError(0);
        EXPECT_EQ(Checked(kProgram), c.trusted);
        if (!c.trusted) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        // The start checks the same way; a started program knows itself by its device path.
        DWORD error = 0;
        EXPECT_EQ(StartAndWait(kProgram, kProgram, &error), c.trusted ? 10 : -1);
        if (!c.trusted) {
            EXPECT_EQ(error, c.error);
        }
        fs::remove(program_);
    }
}

TEST_F(TrustTest, ASignedProgramCopiedToAnotherPathIsRefusedThere) {
    // The factory tool with its signature, under the updater's name and under another tool's.
    for (const char* name : {"DeviceUpdate.exe", "Tools/IdScribe.exe", "Tools/Sub/Factory.exe"}) {
        SCOPED_TRACE(name);
        fs::create_directories(fs::path(card_ + "/" + name).parent_path());
        fs::copy_file(program_, card_ + "/" + name, fs::copy_options::overwrite_existing);
        fs::copy_file(program_ + ".sig", card_ + "/" + name + ".sig", fs::copy_options::overwrite_existing);
        std::u16string path = u"\\SDMMC\\" + wce::FromUtf8(name);
        for (auto& c : path)
            if (c == u'/') c = u'\\';
        SetLastError(0);
        EXPECT_FALSE(Checked(path.c_str()));
        EXPECT_EQ(GetLastError(), TRUST_E_SUBJECT_NOT_TRUSTED);
        EXPECT_EQ(StartAndWait(path.c_str(), nullptr), -1);
    }
    EXPECT_TRUE(Checked(kProgram));
}

// Whether a running process is the signed program: the bytes it runs count, not the name it is
// known by nor the file now at the path.
TEST_F(TrustTest, ARunningProcessIsTheSignedProgramOnlyByTheBytesItRuns) {
    HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, u"TrustProgramHold");
    ASSERT_NE(hold, nullptr);
    auto sealedImage = [](const std::string& bytes) {
        int fd = ::memfd_create("image", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
        int ro = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        ::close(fd);
        return ro;
    };
    struct Case {
        const char* name;
        std::function<HANDLE(TrustTest&)> start;
        bool trusted;
    } cases[] = {
        {"started by the trust check",
         [](TrustTest&) {
             HANDLE p = nullptr;
             EXPECT_TRUE(wce::StartTrustedCardProgram(kProgram, kProgram, &p));
             return p;
         },
         true},
        {"started trusted, then another program put at its path",
         [](TrustTest& t) {
             HANDLE p = nullptr;
             EXPECT_TRUE(wce::StartTrustedCardProgram(kProgram, kProgram, &p));
             ReplaceFile(t.program_, ReadFile(HU_TRUST_PROGRAM_B));
             return p;
         },
         true},
        {"another program's bytes under its name",
         [&](TrustTest&) {
             HANDLE p = nullptr;
             const int image = sealedImage(ReadFile(HU_TRUST_PROGRAM_B));
             EXPECT_EQ(wce::StartProgramImage(image, kProgram, kProgram, &p, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
             ::close(image);
             return p;
         },
         false},
        {"its bytes with one appended under its name",
         [&](TrustTest& t) {
             HANDLE p = nullptr;
             const int image = sealedImage(t.content_ + "!");
             EXPECT_EQ(wce::StartProgramImage(image, kProgram, kProgram, &p, nullptr), static_cast<DWORD>(ERROR_SUCCESS));
             ::close(image);
             return p;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplaceFile(program_, content_);
        ResetEvent(hold);
        HANDLE process = c.start(*this);
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(wce::ProcessRunsProgram(GetProcessId(process), kProgram), c.trusted);
        SetEvent(hold);
        EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
        CloseHandle(process);
    }
    EXPECT_FALSE(wce::ProcessRunsProgram(static_cast<DWORD>(::getpid()), kProgram));
    CloseHandle(hold);
}

TEST_F(TrustTest, TheSignedFormOfAPath) {
    EXPECT_EQ(wce::SignedPathForm(u"\\SDMMC\\Infocask\\TRIP\\TRIP.exe"), "\\sdmmc\\infocask\\trip\\trip.exe");
    EXPECT_EQ(wce::SignedPathForm(u"SDMMC//Tools\\.\\Factest.EXE"), "\\sdmmc\\tools\\factest.exe");
    EXPECT_EQ(wce::SignedPathForm(u"\\USB Disk\\Factest.exe"), "\\usb disk\\factest.exe");
    // Only ASCII letters fold; other text stays as it is, in UTF-8.
    EXPECT_EQ(wce::SignedPathForm(u"\\SDMMC\\사용자 매뉴얼\\Guidebook.exe"),
              "\\sdmmc\\\xec\x82\xac\xec\x9a\xa9\xec\x9e\x90 \xeb\xa7\xa4\xeb\x89\xb4\xec\x96\xbc\\guidebook.exe");
    EXPECT_EQ(wce::SignedPathForm(u"\\SDMMC\\..\\x.exe"), "");
    EXPECT_EQ(wce::SignedPathForm(u"\\SDMMC\\Tools\\"), "");
    EXPECT_EQ(wce::SignedPathForm(u""), "");
    EXPECT_EQ(wce::SignHostFile(trusted_.priv, program_, u"\\SDMMC\\Tools\\"), ERROR_INVALID_NAME);
}

// A card whose program is swapped again and again for another one (signed for nothing) while it is
// started: what runs is always the program that was checked, never the other one.
TEST_F(TrustTest, AProgramSwappedWhileItStartsNeverRunsUnchecked) {
    const std::string other = ReadFile(HU_TRUST_PROGRAM_B);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) ReplaceFile(program_, i % 2 ? content_ : other);
    });
    int ranChecked = 0, ranOther = 0, refused = 0;
    for (int i = 0; i < 40; ++i) {
        switch (StartAndWait(kProgram, kProgram)) {
        case 10: ++ranChecked; break;
        case 20: ++ranOther; break;
        case -1: ++refused; break;
        default: ADD_FAILURE() << "unexpected exit"; break;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(ranOther, 0) << ranChecked << " ran as checked, " << refused << " refused";
    EXPECT_EQ(ranChecked + refused, 40);
}

// The layer's start from an image: only from a sealed, read-only memory file.
TEST(ProgramImage, OnlyASealedReadOnlyImageStarts) {
    auto image = [](const std::string& bytes, bool seal, bool readOnly) {
        int fd = ::memfd_create("image", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (seal) ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
        if (!readOnly) return fd;
        int ro = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        ::close(fd);
        return ro;
    };
    const std::string program = ReadFile(HU_TRUST_PROGRAM_A);
    struct Case {
        const char* name;
        int fd;
        DWORD error;
    } cases[] = {
        {"not sealed", image(program, false, true), ERROR_ACCESS_DENIED},
        {"sealed but open for writing", image(program, true, false), ERROR_ACCESS_DENIED},
        {"no program", image("just text", true, true), ERROR_BAD_EXE_FORMAT},
        {"known by a path on a flash volume", image(program, true, true), ERROR_ACCESS_DENIED},
        {"sealed and read-only", image(program, true, true), ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE process = nullptr;
        const bool offCard = std::string(c.name).find("flash volume") != std::string::npos;
        const char16_t* path = offCard ? u"\\ResidentFlash\\Launcher\\Launcher.exe" : u"\\SDMMC\\Image.exe";
        EXPECT_EQ(wce::StartProgramImage(c.fd, path, path, &process, nullptr), c.error);
        if (c.error == ERROR_SUCCESS) {
            ASSERT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
            DWORD code = 0;
            GetExitCodeProcess(process, &code);
            EXPECT_EQ(code, 10u);  // it knew itself by the path given
            CloseHandle(process);
        }
        ::close(c.fd);
    }
}

// What the check hands back is the only thing that starts, loads or is copied, and it is the bytes
// that were checked, whatever the card's file becomes afterwards.
TEST_F(TrustTest, TheCheckedBytesAreWhatStartsAndIsCopiedWhateverTheFileBecomes) {
    wce::CheckedCardProgram checked = wce::CheckCardProgram(kProgram);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked.DevicePath(), kProgram);
    ReplaceFile(program_, ReadFile(HU_TRUST_PROGRAM_B));  // swapped for another program after the check
    auto run = [](const wce::CheckedCardProgram& p, const char16_t* line, const char16_t* knownAs) {
        HANDLE process = nullptr;
        DWORD pid = 0;
        if (!wce::StartCheckedCardProgram(p, line, &process, &pid, knownAs)) return -1;
        EXPECT_EQ(GetProcessId(process), pid);
        EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return static_cast<int>(code);
    };
    EXPECT_EQ(run(checked, kProgram, nullptr), 10);
    // Started again, known by a place in the object store (a relocated copy).
    EXPECT_EQ(run(checked, u"\\VxUpdate.exe", u"\\VxUpdate.exe"), 10);
    // Never known as an installed program.
    EXPECT_EQ(run(checked, nullptr, u"\\ResidentFlash\\Launcher\\Launcher.exe"), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Relocated: the checked bytes, not the card's file as it is now.
    ASSERT_TRUE(wce::CopyCheckedCardProgram(checked, u"\\VxUpdate.exe"));
    EXPECT_EQ(ReadFile(wce::DeviceRoot() + "/VxUpdate.exe"), content_);
    EXPECT_FALSE(fs::exists(wce::DeviceRoot() + "/VxUpdate.exe.part"));
    // A refused check and a moved-from object hold nothing to start.
    wce::CheckedCardProgram moved = std::move(checked);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(checked);  // NOLINT(bugprone-use-after-move): what a moved-from object holds
    EXPECT_FALSE(wce::StartCheckedCardProgram(checked, nullptr));  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(wce::CheckCardProgram(kProgram));  // the swapped file is signed for nothing
    EXPECT_FALSE(wce::StartCheckedCardProgram(wce::CheckCardProgram(kProgram), nullptr));
}

TEST_F(TrustTest, ACheckedLibraryLoadsFromTheCheckedBytes) {
    const std::string lib = card_ + "/VxUpdate.dll";
    ReplaceFile(lib, ReadFile(HU_TEST_MODULE));
    ASSERT_EQ(wce::SignHostFile(trusted_.priv, lib, u"\\SDMMC\\VxUpdate.dll"), ERROR_SUCCESS);
    wce::CheckedCardProgram checked = wce::CheckCardProgram(u"\\SDMMC\\VxUpdate.dll");
    ASSERT_TRUE(checked);
    ReplaceFile(lib, "no library any more");
    HMODULE m = wce::LoadCheckedCardLibrary(checked);
    ASSERT_NE(m, nullptr) << GetLastError();
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(m, "HuModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    WCHAR name[MAX_PATH] = {};
    GetModuleFileNameW(m, name, MAX_PATH);
    EXPECT_EQ(std::u16string(name), u"\\SDMMC\\VxUpdate.dll");
    EXPECT_TRUE(FreeLibrary(m));
    // Signed bytes that are no library load nothing; a file that fails the check gives nothing.
    ASSERT_EQ(wce::SignHostFile(trusted_.priv, lib, u"\\SDMMC\\VxUpdate.dll"), ERROR_SUCCESS);
    wce::CheckedCardProgram text = wce::CheckCardProgram(u"\\SDMMC\\VxUpdate.dll");
    ASSERT_TRUE(text);
    EXPECT_EQ(wce::LoadCheckedCardLibrary(text), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    fs::remove(lib + ".sig");
    EXPECT_EQ(wce::LoadCheckedCardLibrary(wce::CheckCardProgram(u"\\SDMMC\\VxUpdate.dll")), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(TrustTest, RefusalNamesTheFileInTheDebugLog) {
    fs::remove(program_ + ".sig");
    EXPECT_FALSE(Checked(u"\\SDMMC\\Tools\\Factory.exe"));
    std::string log = ReadFile(wce::DebugLogPath());
    EXPECT_NE(log.find("[TRUST] \\SDMMC\\Tools\\Factory.exe may not run"), std::string::npos) << log;
    EXPECT_FALSE(wce::StartTrustedCardProgram(u"\\SDMMC\\Tools\\Factory.exe", nullptr));
    log = ReadFile(wce::DebugLogPath());
    EXPECT_NE(log.find("[TRUST] \\SDMMC\\Tools\\Factory.exe may not run", log.find("may not run") + 1),
              std::string::npos)
        << log;
}

TEST_F(TrustTest, DevicePathsAreMatchedWithoutRegardToCase) {
    EXPECT_TRUE(Checked(u"\\sdmmc\\TOOLS\\factory.EXE"));
    EXPECT_TRUE(Checked(u"SDMMC\\Tools\\Factory.exe"));
    // Started by any spelling, the program is known by its file's own.
    EXPECT_EQ(StartAndWait(u"sdmmc\\TOOLS\\factory.EXE", kProgram), 10);
}

TEST_F(TrustTest, ThePrivateStateAndPathsOutsideTheRootAreRefused) {
    EXPECT_FALSE(Checked(u"\\.system\\trust"));
    EXPECT_FALSE(Checked(u"\\SDMMC\\..\\..\\etc\\passwd"));
    EXPECT_FALSE(Checked(u"\\SDMMC\\Tools"));  // a folder
    EXPECT_FALSE(Checked(nullptr));
    EXPECT_FALSE(Checked(u""));
}

TEST_F(TrustTest, AForeignFileAmongTheKeysIsSkipped) {
    WriteFile(wce::TrustedKeysDir() + "/junk.pem", "not a key");
    EXPECT_TRUE(Checked(u"\\SDMMC\\Tools\\Factory.exe"));
}

TEST_F(TrustTest, OnlyEd25519PublicKeysCanBeTrusted) {
    std::string fp;
    EXPECT_EQ(wce::AddTrustedKey(stranger_.priv, &fp), ERROR_INVALID_DATA);  // a private key
    EXPECT_EQ(wce::AddTrustedKey(MakeKey("RSA").pub, &fp), ERROR_INVALID_DATA);
    EXPECT_EQ(wce::AddTrustedKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", &fp), ERROR_INVALID_DATA);
    EXPECT_EQ(wce::SignHostFile(MakeKey("RSA").priv, program_, kProgram), ERROR_INVALID_DATA);
    // A refused key was not stored.
    EXPECT_EQ(std::distance(fs::directory_iterator(wce::TrustedKeysDir()), fs::directory_iterator()), 1);
}

TEST_F(TrustTest, AKeyAddedWithDevicectlTrustMakesItsSignaturesPass) {
    std::string keys = wce::DeviceRoot() + "/host-keys";
    WriteFile(keys + "/stranger.pem", stranger_.priv);
    WriteFile(keys + "/stranger.pub.pem", stranger_.pub);
    std::string out;
    // devicectl sign with a key given on the command line (a host path, then a device path).
    ASSERT_EQ(Devicectl("sign " + program_ + " --key " + keys + "/stranger.pem", &out), 0) << out;
    EXPECT_FALSE(Checked(u"\\SDMMC\\Tools\\Factory.exe"));
    ASSERT_EQ(Devicectl("trust " + keys + "/stranger.pub.pem", &out), 0) << out;
    EXPECT_TRUE(Checked(u"\\SDMMC\\Tools\\Factory.exe"));

    WriteFile(card_ + "/Update.exe", "updater");
    ASSERT_EQ(Devicectl("sign '\\SDMMC\\Update.exe' --key " + keys + "/stranger.pem", &out), 0) << out;
    EXPECT_TRUE(Checked(u"\\SDMMC\\Update.exe"));

    // A file that is not on the device yet is signed for the path it will have.
    const std::string outside = wce::DeviceRoot() + ".outside/Tool.exe";  // beside the root
    WriteFile(outside, "tool");
    EXPECT_EQ(Devicectl("sign " + outside + " --key " + keys + "/stranger.pem", &out), 1);
    EXPECT_NE(out.find("--as"), std::string::npos) << out;
    ASSERT_EQ(Devicectl("sign " + outside + " --as '\\SDMMC\\Tool.exe' --key " + keys + "/stranger.pem", &out), 0)
        << out;
    fs::copy_file(outside, card_ + "/Tool.exe");
    fs::copy_file(outside + ".sig", card_ + "/Tool.exe.sig");
    EXPECT_TRUE(Checked(u"\\SDMMC\\Tool.exe"));
    fs::remove_all(fs::path(outside).parent_path());

    // Files that are not public keys are refused with a message and change nothing.
    EXPECT_EQ(Devicectl("trust " + keys + "/stranger.pem", &out), 1);
    EXPECT_NE(out.find("not an Ed25519 public key"), std::string::npos) << out;
    EXPECT_EQ(Devicectl("trust " + keys + "/missing.pem", &out), 1);
    EXPECT_EQ(Devicectl("trust", &out), 2);
}

TEST_F(TrustTest, SignaturesMadeByTheBuildsOpensslStepPass) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
    std::string keys = wce::DeviceRoot() + "/host-keys";
    WriteFile(keys + "/trusted.pem", trusted_.priv);
    fs::remove(program_ + ".sig");
    std::string cmd =
        "bash " HU_SOURCE_DIR "/scripts/sign_programs.sh " + keys + "/trusted.pem " + card_ + " SDMMC >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(fs::file_size(program_ + ".sig"), 64u);
    EXPECT_TRUE(Checked(u"\\SDMMC\\Tools\\Factory.exe"));
    // A program under a folder whose name has capitals and Korean text, signed for its path.
    const std::string manual = card_ + "/사용자 매뉴얼/Guidebook.exe";
    WriteFile(manual, content_);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(Checked(u"\\SDMMC\\사용자 매뉴얼\\Guidebook.exe"));
    // A signature that no longer holds (the file changed, whatever its time) is made again; one that
    // holds is kept.
    const std::string before = ReadFile(program_ + ".sig");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadFile(program_ + ".sig"), before);
    ASSERT_EQ(wce::SignHostFile(trusted_.priv, program_, u"\\SDMMC\\Other.exe"), ERROR_SUCCESS);
    fs::last_write_time(program_, fs::last_write_time(program_ + ".sig") - std::chrono::hours(1));
    EXPECT_FALSE(Checked(u"\\SDMMC\\Tools\\Factory.exe"));
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(Checked(u"\\SDMMC\\Tools\\Factory.exe"));
    // Files that are not programs get no signature.
    WriteFile(card_ + "/Music/song.mp3", "ID3 not a program");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_FALSE(fs::exists(card_ + "/Music/song.mp3.sig"));
}

}  // namespace

namespace {

TEST_F(TrustTest, DataFilesPassOnlyWithTheDataStatementAndGiveTheDigestChecked) {
    const std::string data = card_ + "/DeviceUpdate.dat";
    const std::string bytes(300000, 'p');
    WriteFile(data, bytes);
    ASSERT_EQ(wce::SignHostFile(trusted_.priv, data, u"\\SDMMC\\DeviceUpdate.dat", true), ERROR_SUCCESS);
    std::array<std::uint8_t, 32> digest{};
    ASSERT_TRUE(wce::IsTrustedCardData(u"\\SDMMC\\DeviceUpdate.dat", &digest));
    unsigned char want[32];
    unsigned int len = 0;
    ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size(), want, &len, EVP_sha256(), nullptr), 1);
    EXPECT_EQ(std::memcmp(digest.data(), want, 32), 0);
    // A data signature does not make the file a program, nor a program's signature a data file.
    EXPECT_FALSE(Checked(u"\\SDMMC\\DeviceUpdate.dat"));
    EXPECT_FALSE(wce::IsTrustedCardData(kProgram));
    // Changed after signing: refused, and the digest is left alone.
    WriteFile(data, bytes + "x");
    std::array<std::uint8_t, 32> after = digest;
    EXPECT_FALSE(wce::IsTrustedCardData(u"\\SDMMC\\DeviceUpdate.dat", &after));
    EXPECT_EQ(GetLastError(), TRUST_E_SUBJECT_NOT_TRUSTED);
    EXPECT_EQ(after, digest);
}

}  // namespace
