// The digest calls of the program (OpenSSL's EVP names, from its header) answered by the
// system's CNG (bcrypt) MD5 and SHA256: the Windows build needs no OpenSSL.
#include <windows.h>
#include <bcrypt.h>
#include <openssl/evp.h>

#include <new>

namespace {

// One digest algorithm: its CNG provider name, the open provider (null when opening failed, which
// makes EVP_DigestInit_ex refuse it) and the digest length in bytes read from the provider.
struct TAlgorithm {
  const wchar_t* fName;
  BCRYPT_ALG_HANDLE fHandle = nullptr;
  DWORD fSize = 0;
};

// Builds the algorithm on the heap, and the object is not freed; the EVP_md5 and EVP_sha256
// statics call this once each and hand the pointer out as an EVP_MD. A failed property read leaves
// fSize at 0.
TAlgorithm* algorithm(const wchar_t* pName) {
  auto* alg = new TAlgorithm{pName};
  if (BCryptOpenAlgorithmProvider(&alg->fHandle, pName, nullptr, 0) != 0) alg->fHandle = nullptr;
  DWORD got = 0;
  if (alg->fHandle)
    BCryptGetProperty(alg->fHandle, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&alg->fSize),
                      sizeof alg->fSize, &got, 0);
  return alg;
}

}  // namespace

// The context: the running hash and its algorithm.
struct evp_md_ctx_st {
  BCRYPT_HASH_HANDLE fHash = nullptr;
  const TAlgorithm* fAlgorithm = nullptr;
};

extern "C" {

// A fresh context has no hash, so update and final return 0 until EVP_DigestInit_ex succeeds. The
// result is null when allocation fails.
EVP_MD_CTX* EVP_MD_CTX_new(void) { return new (std::nothrow) evp_md_ctx_st; }

void EVP_MD_CTX_free(EVP_MD_CTX* a) {
  if (a == nullptr) return;
  if (a->fHash) BCryptDestroyHash(a->fHash);
  delete a;
}

const EVP_MD* EVP_md5(void) {
  static TAlgorithm* md5 = algorithm(BCRYPT_MD5_ALGORITHM);
  return reinterpret_cast<const EVP_MD*>(md5);
}

const EVP_MD* EVP_sha256(void) {
  static TAlgorithm* sha256 = algorithm(BCRYPT_SHA256_ALGORITHM);
  return reinterpret_cast<const EVP_MD*>(sha256);
}

// Re-initialising a context drops any running hash first, so one context can serve digest after
// digest; the engine argument is ignored.
int EVP_DigestInit_ex(EVP_MD_CTX* a, const EVP_MD* b, ENGINE* /*c*/) {
  const auto* alg = reinterpret_cast<const TAlgorithm*>(b);
  if (a == nullptr || alg == nullptr || alg->fHandle == nullptr) return 0;
  if (a->fHash) BCryptDestroyHash(a->fHash);
  a->fHash = nullptr;
  a->fAlgorithm = alg;
  return BCryptCreateHash(alg->fHandle, &a->fHash, nullptr, 0, nullptr, 0, 0) == 0 ? 1 : 0;
}

int EVP_DigestUpdate(EVP_MD_CTX* a, const void* b, size_t c) {
  if (a == nullptr || a->fHash == nullptr) return 0;
  const auto* data = static_cast<const UCHAR*>(b);
  while (c > 0) {
    // BCryptHashData takes a ULONG length, so large inputs go in pieces of at most 0x40000000
    // bytes: a 2.5 GiB buffer is hashed as 1 GiB, 1 GiB and 0.5 GiB.
    ULONG chunk = c > 0x40000000 ? 0x40000000 : static_cast<ULONG>(c);
    if (BCryptHashData(a->fHash, const_cast<PUCHAR>(data), chunk, 0) != 0) return 0;
    data += chunk;
    c -= chunk;
  }
  return 1;
}

int EVP_DigestFinal_ex(EVP_MD_CTX* a, unsigned char* b, unsigned int* c) {
  if (a == nullptr || a->fHash == nullptr) return 0;
  // The caller's buffer must hold fSize bytes (16 for MD5, 32 for SHA256); that length is also
  // stored in c when c is given.
  if (BCryptFinishHash(a->fHash, b, a->fAlgorithm->fSize, 0) != 0) return 0;
  if (c) *c = a->fAlgorithm->fSize;
  return 1;
}

}  // extern "C"
