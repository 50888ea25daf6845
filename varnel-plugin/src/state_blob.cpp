// Encoding and decoding of the state blob (little-endian throughout). Decoding never trusts a
// length it has not checked against the bytes that are there.
#include "varnel_plugin/state_blob.hpp"

#include "varnel_core/utf8.hpp"
#include "varnel_core/zoom.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace varnel_plugin {

using varnel_core::failure;

namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'R', 'N', 'L'};
// The largest length that the two-byte length field can hold.
constexpr std::size_t kMaxString = 65535;

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

// Cuts first and writes the length of the cut text, so the narrowing to 16 bits loses nothing. The
// cut falls between characters, so it may come out slightly shorter than the limit.
void put_string(std::vector<std::uint8_t>& out, std::string_view s) {
  const std::string_view cut = varnel_core::utf8_prefix(s, kMaxString);
  put_u16(out, static_cast<std::uint16_t>(cut.size()));
  out.insert(out.end(), cut.begin(), cut.end());
}

// Reads forward through the blob; every read reports whether the bytes were there.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Cannot wrap below zero: pos_ moves only after a read has checked that its bytes are there.
  std::size_t remaining() const { return bytes_.size() - pos_; }
  bool u16(std::uint16_t& v) {
    if (remaining() < 2) return false;
    v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (remaining() < 4) return false;
    v = 0;
    // Goes from the highest byte down, so bytes 26 00 00 00 (hex) give 38 on a machine of either
    // byte order.
    for (int k = 3; k >= 0; --k) v = (v << 8) | bytes_[pos_ + static_cast<std::size_t>(k)];
    pos_ += 4;
    return true;
  }
  // Repairs invalid UTF-8, so the result can differ in length from the stored bytes; the position
  // therefore moves by len, not by the size of s. When the body is cut short, the length has
  // already been consumed, so a caller must give up after false.
  bool string(std::string& s) {
    std::uint16_t len = 0;
    if (!u16(len) || remaining() < len) return false;
    s = varnel_core::utf8_lossy(
        std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_), len));
    pos_ += len;
    return true;
  }

 private:
  // A view only: the blob has to outlive the reader.
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

// Layout: magic, version, record count, then an id and the value's float bits per parameter, zoom,
// pair count and the pairs. With 38 parameters and no pairs that is 12 + 38 x 8 + 4 + 4 = 324
// bytes. A change to this order needs a new version and a matching branch in decode_state.
std::vector<std::uint8_t> encode_state(std::span<const varnel_model::ParamSpec> table, std::span<const float> values,
                                       std::span<const UiPair> pairs, float zoom) {
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  put_u32(out, kStateVersion);
  put_u32(out, static_cast<std::uint32_t>(table.size()));
  for (std::size_t i = 0; i < table.size(); ++i) {
    put_u32(out, table[i].id);
    // Values missing at the end of a short list are written as the table's defaults.
    put_u32(out, std::bit_cast<std::uint32_t>(i < values.size() ? values[i] : table[i].default_value));
  }
  put_u32(out, std::bit_cast<std::uint32_t>(zoom));
  put_u32(out, static_cast<std::uint32_t>(pairs.size()));
  for (const UiPair& pair : pairs) {
    put_string(out, pair.first);
    put_string(out, pair.second);
  }
  return out;
}

varnel_core::Result<DecodedState> decode_state(std::span<const std::uint8_t> bytes, const ParamIds& ids) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) return failure("not varnel state (bad magic)");
  // Magic, version and count take 12 bytes, so the two reads below cannot fail and their results
  // go unchecked.
  if (bytes.size() < 12) return failure("state is truncated");
  Reader in(bytes.subspan(4));
  std::uint32_t version = 0, count = 0;
  in.u32(version);
  in.u32(count);
  // Version 0 was never written: it cannot be ours.
  if (version == 0) return failure("not varnel state (bad magic)");
  if (version > kStateVersion) {
    return failure("state version " + std::to_string(version) + " is newer than this build supports (" +
                   std::to_string(kStateVersion) + ")");
  }
  const std::size_t zoom_bytes = version >= 2 ? 4 : 0;
  // Dividing the bytes left, rather than multiplying count by 8, cannot overflow. A count of
  // 0xFFFFFFFF with nothing behind it fails here, before reserve() sees it, and the record and
  // zoom reads below are covered too.
  if (in.remaining() < zoom_bytes || (in.remaining() - zoom_bytes) / 8 < count) return failure("state is truncated");

  DecodedState state;
  state.values.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t id = 0, bits = 0;
    in.u32(id);
    in.u32(bits);
    // An id the table does not have is dropped after both its words are read, which keeps the next
    // record aligned. The result holds table positions, not ids.
    if (auto index = ids.index(id)) state.values.emplace_back(*index, std::bit_cast<float>(bits));
  }
  if (version >= 2) {
    std::uint32_t bits = 0;
    in.u32(bits);
    const float zoom = std::bit_cast<float>(bits);
    // NaN or infinity leaves the zoom unset without rejecting the rest of the state.
    if (std::isfinite(zoom)) state.zoom = varnel_core::nearest_zoom(zoom);
  }
  if (version >= 3) {
    std::uint32_t pairs = 0;
    if (!in.u32(pairs)) return failure("state is truncated");
    // Each pair needs at least its two length fields: a huge count cannot make us reserve memory.
    if (pairs > in.remaining() / 4) return failure("state is truncated");
    state.ui.reserve(pairs);
    for (std::uint32_t k = 0; k < pairs; ++k) {
      UiPair pair;
      if (!in.string(pair.first) || !in.string(pair.second)) return failure("state is truncated");
      state.ui.push_back(std::move(pair));
    }
  }
  // Bytes left over after the last known section are ignored.
  return state;
}

}  // namespace varnel_plugin
