// The trust check of programs from removable media: which files pass, which are refused and why,
// and keys added through devicectl.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/devices/trust/trust.h"

namespace fs = std::filesystem;

namespace {

struct KeyPair {
    std::string priv, pub;
};

std::string Pem(EVP_PKEY* k, bool priv) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (priv) PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
    else PEM_write_bio_PUBKEY(bio, k);
    char* p = nullptr;
    long n = BIO_get_mem_data(bio, &p);
    std::string s(p, static_cast<std::size_t>(n));
    BIO_free(bio);
    return s;
}

KeyPair MakeKey(const char* type = "ED25519") {
    EVP_PKEY* k = std::string(type) == "RSA" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048))
                                             : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    KeyPair kp{Pem(k, true), Pem(k, false)};
    EVP_PKEY_free(k);
    return kp;
}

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
        content_ = "\x7f" "ELF" + std::string(5000, 'x') + "factory tool";
        WriteFile(program_, content_);
        ASSERT_EQ(wce::SignHostFile(trusted_.priv, program_), ERROR_SUCCESS);
    }

public:
    std::string card_, program_, content_;
    KeyPair trusted_ = MakeKey();
    KeyPair stranger_ = MakeKey();
};

TEST_F(TrustTest, OnlyAnUnchangedFileSignedByATrustedKeyPasses) {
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
             WriteFile(t.program_, c);
         },
         false, TRUST_E_SUBJECT_NOT_TRUSTED},
        {"a byte appended", [](TrustTest& t) { WriteFile(t.program_, t.content_ + "!"); }, false, TRUST_E_SUBJECT_NOT_TRUSTED},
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
             ASSERT_EQ(wce::SignHostFile(t.trusted_.priv, other), ERROR_SUCCESS);
             fs::copy_file(other + ".sig", t.program_ + ".sig", fs::copy_options::overwrite_existing);
         },
         false, TRUST_E_SUBJECT_NOT_TRUSTED},
        {"signed by a key the device does not trust",
         [](TrustTest& t) { ASSERT_EQ(wce::SignHostFile(t.stranger_.priv, t.program_), ERROR_SUCCESS); }, false,
         TRUST_E_SUBJECT_NOT_TRUSTED},
        {"no trusted keys at all", [](TrustTest&) { fs::remove_all(wce::TrustedKeysDir()); }, false,
         TRUST_E_SUBJECT_NOT_TRUSTED},
        {"program missing", [](TrustTest& t) { fs::remove(t.program_); }, false, ERROR_FILE_NOT_FOUND},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.change(*this);
        SetLastError(0);
        EXPECT_EQ(wce::IsTrustedCardProgram(u"\\SDMMC\\Tools\\Factory.exe"), c.trusted);
        if (!c.trusted) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST_F(TrustTest, RefusalNamesTheFileInTheDebugLog) {
    fs::remove(program_ + ".sig");
    EXPECT_FALSE(wce::IsTrustedCardProgram(u"\\SDMMC\\Tools\\Factory.exe"));
    std::string log = ReadFile(wce::DebugLogPath());
    EXPECT_NE(log.find("[TRUST] \\SDMMC\\Tools\\Factory.exe may not run"), std::string::npos) << log;
}

TEST_F(TrustTest, DevicePathsAreMatchedWithoutRegardToCase) {
    EXPECT_TRUE(wce::IsTrustedCardProgram(u"\\sdmmc\\TOOLS\\factory.EXE"));
    EXPECT_TRUE(wce::IsTrustedCardProgram(u"SDMMC\\Tools\\Factory.exe"));
}

TEST_F(TrustTest, ThePrivateStateAndPathsOutsideTheRootAreRefused) {
    EXPECT_FALSE(wce::IsTrustedCardProgram(u"\\.system\\trust"));
    EXPECT_FALSE(wce::IsTrustedCardProgram(u"\\SDMMC\\..\\..\\etc\\passwd"));
    EXPECT_FALSE(wce::IsTrustedCardProgram(u"\\SDMMC\\Tools"));  // a folder
    EXPECT_FALSE(wce::IsTrustedCardProgram(nullptr));
    EXPECT_FALSE(wce::IsTrustedCardProgram(u""));
}

TEST_F(TrustTest, AForeignFileAmongTheKeysIsSkipped) {
    WriteFile(wce::TrustedKeysDir() + "/junk.pem", "not a key");
    EXPECT_TRUE(wce::IsTrustedCardProgram(u"\\SDMMC\\Tools\\Factory.exe"));
}

TEST_F(TrustTest, OnlyEd25519PublicKeysCanBeTrusted) {
    std::string fp;
    EXPECT_EQ(wce::AddTrustedKey(stranger_.priv, &fp), ERROR_INVALID_DATA);  // a private key
    EXPECT_EQ(wce::AddTrustedKey(MakeKey("RSA").pub, &fp), ERROR_INVALID_DATA);
    EXPECT_EQ(wce::AddTrustedKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", &fp), ERROR_INVALID_DATA);
    EXPECT_EQ(wce::SignHostFile(MakeKey("RSA").priv, program_), ERROR_INVALID_DATA);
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
    EXPECT_FALSE(wce::IsTrustedCardProgram(u"\\SDMMC\\Tools\\Factory.exe"));
    ASSERT_EQ(Devicectl("trust " + keys + "/stranger.pub.pem", &out), 0) << out;
    EXPECT_TRUE(wce::IsTrustedCardProgram(u"\\SDMMC\\Tools\\Factory.exe"));

    WriteFile(card_ + "/Update.exe", "updater");
    ASSERT_EQ(Devicectl("sign '\\SDMMC\\Update.exe' --key " + keys + "/stranger.pem", &out), 0) << out;
    EXPECT_TRUE(wce::IsTrustedCardProgram(u"\\SDMMC\\Update.exe"));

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
    std::string cmd = "bash " HU_SOURCE_DIR "/scripts/sign_programs.sh " + keys + "/trusted.pem " + card_ + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(fs::file_size(program_ + ".sig"), 64u);
    EXPECT_TRUE(wce::IsTrustedCardProgram(u"\\SDMMC\\Tools\\Factory.exe"));
    // Files that are not programs get no signature.
    WriteFile(card_ + "/Music/song.mp3", "ID3 not a program");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_FALSE(fs::exists(card_ + "/Music/song.mp3.sig"));
}

}  // namespace
