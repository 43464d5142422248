// The device key of the Wi-Fi layer (made at first use, 32 random bytes, owner-only) and AES-256-GCM
// sealing under it.
#include "platform/wifi/key_seal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/lazy_crypto.h"

namespace wce::wifi {
namespace {

using wce::trust_crypto::Ossl;

// Encrypts and decrypts buffers of up to 256 bytes in place with AES-256-GCM, under a key file in
// the system directory. Sealing and opening both get the key from CurrentKey, which keeps it in
// memory and goes back to the file when that has changed; a missing or unusable file is replaced
// by MakeKeyFile. Gcm works in a local buffer and copies the result back at the end, so a failed
// call leaves the caller's data as it was.
constexpr std::size_t kKeyBytes = 32;

struct DeviceKey {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    std::uint8_t bytes[kKeyBytes] = {};
};

// Held while the file is read or made too, so threads of one process load the key once; other
// processes are held off by the lock file.
std::mutex g_mu;
DeviceKey g_key;  // the key as last read, with the file it came from

std::string KeyPath() { return SystemDir() + "/wifi.key"; }

bool ReadKeyFile(const std::string& path, DeviceKey* out) {
    // O_NOFOLLOW makes the open fail when the key's name is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    // A file of 31 or 33 bytes is not a key, and a short read fails. The identity comes from the
    // open descriptor, so it describes the file actually read even if another is renamed over the
    // path meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeyBytes) &&
              ::read(fd, out->bytes, kKeyBytes) == static_cast<ssize_t>(kKeyBytes);
    ::close(fd);
    if (!ok) return false;
    out->valid = true;
    out->dev = st.st_dev;
    out->ino = st.st_ino;
    out->mtime = st.st_mtim;
    return true;
}

// Makes the key when there is none (or the file is not a key), under an exclusive lock so that two
// programs starting together agree on one key. The new file is written whole, then renamed in.
bool MakeKeyFile(const std::string& path, DeviceKey* out) {
    const std::string lockPath = path + ".lock";
    // The lock has a file of its own because the key file is replaced by rename: a lock on the old
    // file would not hold off a program that opens the new one.
    int lfd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lfd < 0) return false;
    ::flock(lfd, LOCK_EX);
    bool ok = ReadKeyFile(path, out);  // another program may have made it meanwhile
    if (!ok) {
        std::uint8_t fresh[kKeyBytes];
        // The process id keeps programs' temporary files apart, and the shared directory lets the
        // rename replace the key in one step.
        const std::string tmp = path + "." + std::to_string(::getpid()) + ".tmp";
        int fd = -1;
        if (Ossl::RAND_bytes(fresh, sizeof fresh) == 1 &&
            (fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)) >= 0) {
            // Flushed before the rename, so that a crash does not leave the key's name on a file
            // whose bytes had not reached the disk.
            ok = ::write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) && ::fsync(fd) == 0;
            ::close(fd);
            ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
            if (!ok) ::unlink(tmp.c_str());
            // Reading it back records the installed file's identity and time, so the next
            // CurrentKey finds its copy current.
            ok = ok && ReadKeyFile(path, out);
        }
        ::explicit_bzero(fresh, sizeof fresh);
        if (ok) NKDbgPrintfW(u"[WIFI] device key made\r\n");
    }
    ::flock(lfd, LOCK_UN);
    ::close(lfd);
    return ok;
}

// The key, read again only when its file has been replaced or written since.
bool CurrentKey(std::uint8_t out[kKeyBytes]) {
    const std::string path = KeyPath();
    std::lock_guard<std::mutex> lock(g_mu);
    struct stat st {};
    // A failed stat counts as a change. If the file has been deleted a new key is made, and data
    // sealed under the old one no longer opens.
    const bool same = g_key.valid && ::stat(path.c_str(), &st) == 0 && st.st_dev == g_key.dev && st.st_ino == g_key.ino &&
                      st.st_mtim.tv_sec == g_key.mtime.tv_sec && st.st_mtim.tv_nsec == g_key.mtime.tv_nsec;
    if (!same) {
        DeviceKey k;
        // The plain read comes first, so the file lock is taken only when there is no usable key.
        if (!ReadKeyFile(path, &k) && !MakeKeyFile(path, &k)) {
            NKDbgPrintfW(u"[WIFI] the device key cannot be made or read\r\n");
            return false;
        }
        g_key = k;
        ::explicit_bzero(k.bytes, sizeof k.bytes);
    }
    std::memcpy(out, g_key.bytes, kKeyBytes);
    return true;
}

bool Gcm(bool seal, const std::uint8_t key[kKeyBytes], const void* context, std::size_t contextLen, std::uint8_t* data,
         std::size_t len, const std::uint8_t* nonce, std::uint8_t* tag) {
    EVP_CIPHER_CTX* ctx = Ossl::EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    std::uint8_t out[256];
    // The order matters: choose the cipher, set the nonce length, then give key and nonce, which
    // are read at that length. The context limit is there because its length is passed as an int.
    bool ok = len <= sizeof out && contextLen <= 0x7FFFFFFF &&
              Ossl::EVP_CipherInit_ex(ctx, Ossl::EVP_aes_256_gcm(), nullptr, nullptr, nullptr, seal ? 1 : 0) == 1 &&
              Ossl::EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kSealNonceBytes), nullptr) == 1 &&
              Ossl::EVP_CipherInit_ex(ctx, nullptr, nullptr, key, nonce, seal ? 1 : 0) == 1;
    int n = 0, total = 0;
    // With no output buffer the context is authenticated but not encrypted; opening needs the same
    // bytes again.
    if (ok && contextLen)
        ok = Ossl::EVP_CipherUpdate(ctx, nullptr, &n, static_cast<const unsigned char*>(context), static_cast<int>(contextLen)) == 1;
    if (ok && len) {
        ok = Ossl::EVP_CipherUpdate(ctx, out, &n, data, static_cast<int>(len)) == 1;
        total = n;
    }
    // The expected tag has to be in place before the final call, which does the comparison.
    if (ok && !seal) ok = Ossl::EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kSealTagBytes), tag) == 1;
    if (ok) {
        ok = Ossl::EVP_CipherFinal_ex(ctx, out + total, &n) == 1;
        total += n;
    }
    // The tag exists only once the final call has taken in all the data.
    if (ok && seal) ok = Ossl::EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSealTagBytes), tag) == 1;
    Ossl::EVP_CIPHER_CTX_free(ctx);
    // When opening, this point is reached with ok set only if the tag matched, so unauthenticated
    // plaintext does not get to the caller.
    if (ok && static_cast<std::size_t>(total) == len) std::memcpy(data, out, len);
    ::explicit_bzero(out, sizeof out);
    return ok && static_cast<std::size_t>(total) == len;
}

}  // namespace

bool SealWithDeviceKey(const void* context, std::size_t contextLen, std::uint8_t* data, std::size_t len,
                       std::uint8_t nonce[kSealNonceBytes], std::uint8_t tag[kSealTagBytes]) {
    std::uint8_t key[kKeyBytes];
    if (!CurrentKey(key)) return false;
    std::uint8_t n[kSealNonceBytes];
    // Each sealing draws a new nonce, because GCM loses its protection when one is used twice
    // under the same key.
    bool ok = Ossl::RAND_bytes(n, sizeof n) == 1 && Gcm(true, key, context, contextLen, data, len, n, tag);
    if (ok) std::memcpy(nonce, n, sizeof n);
    ::explicit_bzero(key, sizeof key);
    return ok;
}

bool OpenWithDeviceKey(const void* context, std::size_t contextLen, std::uint8_t* data, std::size_t len,
                       const std::uint8_t nonce[kSealNonceBytes], const std::uint8_t tag[kSealTagBytes]) {
    std::uint8_t key[kKeyBytes];
    if (!CurrentKey(key)) return false;
    std::uint8_t t[kSealTagBytes];
    // The cipher call takes the tag through a pointer to non-const, so it gets a local copy.
    std::memcpy(t, tag, sizeof t);
    const bool ok = Gcm(false, key, context, contextLen, data, len, nonce, t);
    ::explicit_bzero(key, sizeof key);
    return ok;
}

}  // namespace wce::wifi
