#include "platform/dpapi.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/fsutil.h"
#include "platform/data_folder.h"

namespace platform {
namespace {

constexpr std::string_view kMarker = "BDP1";
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

std::mutex key_mutex;

core::Result<std::string> read_key(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO in the key's place is refused below instead of waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return core::fail(core::Error::from_errno(errno, "session key"));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return core::fail_other("session key file is damaged");
  }
  std::string key(kKeyBytes + 1, '\0');
  std::size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != kKeyBytes) return core::fail_other("session key file is damaged");
  key.resize(kKeyBytes);
  return key;
}

// Writes a fresh key to a private temporary file and links it in place; a key that another thread or
// process created first wins.
core::Result<std::string> create_key(const std::filesystem::path& path) {
  std::string key(kKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) {
    return core::fail_other("random number generator failed");
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return core::fail(core::Error::from_error_code(ec));
  auto written = fsutil::write_file_if_absent(path, key, 0600);
  if (!written) return core::fail(core::Error::other("session key: " + written.error().text));
  if (!*written) return read_key(path);
  return key;
}

core::Result<std::string> user_key(bool create) {
  auto path = dpapi_key_path();
  if (!path) return core::fail(path.error());
  std::lock_guard lock(key_mutex);
  auto key = read_key(*path);
  if (key || !key.error().is_not_found() || !create) return key;
  return create_key(*path);
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

core::Result<std::filesystem::path> dpapi_key_path() {
  auto dir = data_folder();
  if (!dir) return core::fail(dir.error());
  std::filesystem::path p = *dir;
  p += ".key";
  return p;
}

core::Result<std::string> dpapi_protect(std::string_view plain) {
  if (plain.size() > static_cast<std::size_t>(INT32_MAX) - 64) return core::fail_other("data too large to protect");
  auto key = user_key(true);
  if (!key) return core::fail(key.error());
  const std::size_t head = kMarker.size() + kNonceBytes;
  std::string out(head + plain.size() + kTagBytes, '\0');
  std::memcpy(out.data(), kMarker.data(), kMarker.size());
  auto* nonce = reinterpret_cast<unsigned char*>(out.data() + kMarker.size());
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return core::fail_other("random number generator failed");
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  auto* dst = reinterpret_cast<unsigned char*>(out.data() + head);
  int len = 0;
  int total = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                               nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kMarker.data()),
                              static_cast<int>(kMarker.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1;
  if (ok) {
    total = len;
    ok = EVP_EncryptFinal_ex(ctx.get(), dst + total, &len) == 1;
    total += len;
  }
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), dst + total) == 1;
  OPENSSL_cleanse(key->data(), key->size());
  if (!ok) return core::fail_other("data could not be protected");
  out.resize(head + static_cast<std::size_t>(total) + kTagBytes);
  return out;
}

core::Result<std::string> dpapi_unprotect(std::string_view sealed) {
  if (sealed.size() < kMarker.size() + kNonceBytes + kTagBytes || !sealed.starts_with(kMarker)) {
    return core::fail_other("protected data is damaged or not in the expected format");
  }
  if (sealed.size() > static_cast<std::size_t>(INT32_MAX)) return core::fail_other("protected data too large");
  auto key = user_key(false);
  if (!key) {
    if (key.error().is_not_found()) return core::fail_other("protected data was made for another user");
    return core::fail(key.error());
  }
  auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + kMarker.size());
  std::size_t body_at = kMarker.size() + kNonceBytes;
  std::size_t body_len = sealed.size() - body_at - kTagBytes;
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  std::string out(body_len, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                               nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kMarker.data()),
                              static_cast<int>(kMarker.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                              reinterpret_cast<const unsigned char*>(sealed.data() + body_at),
                              static_cast<int>(body_len)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1;
  int final_len = 0;
  if (ok) ok = EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &final_len) == 1;
  OPENSSL_cleanse(key->data(), key->size());
  if (!ok) return core::fail_other("protected data could not be decrypted (another user's key, or damaged)");
  out.resize(static_cast<std::size_t>(len) + static_cast<std::size_t>(final_len));
  return out;
}

}  // namespace platform
