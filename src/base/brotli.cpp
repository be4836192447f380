/*
 * Decompresses one Brotli stream in a single decoder call, into a buffer of the announced size,
 * and accepts the result only when input and output are both used up exactly. The decoder state
 * lives for that one call and is freed on every return path.
 */
#include "base/brotli.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

namespace qv {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed,
                                      std::size_t expected_size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail("brotli: out of memory");

  std::string out(expected_size, '\0');
  // An empty span may have a null data(), so the decoder then gets the address of a real byte with
  // a length of zero.
  static constexpr std::uint8_t kNothing = 0;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.empty() ? &kNothing : compressed.data();
  std::size_t available_out = out.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());

  // The whole output buffer is offered at once, so "needs more output" means the stream is
  // longer than announced.
  const BrotliDecoderResult result = BrotliDecoderDecompressStream(
      decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      break;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return fail("brotli: truncated stream");
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return fail("brotli: data larger than expected");
    case BROTLI_DECODER_RESULT_ERROR:
    default:
      return fail(std::string("brotli: ") +
                  BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
  if (available_in != 0) return fail("brotli: trailing data after the stream");
  // A short stream leaves the tail of out as zero bytes: 90 bytes decoded for an expected 100
  // leave available_out at 10.
  if (available_out != 0) return fail("brotli: data smaller than expected");
  return out;
}

}  // namespace qv
