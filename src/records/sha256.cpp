/*
 * Feeds each part in turn into one OpenSSL SHA-256 context and returns the 32-byte digest, turning
 * any failed step into std::bad_alloc.
 */
#include "records/sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace qm::records {

QByteArray sha256(std::initializer_list<QByteArrayView> parts) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Sized for the 32 bytes SHA-256 yields, so the final step writes straight into it.
  QByteArray digest(32, '\0');
  unsigned int length = 0;
  // ok chains every step: once one fails, the later OpenSSL calls are skipped rather than run on a
  // context that was never set up.
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  for (const QByteArrayView part : parts) {
    ok = ok && EVP_DigestUpdate(context.get(), part.data(), static_cast<std::size_t>(part.size())) == 1;
  }
  ok = ok && EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) == 1;
  if (!ok || length != 32) {
    // Only memory running out makes OpenSSL's SHA-256 fail.
    throw std::bad_alloc();
  }
  return digest;
}

}  // namespace qm::records
