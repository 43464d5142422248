// Trusted programs from removable media: whether a program file may be started without the user's
// say (factory tools at card insertion, the card's updater, helpers of the vehicle-log services).
//
// The rule: the file <path> must carry a detached Ed25519 signature in <path>.sig (the 64 raw
// signature bytes over the whole file, as `openssl pkeyutl -sign -rawin` writes them) made with
// one of the device's trusted keys. The trusted keys are PEM public keys in <root>/.system/trust/,
// the layer's private state: no program can reach it through the file API, and the registry
// plays no part. Only host tools add keys (`devicectl trust`, `devicectl init` with the build's
// development key).
#pragma once

#include <string>

#include "platform/core/types.h"

// Reasons in GetLastError when a program is refused.
#define TRUST_E_NOSIGNATURE 0x800B0100u           // no <file>.sig, or not 64 bytes
#define TRUST_E_SUBJECT_NOT_TRUSTED 0x800B0004u   // no trusted key verifies the file as it is

namespace wce {

// True when the file at the device path (e.g. "\SDMMC\Tools\Factory.exe") is signed by a trusted
// key. Otherwise FALSE, with a debug line naming the file and the reason, and the last error set
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED for a path that cannot be read,
// ERROR_NOT_ENOUGH_MEMORY for a file over 256 MiB, or one of the TRUST_E_ codes above).
//
// The file is read once for the check; a caller that then starts it by path trusts that nobody
// changes it in between (the card is the device's own, and programs cannot write through .system).
bool IsTrustedCardProgram(LPCWSTR devicePath);

// Host folder of the trusted keys (<root>/.system/trust).
std::string TrustedKeysDir();

// Adds an Ed25519 public key (PEM text) to the trusted keys, stored as <fingerprint>.pem (the first
// 16 hex digits of the SHA-256 of the raw key). ERROR_SUCCESS, or ERROR_INVALID_DATA for text that
// is not an Ed25519 public key; *fingerprint receives the name.
DWORD AddTrustedKey(const std::string& pem, std::string* fingerprint);

// For the host tools: signs the host file with an Ed25519 private key (PEM text), writing <file>.sig
// atomically. ERROR_SUCCESS, ERROR_INVALID_DATA for a key that is not an Ed25519 private key, or
// the error of reading the file or writing the signature.
DWORD SignHostFile(const std::string& privateKeyPem, const std::string& hostFile);

}  // namespace wce
