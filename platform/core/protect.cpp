#include "platform/core/protect.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/posix_util.h"
#include "platform/core/settings_store.h"

namespace plat {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool ReadKey(const std::string& path, Key& key) {
  detail::Fd fd = detail::OpenRegularFd(path, O_RDONLY);
  if (!fd.valid()) return false;
  // A key of another size is not ours: nothing is opened or sealed with it.
  unsigned char extra = 0;
  return detail::ReadAll(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
         detail::ReadAll(fd.get(), &extra, 1) == 0;
}

// The user's key, made on first use. It is written whole into a file of
// our own (readable by this user only) and linked into place, so a second
// program starting at the same moment reads either no key or the whole one.
bool UserKey(bool create, Key& key) {
  if (!SodiumReady()) return false;
  const std::string folder = ConfigFolder();
  if (folder.empty()) return detail::Failed(ENOENT);
  const std::string path = NativePath(folder + "/ks2.key");
  if (ReadKey(path, key)) return true;
  if (!create || errno != ENOENT || !CreateFolders(folder)) return false;
  randombytes_buf(key.data(), key.size());
  const std::string temp = path + ".new" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  bool ok;
  {
    detail::Fd fd = detail::OpenFd(temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
    ok = fd.valid() && ::fchmod(fd.get(), 0600) == 0 &&
         detail::WriteAll(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
         ::fsync(fd.get()) == 0;
  }
  ok = ok && ::link(temp.c_str(), path.c_str()) == 0;
  ::unlink(temp.c_str());
  // Another program made the key first: use that one.
  return ReadKey(path, key) || (ok && detail::Failed(EIO));
}

}  // namespace

std::optional<std::string> ProtectForUser(std::string_view plain) {
  Key key;
  if (!UserKey(true, key)) return std::nullopt;
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), sealed.data(),
                        key.data());
  sodium_memzero(key.data(), key.size());
  std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return text;
}

std::optional<std::string> UnprotectForUser(std::string_view sealedText) {
  // Nothing sealed is nothing: the library is never handed an empty buffer,
  // whose pointer may be null.
  if (sealedText.empty()) return std::string();
  std::vector<unsigned char> sealed(sealedText.size());
  size_t length = 0;
  if (!SodiumReady() ||
      sodium_base642bin(sealed.data(), sealed.size(), sealedText.data(), sealedText.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  Key key;
  if (!UserKey(false, key)) return std::nullopt;
  std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                                sealed.data() + crypto_secretbox_NONCEBYTES,
                                                length - crypto_secretbox_NONCEBYTES, sealed.data(), key.data());
  sodium_memzero(key.data(), key.size());
  if (opened != 0) return std::nullopt;
  return plain;
}

}  // namespace plat
