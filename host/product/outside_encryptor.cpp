/*
 * Turns bytes into a marked, masked form and back; both directions share Transform, since applying
 * the same XOR mask twice restores the input.
 */
#include "host/product/outside_encryptor.h"

#include <new>

namespace refhost {

namespace {

constexpr std::uint8_t kMark[4] = {'O', 'V', 'E', '1'};

// The sum wraps to one byte: position 0 gives 0xA5, 1 gives 0xC4, and 3 gives 258, cut to 0x02.
std::uint8_t Mask(std::uint32_t position) noexcept { return static_cast<std::uint8_t>(0xA5 + 31 * position); }

// out becomes head followed by in[from..] with every byte mixed with its mask.
yzo::result_t Transform(const Encryptor::Bytes& in, std::uint32_t from, const std::uint8_t* head,
                        std::uint32_t headSize, Encryptor::Bytes& out) {
  try {
    // Built aside and swapped in last, so out keeps its content when memory runs out, and in and
    // out may be the same vector.
    Encryptor::Bytes result(out.get_allocator());
    result.reserve(headSize + in.size() - from);
    result.append(head, headSize);
    // The mask position counts from the first payload byte, so the byte after the mark is unmixed
    // with Mask(0), as it was mixed.
    for (std::uint32_t i = from; i < in.size(); ++i)
      result.push_back(static_cast<std::uint8_t>(in[i] ^ Mask(i - from)));
    out.swap(result);
    return yzo::eOk;
  } catch (const std::bad_alloc&) {
    return yzo::eOutOfMemory;
  }
}

}  // namespace

Encryptor::~Encryptor() = default;

yzo::result_t Encryptor::Encrypt(const Bytes* in, Bytes* out) {
  if (const yzo::result_t failure = m_failures[Operation::kEncrypt].Check()) return failure;
  if (!in || !out) return yzo::eInvalidArgument;
  return Transform(*in, 0, kMark, sizeof(kMark), *out);
}

yzo::result_t Encryptor::Decrypt(const Bytes* in, Bytes* out) {
  if (const yzo::result_t failure = m_failures[Operation::kDecrypt].Check()) return failure;
  if (!in || !out) return yzo::eInvalidArgument;
  // Guards the reads of the mark and the size subtraction in Transform. Input of just the mark
  // decrypts to nothing.
  if (in->size() < sizeof(kMark)) return yzo::eInvalidArgument;
  for (std::uint32_t i = 0; i < sizeof(kMark); ++i)
    if ((*in)[i] != kMark[i]) return yzo::eInvalidArgument;
  return Transform(*in, sizeof(kMark), nullptr, 0, *out);
}

}  // namespace refhost
