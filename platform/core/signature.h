// Signed statements about files of the device: the SHA-256 of a file, its detached Ed25519 signature
// <file>.sig, the device's trusted keys and the check of a signature over the statement that names
// the file's device path and digest. The trust check of programs from removable media and the
// identity of running programs both stand on these.
//
// A signature signs
//
//     "card program 1\n" <device path> "\n" <SHA-256 of the whole file, 32 raw bytes>   (programs)
//     "card data 1\n"    <device path> "\n" <SHA-256 of the whole file, 32 raw bytes>   (data files)
//
// where <device path> is the path in its one signed form: "\" and the path's names joined by "\",
// ASCII letters in lower case ("\sdmmc\infocask\trip\trip.exe"), UTF-8.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/types.h"

// Reasons in GetLastError when a file's signature does not hold.
#define TRUST_E_NOSIGNATURE 0x800B0100u           // no <file>.sig, or not 64 bytes
#define TRUST_E_SUBJECT_NOT_TRUSTED 0x800B0004u   // no trusted key verifies the file as it is, at its path

namespace wce::sig {

constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kDigestBytes = 32;
// Programs are read whole into memory to run from a sealed copy: larger ones are refused.
constexpr off_t kMaxProgramBytes = 256 << 20;
constexpr off_t kNoLimit = -1;

using Digest = std::array<std::uint8_t, kDigestBytes>;
using Signature = std::array<std::uint8_t, kSignatureBytes>;

enum class Statement { Program, Data };

// Reads the open file from its current position to its end, at most `limit` bytes (kNoLimit: any
// size): its SHA-256 in *digest, and every byte read also written to `copy` when it is a descriptor.
// ERROR_SUCCESS, ERROR_NOT_ENOUGH_MEMORY (over the limit, or the copy could not be written) or
// ERROR_READ_FAULT.
DWORD DigestFile(int fd, int copy, Digest* digest, off_t limit);

// The signature beside the file at the device path (<path>.sig, exactly 64 bytes): ERROR_SUCCESS,
// or TRUST_E_NOSIGNATURE when there is none or it is not 64 bytes.
DWORD ReadSignature(std::u16string_view devicePath, Signature* out);

// Whether one of the device's trusted keys made `signature` over the statement of `kind` for the
// path form and digest. *noKeys (when given) tells that the device trusts no key at all.
bool SignedByTrustedKey(Statement kind, const std::string& pathForm, const Digest& digest, const Signature& signature,
                        bool* noKeys = nullptr);

// The statement a signature signs (for the signing tools).
std::string StatementText(Statement kind, const std::string& pathForm, const Digest& digest);

}  // namespace wce::sig

namespace wce {

// The form of a device path the signatures bind ("\sdmmc\tools\factory.exe"); empty for a path that
// is not well formed or names a folder.
std::string SignedPathForm(std::u16string_view devicePath);

// Host folder of the trusted keys (<root>/.system/trust): the layer's private state, which no
// program reaches through the file API; only host tools add keys.
std::string TrustedKeysDir();

}  // namespace wce
