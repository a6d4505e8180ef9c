// OpenSSL's libcrypto entry points (digests, AES, random bytes), opened on the first call: the
// largest library the program would otherwise relocate before main. See platform/lazy_library.h.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <string.h>

#include "platform/lazy_library.h"

namespace {
// Every wrapper below goes through this one object, so libcrypto is opened once for the whole
// module. The first call of a wrapper asks it for that function's address and keeps the answer in
// the wrapper's own static; later calls jump straight to the library. A null answer is kept as
// well, so a missing function is not searched for again. constinit makes the object ready at
// compile time, before any static constructor runs, and nothing is opened until a wrapper is
// called.
constinit platform::LazyLibrary g_crypto_library("libcrypto.so.3", "The cryptography library (OpenSSL)");
}  // namespace

// clang-format off
// A missing library fails every operation: no random bytes, no digest, no cipher; memory to be
// cleared is cleared all the same, and no two buffers compare equal.
#define CRYPTO_ENTRY(fallback, ret, name, params, args) BOOTHDESK_LAZY_ENTRY(g_crypto_library, fallback, ret, name, params, args)
// Each first argument is what the caller gets when the function cannot be reached, chosen to fail
// the usual check: 0 where OpenSSL reports success as 1, null for objects, -1 for the Base64 block
// calls, whose normal result is a length. CRYPTO_memcmp gives 1 because 0 would mean equal. The
// fallbacks write no output: after a failed RAND_bytes the buffer holds what it held before, so
// the result must be checked before the bytes are used. An empty first argument makes a void
// function simply return.
CRYPTO_ENTRY(0, int, RAND_bytes, (unsigned char* buf, int num), (buf, num))
CRYPTO_ENTRY(explicit_bzero(ptr, len), void, OPENSSL_cleanse, (void* ptr, size_t len), (ptr, len))
CRYPTO_ENTRY(1, int, CRYPTO_memcmp, (const void* in_a, const void* in_b, size_t len), (in_a, in_b, len))
CRYPTO_ENTRY(nullptr, unsigned char*, SHA256, (const unsigned char* d, size_t n, unsigned char* md), (d, n, md))
CRYPTO_ENTRY(nullptr, const EVP_MD*, EVP_sha256, (void), ())
CRYPTO_ENTRY(nullptr, const EVP_MD*, EVP_sha512, (void), ())
CRYPTO_ENTRY(0, int, EVP_Digest, (const void* data, size_t count, unsigned char* md, unsigned int* size,
             const EVP_MD* type, ENGINE* impl), (data, count, md, size, type, impl))
CRYPTO_ENTRY(nullptr, EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
CRYPTO_ENTRY(, void, EVP_MD_CTX_free, (EVP_MD_CTX* ctx), (ctx))
CRYPTO_ENTRY(0, int, EVP_DigestInit_ex, (EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl), (ctx, type, impl))
CRYPTO_ENTRY(0, int, EVP_DigestUpdate, (EVP_MD_CTX* ctx, const void* d, size_t cnt), (ctx, d, cnt))
CRYPTO_ENTRY(0, int, EVP_DigestFinal_ex, (EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s), (ctx, md, s))
CRYPTO_ENTRY(0, int, PKCS5_PBKDF2_HMAC, (const char* pass, int passlen, const unsigned char* salt, int saltlen,
             int iter, const EVP_MD* digest, int keylen, unsigned char* out),
             (pass, passlen, salt, saltlen, iter, digest, keylen, out))
CRYPTO_ENTRY(-1, int, EVP_EncodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n))
CRYPTO_ENTRY(-1, int, EVP_DecodeBlock, (unsigned char* t, const unsigned char* f, int n), (t, f, n))
CRYPTO_ENTRY(nullptr, const EVP_CIPHER*, EVP_aes_256_gcm, (void), ())
CRYPTO_ENTRY(nullptr, EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
CRYPTO_ENTRY(, void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX* c), (c))
CRYPTO_ENTRY(0, int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr), (ctx, type, arg, ptr))
CRYPTO_ENTRY(0, int, EVP_EncryptInit_ex, (EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl,
             const unsigned char* key, const unsigned char* iv), (ctx, cipher, impl, key, iv))
CRYPTO_ENTRY(0, int, EVP_EncryptUpdate, (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
             int inl), (ctx, out, outl, in, inl))
CRYPTO_ENTRY(0, int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl), (ctx, out, outl))
CRYPTO_ENTRY(0, int, EVP_DecryptInit_ex, (EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, ENGINE* impl,
             const unsigned char* key, const unsigned char* iv), (ctx, cipher, impl, key, iv))
CRYPTO_ENTRY(0, int, EVP_DecryptUpdate, (EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
             int inl), (ctx, out, outl, in, inl))
CRYPTO_ENTRY(0, int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX* ctx, unsigned char* outm, int* outl), (ctx, outm, outl))
#undef CRYPTO_ENTRY
// clang-format on
