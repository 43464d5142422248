// The trust check of programs from removable media (Ed25519 signatures through OpenSSL's EVP over a
// statement that names the program's device path and digest), and the start of a checked program
// from a sealed private copy of the bytes that were checked.
#include "platform/devices/trust/trust.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/utf.h"
#include "platform/devices/trust/lazy_crypto.h"

namespace wce {
namespace {

using trust_crypto::Ossl;

constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kDigestBytes = 32;
constexpr off_t kMaxProgramBytes = 256 << 20;
constexpr char kStatementHead[] = "card program 1\n";
// Data files (an update package) are signed over their digest alone, of any size.
constexpr char kDataStatementHead[] = "card data 1\n";
constexpr off_t kNoLimit = -1;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { Ossl::EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A host descriptor closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(-1); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    OutputDebugStringW(FromUtf8(std::string("[TRUST] ") + buf + "\r\n").c_str());
}

// Opens a host file for reading when it is a regular file: a last link is not followed, and the open
// never waits (a FIFO or a device on the card must not hold the caller). -1 with *err otherwise.
int OpenRegular(const std::string& path, struct stat* st, DWORD* err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        *err = ErrorFromErrno(errno);
        return -1;
    }
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        *err = ERROR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

// Reads a whole regular file (at most `limit` bytes); the errno-style error in *err on failure.
bool ReadHostFile(const std::string& path, off_t limit, std::vector<unsigned char>* out, DWORD* err) {
    struct stat st {};
    Fd fd(OpenRegular(path, &st, err));
    if (fd.get() < 0) return false;
    if (st.st_size > limit) {
        *err = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    out->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out->size()) {
        ssize_t n = ::read(fd.get(), out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != out->size()) {
        *err = ERROR_READ_FAULT;
        return false;
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Reads the open program once, to its end: its SHA-256 into `digest`, and every byte read also into
// `copy` when it is a descriptor. The digest is of exactly the bytes the copy holds.
bool DigestProgram(int fd, int copy, unsigned char (&digest)[kDigestBytes], DWORD* err,
                   off_t limit = kMaxProgramBytes) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(Ossl::EVP_MD_CTX_new(),
                                                            [](EVP_MD_CTX* c) { Ossl::EVP_MD_CTX_free(c); });
    if (!ctx || Ossl::EVP_DigestInit_ex(ctx.get(), Ossl::EVP_sha256(), nullptr) != 1) {
        *err = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    std::vector<unsigned char> buf(64 * 1024);
    off_t total = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *err = ERROR_READ_FAULT;
            return false;
        }
        if (n == 0) break;
        total += n;
        if (limit != kNoLimit && total > limit) {
            *err = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        if (Ossl::EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n)) != 1 ||
            (copy >= 0 && !WriteAll(copy, buf.data(), static_cast<std::size_t>(n)))) {
            *err = copy >= 0 ? ERROR_NOT_ENOUGH_MEMORY : ERROR_READ_FAULT;
            return false;
        }
    }
    unsigned int len = 0;
    if (Ossl::EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1 || len != kDigestBytes) {
        *err = ERROR_READ_FAULT;
        return false;
    }
    return true;
}

// A private memory file for a program's bytes, able to take seals and to run.
int NewImage(const std::string& name) {
#ifdef MFD_EXEC
    int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (fd >= 0 || errno != EINVAL) return fd;
#endif
    return ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

// Seals the image against every change and gives it back read-only (a program cannot be started
// from a file that is open for writing); -1 on failure.
int SealImage(int image) {
    if (::fcntl(image, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) return -1;
    return ::open(("/proc/self/fd/" + std::to_string(image)).c_str(), O_RDONLY | O_CLOEXEC);
}

Pkey ParsePublicKey(const std::string& pem) {
    BIO* bio = Ossl::BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    Pkey key(Ossl::PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    Ossl::BIO_free(bio);
    if (!key || Ossl::EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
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

// What a signature signs: the program's path in its signed form and the digest of its bytes.
std::string Statement(const std::string& pathForm, const unsigned char (&digest)[kDigestBytes],
                      bool data = false) {
    std::string s = data ? kDataStatementHead : kStatementHead;
    s += pathForm;
    s += '\n';
    s.append(reinterpret_cast<const char*>(digest), kDigestBytes);
    return s;
}

bool Verify(EVP_PKEY* key, const std::string& msg, const std::vector<unsigned char>& sig) {
    EVP_MD_CTX* ctx = Ossl::EVP_MD_CTX_new();
    if (!ctx) return false;
    bool ok = Ossl::EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              Ossl::EVP_DigestVerify(ctx, sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(msg.data()),
                               msg.size()) == 1;
    Ossl::EVP_MD_CTX_free(ctx);
    return ok;
}

bool Refuse(LPCWSTR path, DWORD err, const char* why) {
    Log("%s may not run: %s", ToUtf8(path).c_str(), why);
    SetLastError(err);
    return false;
}

// Whether the signature file beside `devicePath` signs `digest` for the path, with a trusted key.
bool SignatureHolds(LPCWSTR devicePath, const std::string& pathForm, const unsigned char (&digest)[kDigestBytes],
                    bool data) {
    std::u16string sigPath = std::u16string(U16View(devicePath)) + u".sig";
    std::string sigHost;
    std::vector<unsigned char> sig;
    DWORD err = 0;
    if (MapPath(sigPath, PathMust::Exist, &sigHost) != ERROR_SUCCESS || !ReadHostFile(sigHost, 4096, &sig, &err))
        return Refuse(devicePath, TRUST_E_NOSIGNATURE, "it has no signature file");
    if (sig.size() != kSignatureBytes) return Refuse(devicePath, TRUST_E_NOSIGNATURE, "its signature file is not 64 bytes");

    std::vector<Pkey> keys = LoadTrustedKeys();
    if (keys.empty()) return Refuse(devicePath, TRUST_E_SUBJECT_NOT_TRUSTED, "the device has no trusted keys");
    const std::string statement = Statement(pathForm, digest, data);
    for (auto& k : keys)
        if (Verify(k.get(), statement, sig)) return true;
    return Refuse(devicePath, TRUST_E_SUBJECT_NOT_TRUSTED,
                  "no trusted key verifies its signature for this path (changed, moved or signed by another key)");
}

// The whole check of the program at `devicePath`. With `image`, the bytes checked are left in a
// sealed read-only private copy (*image, the caller's to close) and *host is the program's host path.
bool Check(LPCWSTR devicePath, int* image, std::string* host, bool data = false,
           std::array<std::uint8_t, kDigestBytes>* verified = nullptr) {
    if (!devicePath || !*devicePath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DWORD err = MapPath(devicePath, PathMust::Exist, host);
    if (err != ERROR_SUCCESS) return Refuse(devicePath, err, "the file cannot be found");
    const std::string pathForm = SignedPathForm(devicePath);
    if (pathForm.empty()) return Refuse(devicePath, ERROR_INVALID_NAME, "its path is not well formed");

    struct stat st {};
    Fd program(OpenRegular(*host, &st, &err));
    if (program.get() < 0) return Refuse(devicePath, err, "the file cannot be read");
    Fd copy;
    if (image) {
        // Named as the program's file (cut to what a memory file's name may hold).
        const std::string base = host->substr(host->rfind('/') + 1).substr(0, 200);
        copy.Reset(NewImage(base));
        if (copy.get() < 0) return Refuse(devicePath, ERROR_NOT_ENOUGH_MEMORY, "no private copy can be made");
    }
    unsigned char digest[kDigestBytes];
    if (!DigestProgram(program.get(), copy.get(), digest, &err, data ? kNoLimit : kMaxProgramBytes))
        return Refuse(devicePath, err,
                      err == ERROR_NOT_ENOUGH_MEMORY ? "the file is too large to check" : "the file cannot be read");
    Fd sealed;
    if (image) {
        sealed.Reset(SealImage(copy.get()));
        if (sealed.get() < 0) return Refuse(devicePath, ERROR_ACCESS_DENIED, "its private copy cannot be sealed");
    }

    if (!SignatureHolds(devicePath, pathForm, digest, data)) return false;
    if (image) *image = sealed.Release();
    if (verified) std::memcpy(verified->data(), digest, kDigestBytes);
    return true;
}

}  // namespace

std::string TrustedKeysDir() { return SystemDir() + "/trust"; }

std::string SignedPathForm(std::u16string_view devicePath) {
    DevicePathForm form;
    if (NormalizeDevicePath(devicePath, &form) != ERROR_SUCCESS || form.comps.empty() || form.folderForm) return {};
    std::string out;
    for (const std::u16string& c : form.comps) {
        out += '\\';
        for (char ch : ToUtf8(c)) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    }
    return out;
}

bool IsTrustedCardData(LPCWSTR devicePath) {
    std::string host;
    return Check(devicePath, nullptr, &host, true);
}

bool IsTrustedCardData(LPCWSTR devicePath, std::array<std::uint8_t, 32>* digest) {
    std::string host;
    return Check(devicePath, nullptr, &host, true, digest);
}

bool IsTrustedCardProgram(LPCWSTR devicePath) {
    std::string host;
    return Check(devicePath, nullptr, &host);
}

bool IsTrustedCardProgramProcess(DWORD pid, LPCWSTR devicePath) {
    if (!devicePath || !*devicePath || pid == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string pathForm = SignedPathForm(devicePath);
    if (pathForm.empty()) return Refuse(devicePath, ERROR_INVALID_NAME, "its path is not well formed");
    // The executable the process runs, as the system holds it: its file, or the sealed image it was
    // started from.
    DWORD err = 0;
    struct stat st {};
    Fd program(::open(("/proc/" + std::to_string(pid) + "/exe").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (program.get() < 0 || ::fstat(program.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Log("process %u: its program cannot be read", static_cast<unsigned>(pid));
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    unsigned char digest[kDigestBytes];
    if (!DigestProgram(program.get(), -1, digest, &err)) {
        Log("process %u: its program cannot be read", static_cast<unsigned>(pid));
        SetLastError(err);
        return false;
    }
    if (!SignatureHolds(devicePath, pathForm, digest, false)) {
        Log("process %u does not run the program signed as %s", static_cast<unsigned>(pid), ToUtf8(devicePath).c_str());
        return false;
    }
    return true;
}

BOOL StartTrustedCardProgram(LPCWSTR devicePath, LPCWSTR parameters, HANDLE* process) {
    int raw = -1;
    std::string host;
    if (!Check(devicePath, &raw, &host)) return FALSE;
    Fd image(raw);
    // Known by its device path as a program started from its file would be.
    std::u16string known = DevicePathOf(host);
    if (known.empty()) known = FromUtf8(SignedPathForm(devicePath));
    DWORD err = StartProgramImage(image.get(), known, parameters ? std::u16string_view(parameters) : std::u16string_view(),
                                  process, nullptr);
    if (err != ERROR_SUCCESS) {
        Log("%s checked but not started (error %u)", ToUtf8(devicePath).c_str(), err);
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

CheckedCardProgram::~CheckedCardProgram() {
    if (image_ >= 0) ::close(image_);
}

CheckedCardProgram::CheckedCardProgram(CheckedCardProgram&& other) noexcept
    : image_(other.image_), path_(std::move(other.path_)) {
    other.image_ = -1;
}

CheckedCardProgram& CheckedCardProgram::operator=(CheckedCardProgram&& other) noexcept {
    if (this != &other) {
        if (image_ >= 0) ::close(image_);
        image_ = other.image_;
        path_ = std::move(other.path_);
        other.image_ = -1;
    }
    return *this;
}

CheckedCardProgram CheckCardProgram(LPCWSTR devicePath) {
    CheckedCardProgram program;
    int raw = -1;
    std::string host;
    if (!Check(devicePath, &raw, &host)) return program;
    program.image_ = raw;
    // Known by its device path as a program started from its file would be.
    program.path_ = DevicePathOf(host);
    if (program.path_.empty()) program.path_ = FromUtf8(SignedPathForm(devicePath));
    return program;
}

BOOL StartCheckedCardProgram(const CheckedCardProgram& program, LPCWSTR parameters, HANDLE* process, DWORD* processId,
                             LPCWSTR knownAs) {
    if (!program) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string known = knownAs && *knownAs ? std::u16string(U16View(knownAs)) : program.path_;
    DWORD err = StartProgramImage(program.image_, known,
                                  parameters ? std::u16string_view(parameters) : std::u16string_view(), process,
                                  processId);
    if (err != ERROR_SUCCESS) {
        Log("%s checked but not started as %s (error %u)", ToUtf8(program.path_).c_str(), ToUtf8(known).c_str(), err);
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

HMODULE LoadCheckedCardLibrary(const CheckedCardProgram& library) {
    if (!library) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HMODULE h = LoadLibraryImage(library.image_, library.path_);
    if (!h) Log("%s checked but not loaded (error %u)", ToUtf8(library.path_).c_str(), GetLastError());
    return h;
}

BOOL CopyCheckedCardProgram(const CheckedCardProgram& program, LPCWSTR to) {
    if (!program || !to || !*to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    if (::fstat(program.image_, &st) != 0) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::pread(program.image_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != bytes.size()) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    // Replaced whole: the copy is the checked bytes or the earlier file, never a mix.
    if (DWORD err = ReplaceDeviceFileAtomically(U16View(to), bytes.data(), bytes.size()); err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

DWORD AddTrustedKey(const std::string& pem, std::string* fingerprint) {
    Pkey key = ParsePublicKey(pem);
    if (!key) return ERROR_INVALID_DATA;
    unsigned char raw[32];
    std::size_t rawLen = sizeof raw;
    if (Ossl::EVP_PKEY_get_raw_public_key(key.get(), raw, &rawLen) != 1) return ERROR_INVALID_DATA;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (Ossl::EVP_Digest(raw, rawLen, digest, &digestLen, Ossl::EVP_sha256(), nullptr) != 1) return ERROR_INVALID_DATA;
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    // Stored in the canonical form OpenSSL writes, whatever surrounded the key in the text given.
    BIO* bio = Ossl::BIO_new(Ossl::BIO_s_mem());
    if (!bio) return ERROR_NOT_ENOUGH_MEMORY;
    std::string canonical;
    if (Ossl::PEM_write_bio_PUBKEY(bio, key.get()) == 1) {
        char* p = nullptr;
        long n = Ossl::BIO_ctrl(bio, BIO_CTRL_INFO, 0L, reinterpret_cast<char*>(&p));
        canonical.assign(p, static_cast<std::size_t>(n));
    }
    Ossl::BIO_free(bio);
    if (canonical.empty()) return ERROR_INVALID_DATA;
    std::string dir = TrustedKeysDir();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ErrorFromErrno(errno);
    DWORD err = ReplaceFileAtomically(dir + "/" + hex + ".pem", canonical.data(), canonical.size());
    if (err == ERROR_SUCCESS && fingerprint) *fingerprint = hex;
    return err;
}

DWORD SignHostFile(const std::string& privateKeyPem, const std::string& hostFile, std::u16string_view devicePath,
                   bool data) {
    BIO* bio = Ossl::BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size()));
    if (!bio) return ERROR_NOT_ENOUGH_MEMORY;
    Pkey key(Ossl::PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    Ossl::BIO_free(bio);
    if (!key || Ossl::EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return ERROR_INVALID_DATA;
    const std::string pathForm = SignedPathForm(devicePath);
    if (pathForm.empty()) return ERROR_INVALID_NAME;
    DWORD err = 0;
    struct stat st {};
    Fd program(OpenRegular(hostFile, &st, &err));
    if (program.get() < 0) return err;
    unsigned char digest[kDigestBytes];
    if (!DigestProgram(program.get(), -1, digest, &err, data ? kNoLimit : kMaxProgramBytes)) return err;
    const std::string statement = Statement(pathForm, digest, data);
    unsigned char sig[kSignatureBytes];
    std::size_t sigLen = sizeof sig;
    EVP_MD_CTX* ctx = Ossl::EVP_MD_CTX_new();
    if (!ctx) return ERROR_NOT_ENOUGH_MEMORY;
    bool ok = Ossl::EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
              Ossl::EVP_DigestSign(ctx, sig, &sigLen, reinterpret_cast<const unsigned char*>(statement.data()),
                             statement.size()) == 1 &&
              sigLen == kSignatureBytes;
    Ossl::EVP_MD_CTX_free(ctx);
    if (!ok) return ERROR_INVALID_DATA;
    return ReplaceFileAtomically(hostFile + ".sig", sig, sigLen);
}

}  // namespace wce
