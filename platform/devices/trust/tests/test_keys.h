// Ed25519 key pairs made on the spot (PEM text), for the tests that sign programs for the trust
// check: the trust check's own and those of the programs that start card programs.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>

namespace trusttest {

struct KeyPair {
    std::string priv, pub;
};

inline std::string Pem(EVP_PKEY* k, bool priv) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (priv) PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
    else PEM_write_bio_PUBKEY(bio, k);
    char* p = nullptr;
    long n = BIO_get_mem_data(bio, &p);
    std::string s(p, static_cast<std::size_t>(n));
    BIO_free(bio);
    return s;
}

// type: "ED25519" (the device's), or "RSA" for a key the device must refuse.
inline KeyPair MakeKey(const char* type = "ED25519") {
    EVP_PKEY* k = std::string(type) == "RSA" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048))
                                             : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    KeyPair kp{Pem(k, true), Pem(k, false)};
    EVP_PKEY_free(k);
    return kp;
}

}  // namespace trusttest
