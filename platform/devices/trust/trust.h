// Trusted programs from removable media: the check of a program file that may be started without the
// user's say (factory tools at card insertion, the card's updater, the trip program, the gas-station
// service, the TPEG decoder), and the start of such a program from the very bytes that were checked.
//
// The rule: the file <path> must carry a detached Ed25519 signature in <path>.sig (64 raw bytes) made
// with one of the device's trusted keys over the signed statement of platform/core/signature.h, which
// names the program's device path and the SHA-256 of its bytes. A signature so binds a program to
// the place it may start from: the same file copied to another path (another card tool's name, the
// updater's) is refused. `scripts/sign_programs.sh` writes the same statement with the openssl
// command.
//
// The trusted keys are PEM public keys in <root>/.system/trust/, the layer's private state: no program
// can reach it through the file API, and the registry plays no part. Only host tools add keys
// (`devicectl trust`, `devicectl init` with the build's development key).
//
// The check does not answer yes or no about a path: it reads the file once into a sealed private
// copy and hands that copy back (CheckedCardProgram), and only that copy can be started or loaded.
// So a file changed or swapped after the check never runs, and no program can check one file and
// then start another by the same name. A program started so is known to every receiver by the path
// it was signed for (platform/core/identity.h): wce::ProcessRunsProgram and the sender checks of
// platform/windowing/system.h accept it as the program at that path, and refuse any other program
// started from that path.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/signature.h"
#include "platform/core/types.h"

namespace wce {

// A program file the trust check accepted, held as the sealed private copy of the bytes it checked.
// Made only by CheckCardProgram; moved, never copied; the copy is freed with the object.
class CheckedCardProgram {
public:
    CheckedCardProgram() = default;
    ~CheckedCardProgram();
    CheckedCardProgram(CheckedCardProgram&& other) noexcept;
    CheckedCardProgram& operator=(CheckedCardProgram&& other) noexcept;
    CheckedCardProgram(const CheckedCardProgram&) = delete;
    CheckedCardProgram& operator=(const CheckedCardProgram&) = delete;

    // Whether the check passed (false for a refused file or a moved-from object).
    explicit operator bool() const { return image_ >= 0; }
    // The device path the program was checked at, as the file is spelt there.
    const std::u16string& DevicePath() const { return path_; }

private:
    friend CheckedCardProgram CheckCardProgram(LPCWSTR devicePath);
    friend BOOL StartCheckedCardProgram(const CheckedCardProgram&, LPCWSTR, HANDLE*, DWORD*, LPCWSTR);
    friend HMODULE LoadCheckedCardLibrary(const CheckedCardProgram&);
    friend BOOL CopyCheckedCardProgram(const CheckedCardProgram&, LPCWSTR);
    int image_ = -1;  // read-only descriptor of the sealed memory file
    std::u16string path_;
};

// Checks the program at the device path (e.g. "\SDMMC\Tools\Factory.exe"): the file is read once,
// into a sealed private copy, and that copy is checked. A passed check gives the copy; a refused one
// gives an empty object, with a debug line naming the file and the reason, and the last error set
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED for a path that cannot be read
// or is no regular file, ERROR_NOT_ENOUGH_MEMORY for a file over 256 MiB, or one of the TRUST_E_
// codes of signature.h).
CheckedCardProgram CheckCardProgram(LPCWSTR devicePath);

// Starts a checked program with the command line `parameters` (NULL: none) from its sealed copy. It
// knows itself by the path it was checked at, or by `knownAs` (a file's path off the flash volumes,
// as a program relocated into the object store: "\VxUpdate.exe"); either way receivers know it as
// the program signed for the path it was checked at. TRUE, with *process (when given) a handle of
// the started program and *processId its id; otherwise FALSE with the start's error
// (ERROR_INVALID_PARAMETER for an empty object, ERROR_ACCESS_DENIED for a `knownAs` on a flash
// volume, ERROR_BAD_EXE_FORMAT for a file that is no program). The object can start the program
// again.
BOOL StartCheckedCardProgram(const CheckedCardProgram& program, LPCWSTR parameters, HANDLE* process = nullptr,
                             DWORD* processId = nullptr, LPCWSTR knownAs = nullptr);

// CheckCardProgram and StartCheckedCardProgram in one: the program runs when, and as, it was checked.
// FALSE with the check's reason or the start's error as the last error.
BOOL StartTrustedCardProgram(LPCWSTR devicePath, LPCWSTR parameters, HANDLE* process = nullptr,
                             DWORD* processId = nullptr);

// Loads a checked library (checked with CheckCardProgram at its own path, e.g. "\VxUpdate.dll") from
// its sealed copy, known by the path it was checked at (GetModuleFileNameW); freed with FreeLibrary.
// NULL with ERROR_INVALID_PARAMETER for an empty object or ERROR_BAD_EXE_FORMAT for a file that is no
// library.
HMODULE LoadCheckedCardLibrary(const CheckedCardProgram& library);

// Writes the checked bytes to the device path `to` (replaced whole), as a relocation of the program
// must: never the card's file as it is by then. TRUE, or FALSE with the file error.
BOOL CopyCheckedCardProgram(const CheckedCardProgram& program, LPCWSTR to);

// The check of a data file of any size (an update package), whose signature signs the data
// statement of signature.h, read as a stream: no size limit. The answer is about the file as it is
// now; a reader that reads the file again later uses the digest.
bool IsTrustedCardData(LPCWSTR devicePath);
// The same check, giving the SHA-256 the signature was verified over in *digest: a reader that reads
// the file again later hashes what it reads and compares, so a file changed or swapped after the
// check is refused.
bool IsTrustedCardData(LPCWSTR devicePath, std::array<std::uint8_t, 32>* digest);

// Adds an Ed25519 public key (PEM text) to the trusted keys, stored as <fingerprint>.pem (the first
// 16 hex digits of the SHA-256 of the raw key). ERROR_SUCCESS, or ERROR_INVALID_DATA for text that
// is not an Ed25519 public key; *fingerprint receives the name.
DWORD AddTrustedKey(const std::string& pem, std::string* fingerprint);

// For the host tools: signs the host file, to be started on the device as `devicePath`, with an
// Ed25519 private key (PEM text), writing <file>.sig atomically. ERROR_SUCCESS, ERROR_INVALID_DATA
// for a key that is not an Ed25519 private key, ERROR_INVALID_NAME for a device path that is not well
// formed, or the error of reading the file or writing the signature.
// With `data`, signs the data statement of IsTrustedCardData instead.
DWORD SignHostFile(const std::string& privateKeyPem, const std::string& hostFile, std::u16string_view devicePath,
                   bool data = false);

}  // namespace wce
