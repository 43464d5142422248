// The trust check of programs from removable media (Ed25519 signatures over a statement that names
// the program's device path and digest), the start and load of a checked program from a sealed
// private copy of the bytes that were checked, and the host tools' keys and signatures.
#include "platform/devices/trust/trust.h"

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
#include <utility>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/lazy_crypto.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

using trust_crypto::Ossl;

// The deleter goes through Ossl like the calls that make the keys, so a Pkey is freed by the same
// library on each early return.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { Ossl::EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A host descriptor closed with its owner.
class Fd {
public:
    // -1 stands for holding nothing; a negative descriptor is not closed.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(-1); }
    // A copy would close the same descriptor a second time, perhaps after its number had been
    // given to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it; the -1 left behind keeps the
    // destructor from doing so.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the old descriptor before taking the new one, so fd must not be the one already held.
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
    // A message longer than 1023 bytes is cut, not overrun.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    OutputDebugStringW(FromUtf8(std::string("[TRUST] ") + buf + "\r\n").c_str());
}

// Opens a host file for reading when it is a regular file: a last link is not followed, and the open
// never waits (a FIFO or a device on the card must not hold the caller). -1 with *err otherwise.
int OpenRegular(const std::string& path, DWORD* err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        *err = ErrorFromErrno(errno);
        return -1;
    }
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the file judged is the one that will be
    // read. A FIFO opens without waiting and is turned away here with ERROR_ACCESS_DENIED.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *err = ERROR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

// A private memory file for a program's bytes, able to take seals and to run. It is named after the
// path the program is checked for, in its signed form: receivers check the image against the
// signature for that path (identity.h).
int NewImage(const std::string& pathForm) {
#ifdef MFD_EXEC
    int fd = ::memfd_create(pathForm.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    // A kernel that does not know MFD_EXEC answers EINVAL, and only then is the call below tried
    // without the flag. Other errors go back as -1.
    if (fd >= 0 || errno != EINVAL) return fd;
#endif
    return ::memfd_create(pathForm.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

// Seals the image against every change and gives it back read-only (a program cannot be started
// from a file that is open for writing); -1 on failure.
int SealImage(int image) {
    // Seals can only be added through a descriptor open for writing, so this comes before the
    // read-only open. F_SEAL_SEAL fixes the set of seals itself.
    if (::fcntl(image, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) return -1;
    // Opening through /proc makes a new open file with its own access mode; a dup would share the
    // writable one. The writable descriptor remains the caller's to close.
    return ::open(("/proc/self/fd/" + std::to_string(image)).c_str(), O_RDONLY | O_CLOEXEC);
}

// Returns false so that a caller can refuse in one return statement. The error is set after the
// logging, so nothing done there can replace it.
bool Refuse(LPCWSTR path, DWORD err, const char* why) {
    Log("%s may not run: %s", ToUtf8(path ? path : u"").c_str(), why);
    SetLastError(err);
    return false;
}

// The whole check of the file at `devicePath`. With `image`, the bytes checked are left in a sealed
// read-only private copy (*image, the caller's to close).
bool Check(LPCWSTR devicePath, sig::Statement kind, int* image, sig::Digest* verified = nullptr) {
    // A null or empty path fails without a log line, as there is no file to name.
    if (!devicePath || !*devicePath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string host;
    DWORD err = MapPath(devicePath, PathMust::Exist, &host);
    if (err != ERROR_SUCCESS) return Refuse(devicePath, err, "the file cannot be found");
    // The signature covers this form, not the caller's spelling: "SDMMC//Tools\.\Factest.EXE"
    // becomes "\sdmmc\tools\factest.exe". A path with ".." or a trailing separator gives an empty
    // form and is refused.
    const std::string pathForm = SignedPathForm(devicePath);
    if (pathForm.empty()) return Refuse(devicePath, ERROR_INVALID_NAME, "its path is not well formed");

    Fd file(OpenRegular(host, &err));
    if (file.get() < 0) return Refuse(devicePath, err, "the file cannot be read");
    Fd copy;
    if (image) {
        // memfd_create fails for names longer than 249 bytes, so a long form is cut for the name.
        // The signature below is still checked against the whole form.
        copy.Reset(NewImage(pathForm.substr(0, 240)));
        if (copy.get() < 0) return Refuse(devicePath, ERROR_NOT_ENOUGH_MEMORY, "no private copy can be made");
    }
    sig::Digest digest{};
    // The digest and the private copy come from one call on one descriptor, so a file swapped on
    // the card cannot give one content to the hash and another to the copy. Without an image, copy
    // holds -1 and the file is just hashed. The size limit applies to programs; data has none.
    err = sig::DigestFile(file.get(), copy.get(), &digest,
                          kind == sig::Statement::Data ? sig::kNoLimit : sig::kMaxProgramBytes);
    if (err != ERROR_SUCCESS)
        return Refuse(devicePath, err,
                      err == ERROR_NOT_ENOUGH_MEMORY ? "the file is too large to check" : "the file cannot be read");
    Fd sealed;
    if (image) {
        sealed.Reset(SealImage(copy.get()));
        if (sealed.get() < 0) return Refuse(devicePath, ERROR_ACCESS_DENIED, "its private copy cannot be sealed");
    }

    sig::Signature signature{};
    // A missing signature file and one of the wrong size (0, 63 or 65 bytes) end in the same
    // error. A file of 64 wrong bytes gets past here and fails at the key check.
    if (sig::ReadSignature(devicePath, &signature) != ERROR_SUCCESS)
        return Refuse(devicePath, TRUST_E_NOSIGNATURE, "it has no signature file of 64 bytes");
    // Changes the logged reason only; the error code is the same with or without keys.
    bool noKeys = false;
    if (!sig::SignedByTrustedKey(kind, pathForm, digest, signature, &noKeys))
        return Refuse(devicePath, TRUST_E_SUBJECT_NOT_TRUSTED,
                      noKeys ? "the device has no trusted keys"
                             : "no trusted key verifies its signature for this path (changed, moved or signed by "
                               "another key)");
    // The outputs are written only on success; on a refusal the Fd objects close what was opened.
    // The writable copy closes on return too, which the start needs, since Linux will not execute
    // a file still open for writing.
    if (image) *image = sealed.Release();
    if (verified) *verified = digest;
    return true;
}

}  // namespace

CheckedCardProgram::~CheckedCardProgram() {
    if (image_ >= 0) ::close(image_);
}

// The source is left with -1, so it tests as empty and its destructor closes nothing.
CheckedCardProgram::CheckedCardProgram(CheckedCardProgram&& other) noexcept
    : image_(std::exchange(other.image_, -1)), path_(std::move(other.path_)) {}

CheckedCardProgram& CheckedCardProgram::operator=(CheckedCardProgram&& other) noexcept {
    // Without this test a self-move would close the image and keep its stale number.
    if (this != &other) {
        if (image_ >= 0) ::close(image_);
        image_ = std::exchange(other.image_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

CheckedCardProgram CheckCardProgram(LPCWSTR devicePath) {
    CheckedCardProgram out;
    int image = -1;
    // On refusal the caller gets an empty object, and the last error says why.
    if (!Check(devicePath, sig::Statement::Program, &image)) return out;
    out.image_ = image;
    // Known by the path as its file is spelt there, as a program started from its file would be.
    std::string host;
    std::u16string known;
    if (MapPath(devicePath, PathMust::Exist, &host) == ERROR_SUCCESS) known = DevicePathOf(host);
    // Asked for as "sdmmc\TOOLS\factory.EXE", the program is known as "\SDMMC\Tools\Factory.exe".
    // If the file has gone since the check, the lower-case signed form serves instead; it cannot
    // be empty, because the check has passed.
    out.path_ = known.empty() ? FromUtf8(SignedPathForm(devicePath)) : known;
    return out;
}

BOOL StartCheckedCardProgram(const CheckedCardProgram& program, LPCWSTR parameters, HANDLE* process,
                             DWORD* processId, LPCWSTR knownAs) {
    if (!program) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // knownAs changes the name the process knows itself by, not the bytes that run; null or empty
    // means the checked path.
    const std::u16string known = knownAs && *knownAs ? std::u16string(knownAs) : program.path_;
    DWORD err = StartProgramImage(program.image_, known,
                                  parameters ? std::u16string_view(parameters) : std::u16string_view(), process,
                                  processId);
    if (err != ERROR_SUCCESS) {
        Log("%s checked but not started (error %u)", ToUtf8(program.path_).c_str(), err);
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

BOOL StartTrustedCardProgram(LPCWSTR devicePath, LPCWSTR parameters, HANDLE* process, DWORD* processId) {
    CheckedCardProgram program = CheckCardProgram(devicePath);
    // Returns here to keep the check's own error; going on with an empty object would replace it
    // with ERROR_INVALID_PARAMETER.
    if (!program) return FALSE;
    return StartCheckedCardProgram(program, parameters, process, processId);
}

HMODULE LoadCheckedCardLibrary(const CheckedCardProgram& library) {
    if (!library) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The module reports path_ as its file name. The descriptor still belongs to the library
    // object.
    return LoadLibraryImage(library.image_, library.path_);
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
        // Reads at an explicit offset, so the descriptor's own position does not move and the same
        // image can be copied again or started later.
        ssize_t n = ::pread(program.image_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // An error or an early end leaves got short, which the comparison after the loop turns
        // into ERROR_READ_FAULT.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != bytes.size()) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    // Written beside the target and renamed over it, so the copy is whole or absent.
    const std::u16string temp = std::u16string(to) + u".part";
    HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return FALSE;
    DWORD written = 0;
    BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(f);
    // Taken before CloseHandle, which may change the last error. A short write may leave it at 0;
    // ERROR_WRITE_FAULT stands in for that below.
    DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(f);
    if (ok && !MoveFileW(temp.c_str(), to)) {
        err = GetLastError();
        // The move does not replace an existing file, so the old target is deleted and the move
        // repeated. Between the two calls the target is absent, not half written.
        ok = err == ERROR_ALREADY_EXISTS && DeleteFileW(to) && MoveFileW(temp.c_str(), to);
        if (!ok) err = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        SetLastError(err ? err : ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

bool IsTrustedCardData(LPCWSTR devicePath) { return Check(devicePath, sig::Statement::Data, nullptr); }

bool IsTrustedCardData(LPCWSTR devicePath, std::array<std::uint8_t, 32>* digest) {
    sig::Digest d{};
    if (!Check(devicePath, sig::Statement::Data, nullptr, &d)) return false;
    // Written only after the check has passed, so a refusal leaves the caller's digest as it was.
    // No private copy is kept for data, so this digest is what a later read can be compared with.
    if (digest) *digest = d;
    return true;
}

DWORD AddTrustedKey(const std::string& pem, std::string* fingerprint) {
    BIO* in = Ossl::BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!in) return ERROR_NOT_ENOUGH_MEMORY;
    Pkey key(Ossl::PEM_read_bio_PUBKEY(in, nullptr, nullptr, nullptr));
    Ossl::BIO_free(in);
    // A private key's PEM does not parse as a public key and leaves key null; an RSA public key
    // parses and is turned away by its type.
    if (!key || Ossl::EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return ERROR_INVALID_DATA;
    unsigned char raw[32];
    std::size_t rawLen = sizeof raw;
    if (Ossl::EVP_PKEY_get_raw_public_key(key.get(), raw, &rawLen) != 1) return ERROR_INVALID_DATA;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    // The fingerprint hashes the raw key, not its PEM text, so adding the same key again with
    // other text around it replaces its file instead of making a second.
    if (Ossl::EVP_Digest(raw, rawLen, digest, &digestLen, Ossl::EVP_sha256(), nullptr) != 1) return ERROR_INVALID_DATA;
    char hex[17];
    // Eight digest bytes give 16 digits: 0x0a then 0xff is written as "0aff". Each call ends with
    // a null that the next one overwrites, and the last lands in hex[16].
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    // Stored in the canonical form OpenSSL writes, whatever surrounded the key in the text given.
    BIO* bio = Ossl::BIO_new(Ossl::BIO_s_mem());
    if (!bio) return ERROR_NOT_ENOUGH_MEMORY;
    std::string canonical;
    if (Ossl::PEM_write_bio_PUBKEY(bio, key.get()) == 1) {
        char* p = nullptr;
        long n = Ossl::BIO_ctrl(bio, BIO_CTRL_INFO, 0L, reinterpret_cast<char*>(&p));
        // p points into the BIO's own memory, so the text is copied out before the BIO is freed.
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
    // The signature is bound to the path the file will have on the device, so the host file itself
    // may lie anywhere.
    const std::string pathForm = SignedPathForm(devicePath);
    if (pathForm.empty()) return ERROR_INVALID_NAME;
    DWORD err = 0;
    Fd file(OpenRegular(hostFile, &err));
    if (file.get() < 0) return err;
    const sig::Statement kind = data ? sig::Statement::Data : sig::Statement::Program;
    sig::Digest digest{};
    // The same limits as in Check, so a program too large to pass there is not signed here.
    err = sig::DigestFile(file.get(), -1, &digest, data ? sig::kNoLimit : sig::kMaxProgramBytes);
    if (err != ERROR_SUCCESS) return err;
    // The kind is part of the signed text, so a program's signature does not pass for data, nor
    // the reverse.
    const std::string statement = sig::StatementText(kind, pathForm, digest);
    unsigned char signature[sig::kSignatureBytes];
    std::size_t sigLen = sizeof signature;
    EVP_MD_CTX* ctx = Ossl::EVP_MD_CTX_new();
    if (!ctx) return ERROR_NOT_ENOUGH_MEMORY;
    // Ed25519 does its own hashing, so no digest is named, and it signs the whole statement in one
    // call. sigLen goes in as the buffer's size and comes back as the signature's.
    bool ok = Ossl::EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
              Ossl::EVP_DigestSign(ctx, signature, &sigLen, reinterpret_cast<const unsigned char*>(statement.data()),
                                   statement.size()) == 1 &&
              sigLen == sig::kSignatureBytes;
    Ossl::EVP_MD_CTX_free(ctx);
    if (!ok) return ERROR_INVALID_DATA;
    return ReplaceFileAtomically(hostFile + ".sig", signature, sigLen);
}

}  // namespace wce
