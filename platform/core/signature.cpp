// Signed statements about files: SHA-256 digests, <file>.sig signatures and their check against the
// device's trusted keys, through OpenSSL's EVP (the library is opened by the first use).
#include "platform/core/signature.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/lazy_crypto.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce::sig {
namespace {

using trust_crypto::Ossl;

// The head is part of the signed bytes, its newline included, so a signature made for a data file
// does not verify as one for a program at the same path with the same digest. Changing either text
// makes the existing signatures of that kind stop verifying.
constexpr char kProgramHead[] = "card program 1\n";
constexpr char kDataHead[] = "card data 1\n";

// Frees keys through the lazily opened library, so early returns and the end of the key vector
// release them.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { Ossl::EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Reads a small regular file whole (at most `limit` bytes): a last link is not followed and the
// open never waits (a FIFO on the card must not hold the reader).
bool ReadSmallFile(const std::string& path, std::size_t limit, std::vector<unsigned char>* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // The checks go to the open descriptor, not the path, so they hold for the very file that is
    // read. The size is bounded before the buffer is allocated.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= limit;
    if (ok) {
        out->resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < out->size()) {
            ssize_t n = ::read(fd, out->data() + got, out->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A file that shrank after fstat ends the loop early and fails here. On failure *out may
        // hold partial bytes.
        ok = got == out->size();
    }
    ::close(fd);
    return ok;
}

Pkey ParsePublicKey(const std::string& pem) {
    // The BIO reads the bytes of `pem` in place, so `pem` must outlive it; it is freed before the
    // key is judged, which covers both outcomes.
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
    const std::string dir = TrustedKeysDir();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return keys;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // At least one character must precede the suffix: "a.pem" (5) passes, ".pem" (4) does not.
        // The match is case-sensitive.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pem") != 0) continue;
        std::vector<unsigned char> text;
        Pkey key;
        if (ReadSmallFile(dir + "/" + name, 64 * 1024, &text)) key = ParsePublicKey(std::string(text.begin(), text.end()));
        if (!key) {
            OutputDebugStringW(FromUtf8("[TRUST] trusted key " + name + " is not an Ed25519 public key; skipped\r\n").c_str());
            continue;
        }
        keys.push_back(std::move(key));
    }
    ::closedir(d);
    return keys;
}

bool Verify(EVP_PKEY* key, const std::string& msg, const Signature& signature) {
    EVP_MD_CTX* ctx = Ossl::EVP_MD_CTX_new();
    if (!ctx) return false;
    // Ed25519 takes no separate digest and verifies the message in one call, hence the null digest
    // type. OpenSSL can also return negative values for errors, so only 1 counts as success.
    bool ok = Ossl::EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              Ossl::EVP_DigestVerify(ctx, signature.data(), signature.size(),
                                     reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
    Ossl::EVP_MD_CTX_free(ctx);
    return ok;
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

}  // namespace

// Hashes and copies in one pass, so the digest covers the same bytes that went to `copy`. After a
// failure `copy` may hold the earlier chunks and must not be used.
DWORD DigestFile(int fd, int copy, Digest* digest, off_t limit) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(Ossl::EVP_MD_CTX_new(),
                                                            [](EVP_MD_CTX* c) { Ossl::EVP_MD_CTX_free(c); });
    if (!ctx || Ossl::EVP_DigestInit_ex(ctx.get(), Ossl::EVP_sha256(), nullptr) != 1) return ERROR_NOT_ENOUGH_MEMORY;
    std::vector<unsigned char> buf(64 * 1024);
    off_t total = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ERROR_READ_FAULT;
        if (n == 0) break;
        total += n;
        // Tested before the chunk is hashed or copied, so `copy` never exceeds the limit. With a
        // limit of 100, a file of 100 bytes passes and one of 101 fails.
        if (limit != kNoLimit && total > limit) return ERROR_NOT_ENOUGH_MEMORY;
        if (Ossl::EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n)) != 1) return ERROR_READ_FAULT;
        if (copy >= 0 && !WriteAll(copy, buf.data(), static_cast<std::size_t>(n))) return ERROR_NOT_ENOUGH_MEMORY;
    }
    unsigned int len = 0;
    if (Ossl::EVP_DigestFinal_ex(ctx.get(), digest->data(), &len) != 1 || len != kDigestBytes) return ERROR_READ_FAULT;
    return ERROR_SUCCESS;
}

DWORD ReadSignature(std::u16string_view devicePath, Signature* out) {
    std::u16string sigPath(devicePath);
    sigPath += u".sig";
    std::string host;
    std::vector<unsigned char> bytes;
    // A missing, unreadable or wrongly sized file gives the same error. *out is written only on
    // success.
    if (MapPath(sigPath, PathMust::Exist, &host) != ERROR_SUCCESS || !ReadSmallFile(host, 4096, &bytes) ||
        bytes.size() != kSignatureBytes)
        return TRUST_E_NOSIGNATURE;
    std::memcpy(out->data(), bytes.data(), kSignatureBytes);
    return ERROR_SUCCESS;
}

std::string StatementText(Statement kind, const std::string& pathForm, const Digest& digest) {
    std::string s = kind == Statement::Data ? kDataHead : kProgramHead;
    s += pathForm;
    s += '\n';
    // The digest is raw and may contain zero bytes, so its length is given explicitly. For
    // "\a\b.exe" a program statement has 15 + 8 + 1 + 32 = 56 bytes.
    s.append(reinterpret_cast<const char*>(digest.data()), kDigestBytes);
    return s;
}

bool SignedByTrustedKey(Statement kind, const std::string& pathForm, const Digest& digest, const Signature& signature,
                        bool* noKeys) {
    // Keys are read from the folder on each call, so added or removed ones count from the next
    // check. Loading comes before the path test so that *noKeys is set even for an empty path.
    std::vector<Pkey> keys = LoadTrustedKeys();
    if (noKeys) *noKeys = keys.empty();
    // SignedPathForm returns an empty string for a path it refuses; no signature can hold for
    // that.
    if (pathForm.empty()) return false;
    const std::string statement = StatementText(kind, pathForm, digest);
    for (auto& k : keys)
        if (Verify(k.get(), statement, signature)) return true;
    return false;
}

}  // namespace wce::sig

namespace wce {

std::string TrustedKeysDir() { return SystemDir() + "/trust"; }

std::string SignedPathForm(std::u16string_view devicePath) {
    DevicePathForm form;
    if (NormalizeDevicePath(devicePath, &form) != ERROR_SUCCESS || form.comps.empty() || form.folderForm) return {};
    std::string out;
    for (const std::u16string& c : form.comps) {
        out += '\\';
        // Works on UTF-8 bytes: 'A' (65) becomes 'a' (97), while bytes of non-ASCII characters lie
        // outside A to Z and stay as they are. Names "SDMMC" and "Trip.EXE" give
        // "\sdmmc\trip.exe". Signing and checking must both use this form, or the statements
        // differ.
        for (char ch : ToUtf8(c)) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    }
    return out;
}

}  // namespace wce
