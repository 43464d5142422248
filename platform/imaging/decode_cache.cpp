// The device's cache of decoded skin pictures: entries keyed by the source's host path, checked by
// its size, modification time and identity, written whole and mapped read-only.
#include "platform/imaging/decode_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/devroot.h"

namespace wce::imaging {
namespace {

// Keeps the decoded pixels of a picture in a file named by a hash of its host path, so that a
// later load can map them instead of decoding again. StoreCachedImage fills a header, sums header,
// path and pixels, and renames a finished temporary file into place. LoadCachedImage checks the
// header first, then the file length, then the path and the sum through the mapping, and treats
// any mismatch as a miss. Writer and reader share PixelOffset and EntrySum, so both agree on the
// layout and the sum.
constexpr char kMagic[8] = {'H', 'U', 'I', 'M', 'G', 'C', 1, 0};
// Pictures larger than this are not kept (skins are screen-sized at most).
constexpr std::uint64_t kMaxCachedPixels = 2048u * 2048u;

// An entry: this header, the source's host path (pathBytes), zeros to a multiple of 16, then
// width * height premultiplied 0xAARRGGBB pixels, top row first. Native byte order: the cache
// never leaves the machine that wrote it.
struct EntryHeader {
    char magic[8];
    std::uint32_t headerBytes;  // sizeof(EntryHeader)
    std::uint32_t pathBytes;
    std::uint64_t srcSize;
    std::int64_t srcMtimeSec;
    std::int64_t srcMtimeNsec;
    std::uint64_t srcIno;
    std::uint64_t srcDev;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t format;  // PixelFormatID as GetImageInfo reports it
    std::uint32_t flags;   // image flags
    GUID raw;              // the file's format (PNG, JPEG or BMP)
    double dpiX;
    double dpiY;
    std::uint64_t checksum;  // over this header (checksum 0), the path and the pixels
};
// The struct goes to and from the file as raw bytes, so its size is part of the format: 8 + 2*4 +
// 5*8 + 4*4 + 16 + 3*8 = 112, which leaves no padding bytes to disturb the checksum.
static_assert(sizeof(EntryHeader) == 112, "cache entry header layout");

// Rounds the end of the path up to a multiple of 16. A 21-byte path ends at 133, and (133 + 15) &
// ~15 puts the pixels at 144.
std::size_t PixelOffset(std::size_t pathBytes) { return (sizeof(EntryHeader) + pathBytes + 15) & ~std::size_t{15}; }

// Folds n bytes into h, eight at a time and then the tail byte by byte; passing the result on
// chains several blocks. The same bytes split at other places can give another sum, so the order
// and the split of EntrySum's three calls are part of the format.
std::uint64_t Sum(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        // Copied rather than cast, since a path's characters need not be aligned for a 64-bit
        // read.
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        // Multiplication carries a change only towards higher bits; the shift brings it back down
        // to the low ones.
        h ^= h >> 31;
    }
    for (; n > 0; ++p, --n) h = (h ^ *p) * 0x100000001B3ull;
    return h;
}

std::uint64_t EntrySum(EntryHeader h, const char* path, const std::uint32_t* px, std::size_t count) {
    // h is a copy, so the caller's checksum is still there to compare with.
    h.checksum = 0;
    std::uint64_t s = Sum(0xCBF29CE484222325ull, &h, sizeof h);
    s = Sum(s, path, h.pathBytes);
    return Sum(s, px, count * 4);
}

bool KnownRaw(const GUID& g) {
    return g == ImageFormatPNG || g == ImageFormatJPEG || g == ImageFormatBMP;
}

bool SameSource(const EntryHeader& h, const struct stat& st) {
    // Inode and device tell apart a file put in place of another with the same size and time.
    return h.srcSize == static_cast<std::uint64_t>(st.st_size) && h.srcMtimeSec == st.st_mtim.tv_sec &&
           h.srcMtimeNsec == st.st_mtim.tv_nsec && h.srcIno == static_cast<std::uint64_t>(st.st_ino) &&
           h.srcDev == static_cast<std::uint64_t>(st.st_dev);
}

bool SameStat(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

std::string CacheDir() {
    const std::string& sys = wce::SystemDir();
    // An empty name switches the cache off: CacheFileFor passes it on, and both load and store
    // stop there.
    return sys.empty() ? std::string() : sys + "/imgcache";
}

struct Mapping {
    void* base;
    std::size_t size;
    Mapping(void* b, std::size_t n) : base(b), size(n) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    // Copying is deleted and a shared_ptr owns the object, so the range is unmapped once, when the
    // last holder lets go.
    ~Mapping() { ::munmap(base, size); }
};

}  // namespace

bool CacheableDevicePath(const WCHAR* devicePath) {
    if (!devicePath) return false;
    const WCHAR* p = devicePath;
    while (*p == u'\\' || *p == u'/') ++p;
    static constexpr char kVolume[] = "residentflash";
    for (const char* v = kVolume; *v; ++v, ++p) {
        const WCHAR c = *p >= u'A' && *p <= u'Z' ? static_cast<WCHAR>(*p - u'A' + u'a') : *p;
        // A path shorter than the name fails here at its terminator, before p can move past it.
        if (c != static_cast<WCHAR>(*v)) return false;
    }
    return *p == u'\\' || *p == u'/';
}

std::string CacheFileFor(const std::string& hostPath) {
    const std::string dir = CacheDir();
    if (dir.empty()) return {};
    std::uint64_t h = 0xCBF29CE484222325ull;
    // Two paths may share a hash and so a file. The path stored in the entry tells them apart, and
    // the later store replaces the earlier one.
    for (unsigned char c : hostPath) h = (h ^ c) * 0x100000001B3ull;
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.px", static_cast<unsigned long long>(h));
    return dir + name;
}

Image* LoadCachedImage(const std::string& hostPath, const struct stat& source) {
    const std::string file = CacheFileFor(hostPath);
    if (file.empty()) return nullptr;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat st {};
    EntryHeader h{};
    const bool headerRead = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                            st.st_size >= static_cast<off_t>(sizeof h) &&
                            ::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
    // The sides are tested for being positive before they are cast to unsigned, and the pixel cap
    // keeps count * 4 within 16 MiB.
    const bool sound = headerRead && std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 &&
                       h.headerBytes == sizeof h && h.pathBytes == hostPath.size() && SameSource(h, source) &&
                       h.width > 0 && h.height > 0 &&
                       static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) <= kMaxCachedPixels &&
                       h.format != 0 && KnownRaw(h.raw) && std::isfinite(h.dpiX) && std::isfinite(h.dpiY) &&
                       h.dpiX > 0 && h.dpiY > 0 && h.dpiX < 1e6 && h.dpiY < 1e6;
    const std::size_t count = sound ? static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height) : 0;
    const std::size_t total = sound ? PixelOffset(h.pathBytes) + count * 4 : 0;
    // The file must be exactly as long as its header implies: 2 x 2 pixels after a 21-byte path
    // need 144 + 16 = 160 bytes.
    if (!sound || static_cast<std::uint64_t>(st.st_size) != total) {
        ::close(fd);
        return nullptr;
    }
    void* base = ::mmap(nullptr, total, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED) return nullptr;
    // From here each return without an image also drops the mapping; on success Pixels is given
    // the shared pointer along with px, which points into it.
    std::shared_ptr<const Mapping> map(new Mapping{base, total});
    const char* path = static_cast<const char*>(base) + sizeof h;
    const auto* px = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(base) + PixelOffset(h.pathBytes));
    if (std::memcmp(path, hostPath.data(), h.pathBytes) != 0 || EntrySum(h, path, px, count) != h.checksum)
        return nullptr;
    auto* img = new Image(h.width, h.height, h.format, h.raw, Pixels(map, px, count));
    img->dpiX = h.dpiX;
    img->dpiY = h.dpiY;
    img->flags = h.flags;
    return img;
}

void StoreCachedImage(const std::string& hostPath, const struct stat& source, const Image& image) {
    const std::string file = CacheFileFor(hostPath);
    const std::size_t count = image.px.size();
    if (file.empty() || image.width <= 0 || image.height <= 0 ||
        count != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) ||
        count > kMaxCachedPixels || hostPath.size() > 65536)
        return;
    // The file changed while it was read: its entry would describe other pixels.
    struct stat now {};
    if (::stat(hostPath.c_str(), &now) != 0 || !SameStat(now, source)) return;
    if (::mkdir(CacheDir().c_str(), 0755) != 0 && errno != EEXIST) return;

    EntryHeader h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.headerBytes = sizeof h;
    h.pathBytes = static_cast<std::uint32_t>(hostPath.size());
    h.srcSize = static_cast<std::uint64_t>(source.st_size);
    h.srcMtimeSec = source.st_mtim.tv_sec;
    h.srcMtimeNsec = source.st_mtim.tv_nsec;
    h.srcIno = static_cast<std::uint64_t>(source.st_ino);
    h.srcDev = static_cast<std::uint64_t>(source.st_dev);
    h.width = image.width;
    h.height = image.height;
    h.format = image.format;
    h.flags = image.flags;
    h.raw = image.raw;
    h.dpiX = image.dpiX;
    h.dpiY = image.dpiY;
    const std::uint32_t* px = image.px.data();
    // Summed last, when the other fields are set; a field changed after this would make the entry
    // fail on load.
    h.checksum = EntrySum(h, hostPath.data(), px, count);

    static std::atomic<unsigned> serial{0};
    char suffix[64];
    // The process id and the counter keep writers in other processes and threads off the same
    // temporary file.
    std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(::getpid()), serial++);
    const std::string tmp = file + suffix;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    auto put = [fd](const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        // write may take just part of the data, so the loop goes on from where it stopped. An
        // interrupted call is repeated; any other error, or zero bytes written, gives up.
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    static const std::uint8_t kZeros[16] = {};
    // Stops at the first failed write. The padding is at most 15 bytes, so kZeros is long enough;
    // a 21-byte path takes 144 - 112 - 21 = 11.
    const bool written = put(&h, sizeof h) && put(hostPath.data(), hostPath.size()) &&
                         put(kZeros, PixelOffset(h.pathBytes) - sizeof h - h.pathBytes) && put(px, count * 4);
    // No flush: an entry torn by a power cut fails its checksum and is made again.
    if (::close(fd) != 0 || !written || ::rename(tmp.c_str(), file.c_str()) != 0) ::unlink(tmp.c_str());
}

}  // namespace wce::imaging
