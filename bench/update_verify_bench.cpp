// Verifying a downloaded installer: minisign over the whole download, held in memory, with the
// prehashed algorithm ("ED": BLAKE2b-512 of the data, then Ed25519). The key pair and signature
// are made here, once, with libsodium, in the format the updater reads.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "base/minisign.h"

namespace {

struct Signed {
  qv::MinisignPublicKey key;
  qv::MinisignSignature signature;
  std::vector<unsigned char> data;
};

Signed make_signed(std::size_t size) {
  if (sodium_init() < 0) std::abort();
  Signed out;
  out.data.resize(size);
  randombytes_buf(out.data.data(), out.data.size());

  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(out.key.key.data(), secret);
  randombytes_buf(out.key.key_id.data(), out.key.key_id.size());

  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, out.data.data(), out.data.size(), nullptr, 0);
  out.signature.prehashed = true;
  out.signature.key_id = out.key.key_id;
  crypto_sign_detached(out.signature.signature.data(), nullptr, digest, sizeof digest, secret);
  out.signature.trusted_comment = "timestamp:1700000000\tfile:installer.deb\tversion:0.2.0";

  std::vector<unsigned char> global(out.signature.signature.begin(), out.signature.signature.end());
  global.insert(global.end(), out.signature.trusted_comment.begin(),
                out.signature.trusted_comment.end());
  crypto_sign_detached(out.signature.global_signature.data(), nullptr, global.data(), global.size(),
                       secret);
  sodium_memzero(secret, sizeof secret);
  return out;
}

void BM_VerifyInstaller(benchmark::State& state) {
  const Signed installer = make_signed(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto verified = qv::minisign_verify(installer.key, installer.signature, installer.data);
    if (!verified) state.SkipWithError(verified.error().c_str());
    benchmark::DoNotOptimize(verified);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_VerifyInstaller)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
