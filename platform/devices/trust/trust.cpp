// The trust check of programs from removable media: Ed25519 signatures through OpenSSL's EVP.
#include "platform/devices/trust/trust.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

constexpr std::size_t kSignatureBytes = 64;
constexpr off_t kMaxProgramBytes = 256 << 20;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    OutputDebugStringW(FromUtf8(std::string("[TRUST] ") + buf + "\r\n").c_str());
}

// Reads a whole regular file (at most `limit` bytes); the errno-style error in *err on failure.
bool ReadHostFile(const std::string& path, off_t limit, std::vector<unsigned char>* out, DWORD* err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);  // a FIFO never blocks it
    if (fd < 0) {
        *err = ErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *err = ERROR_ACCESS_DENIED;
        return false;
    }
    if (st.st_size > limit) {
        ::close(fd);
        *err = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    out->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out->size()) {
        ssize_t n = ::read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != out->size()) {
        *err = ERROR_READ_FAULT;
        return false;
    }
    return true;
}

Pkey ParsePublicKey(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    Pkey key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// The device's trusted keys; unreadable or foreign files in the folder are skipped with a line.
std::vector<Pkey> LoadTrustedKeys() {
    std::vector<Pkey> keys;
    std::string dir = TrustedKeysDir();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return keys;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pem") != 0) continue;
        std::vector<unsigned char> text;
        DWORD err = 0;
        Pkey key;
        if (ReadHostFile(dir + "/" + name, 64 * 1024, &text, &err))
            key = ParsePublicKey(std::string(text.begin(), text.end()));
        if (!key) {
            Log("trusted key %s is not an Ed25519 public key; skipped", name.c_str());
            continue;
        }
        keys.push_back(std::move(key));
    }
    ::closedir(d);
    return keys;
}

bool Verify(EVP_PKEY* key, const std::vector<unsigned char>& msg, const std::vector<unsigned char>& sig) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return false;
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

bool Refuse(LPCWSTR path, DWORD err, const char* why) {
    Log("%s may not run: %s", ToUtf8(path).c_str(), why);
    SetLastError(err);
    return false;
}

}  // namespace

std::string TrustedKeysDir() { return SystemDir() + "/trust"; }

bool IsTrustedCardProgram(LPCWSTR devicePath) {
    if (!devicePath || !*devicePath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string host;
    DWORD err = MapPath(devicePath, PathMust::Exist, &host);
    if (err != ERROR_SUCCESS) return Refuse(devicePath, err, "the file cannot be found");
    std::vector<unsigned char> program;
    if (!ReadHostFile(host, kMaxProgramBytes, &program, &err))
        return Refuse(devicePath, err, err == ERROR_NOT_ENOUGH_MEMORY ? "the file is too large to check" : "the file cannot be read");

    std::u16string sigPath = std::u16string(U16View(devicePath)) + u".sig";
    std::string sigHost;
    std::vector<unsigned char> sig;
    if (MapPath(sigPath, PathMust::Exist, &sigHost) != ERROR_SUCCESS ||
        !ReadHostFile(sigHost, 4096, &sig, &err))
        return Refuse(devicePath, TRUST_E_NOSIGNATURE, "it has no signature file");
    if (sig.size() != kSignatureBytes) return Refuse(devicePath, TRUST_E_NOSIGNATURE, "its signature file is not 64 bytes");

    std::vector<Pkey> keys = LoadTrustedKeys();
    if (keys.empty()) return Refuse(devicePath, TRUST_E_SUBJECT_NOT_TRUSTED, "the device has no trusted keys");
    for (auto& k : keys)
        if (Verify(k.get(), program, sig)) return true;
    return Refuse(devicePath, TRUST_E_SUBJECT_NOT_TRUSTED, "no trusted key verifies its signature (changed or signed by another key)");
}

DWORD AddTrustedKey(const std::string& pem, std::string* fingerprint) {
    Pkey key = ParsePublicKey(pem);
    if (!key) return ERROR_INVALID_DATA;
    unsigned char raw[32];
    std::size_t rawLen = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &rawLen) != 1) return ERROR_INVALID_DATA;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_Digest(raw, rawLen, digest, &digestLen, EVP_sha256(), nullptr) != 1) return ERROR_INVALID_DATA;
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    // Stored in the canonical form OpenSSL writes, whatever surrounded the key in the text given.
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return ERROR_NOT_ENOUGH_MEMORY;
    std::string canonical;
    if (PEM_write_bio_PUBKEY(bio, key.get()) == 1) {
        char* p = nullptr;
        long n = BIO_get_mem_data(bio, &p);
        canonical.assign(p, static_cast<std::size_t>(n));
    }
    BIO_free(bio);
    if (canonical.empty()) return ERROR_INVALID_DATA;
    std::string dir = TrustedKeysDir();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ErrorFromErrno(errno);
    DWORD err = ReplaceFileAtomically(dir + "/" + hex + ".pem", canonical.data(), canonical.size());
    if (err == ERROR_SUCCESS && fingerprint) *fingerprint = hex;
    return err;
}

DWORD SignHostFile(const std::string& privateKeyPem, const std::string& hostFile) {
    BIO* bio = BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size()));
    if (!bio) return ERROR_NOT_ENOUGH_MEMORY;
    Pkey key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return ERROR_INVALID_DATA;
    std::vector<unsigned char> msg;
    DWORD err = 0;
    if (!ReadHostFile(hostFile, kMaxProgramBytes, &msg, &err)) return err;
    unsigned char sig[kSignatureBytes];
    std::size_t sigLen = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return ERROR_NOT_ENOUGH_MEMORY;
    bool ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
              EVP_DigestSign(ctx, sig, &sigLen, msg.data(), msg.size()) == 1 && sigLen == kSignatureBytes;
    EVP_MD_CTX_free(ctx);
    if (!ok) return ERROR_INVALID_DATA;
    return ReplaceFileAtomically(hostFile + ".sig", sig, sigLen);
}

}  // namespace wce
