/*
 * Digests through one OpenSSL context and changes hex only once the digest is complete, so a
 * failed call leaves the caller's string as it was.
 */
#include "Md5Digest.h"

#include <errno.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace HvBaseLib {

bool Md5Digest(int fd, std::string& hex) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return false;
    std::vector<unsigned char> chunk(1u << 16);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            // Interrupted by a signal before any byte came: the offset has not moved, so the same
            // read is repeated.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(n)) != 1) return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return false;
    static const char kHex[] = "0123456789abcdef";
    hex.clear();
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, zeros kept: byte 0x0A gives "0a".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xF]);
    }
    return true;
}

}  // namespace HvBaseLib
