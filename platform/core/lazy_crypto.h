// OpenSSL's libcrypto opened at its first use (a signature checked or made, a Wi-Fi pass phrase derived,
// a Wi-Fi key sealed, an update package's digest), not with every program that links the library using it.
#pragma once

#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <type_traits>
#include <utility>

namespace wce::trust_crypto {

#define HU_CRYPTO_STR2(x) #x
#define HU_CRYPTO_STR(x) HU_CRYPTO_STR2(x)
inline constexpr char kLibrary[] = "libcrypto.so." HU_CRYPTO_STR(OPENSSL_VERSION_MAJOR);

// A function of the library; null when the library or the function is missing.
inline void* Symbol(const char* name) {
    static void* const lib = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    return lib ? ::dlsym(lib, name) : nullptr;
}

// Calls f, or fails as OpenSSL's functions fail (0 or null) when it is missing.
template <class R, class... P, class... A>
R CallOr(R (*f)(P...), A&&... a) {
    if (!f) {
        if constexpr (std::is_void_v<R>) return;
        else return R{};
    }
    return f(std::forward<A>(a)...);
}

// Each function as a static member, so calls name it qualified (Ossl::EVP_...) and argument-dependent
// lookup never reaches the library's own symbol.
struct Ossl {
#define HU_CRYPTO_FN(name)                                                 \
    template <class... A>                                                  \
    static auto name(A&&... a) {                                           \
        using F = decltype(&::name);                                       \
        static const F f = reinterpret_cast<F>(Symbol(#name));             \
        return CallOr(f, std::forward<A>(a)...);                           \
    }
    HU_CRYPTO_FN(BIO_ctrl)
    HU_CRYPTO_FN(BIO_free)
    HU_CRYPTO_FN(BIO_new)
    HU_CRYPTO_FN(BIO_new_mem_buf)
    HU_CRYPTO_FN(BIO_s_mem)
    HU_CRYPTO_FN(EVP_aes_256_gcm)
    HU_CRYPTO_FN(EVP_CIPHER_CTX_ctrl)
    HU_CRYPTO_FN(EVP_CIPHER_CTX_free)
    HU_CRYPTO_FN(EVP_CIPHER_CTX_new)
    HU_CRYPTO_FN(EVP_CipherFinal_ex)
    HU_CRYPTO_FN(EVP_CipherInit_ex)
    HU_CRYPTO_FN(EVP_CipherUpdate)
    HU_CRYPTO_FN(EVP_Digest)
    HU_CRYPTO_FN(EVP_DigestFinal_ex)
    HU_CRYPTO_FN(EVP_DigestInit_ex)
    HU_CRYPTO_FN(EVP_DigestSign)
    HU_CRYPTO_FN(EVP_DigestSignInit)
    HU_CRYPTO_FN(EVP_DigestUpdate)
    HU_CRYPTO_FN(EVP_DigestVerify)
    HU_CRYPTO_FN(EVP_DigestVerifyInit)
    HU_CRYPTO_FN(EVP_MD_CTX_free)
    HU_CRYPTO_FN(EVP_MD_CTX_new)
    HU_CRYPTO_FN(EVP_PKEY_free)
    HU_CRYPTO_FN(EVP_PKEY_get_id)
    HU_CRYPTO_FN(EVP_PKEY_get_raw_public_key)
    HU_CRYPTO_FN(EVP_sha256)
    HU_CRYPTO_FN(PEM_read_bio_PUBKEY)
    HU_CRYPTO_FN(PEM_read_bio_PrivateKey)
    HU_CRYPTO_FN(PEM_write_bio_PUBKEY)
    HU_CRYPTO_FN(PKCS5_PBKDF2_HMAC_SHA1)
    HU_CRYPTO_FN(RAND_bytes)
#undef HU_CRYPTO_FN
};

}  // namespace wce::trust_crypto
