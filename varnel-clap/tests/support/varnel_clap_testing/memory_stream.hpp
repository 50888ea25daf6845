// A CLAP stream over bytes in memory, in both directions, for state save/load tests. `chunk`
// limits the bytes moved per call, as some hosts' streams do. Not copyable: the streams point
// at the object.
#pragma once

#include "varnel_clap/clap_abi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace varnel_clap_testing {

struct MemoryStream {
  explicit MemoryStream(std::vector<std::uint8_t> initial = {},
                        std::size_t chunk_size = std::numeric_limits<std::size_t>::max())
      : chunk(chunk_size), bytes(std::move(initial)) {}
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  static std::int64_t write(const clap_ostream_t* s, const void* data, std::uint64_t size) {
    auto* self = static_cast<MemoryStream*>(s->ctx);
    const std::size_t n = std::min<std::uint64_t>(size, self->chunk);
    const auto* p = static_cast<const std::uint8_t*>(data);
    self->bytes.insert(self->bytes.end(), p, p + n);
    return static_cast<std::int64_t>(n);
  }
  static std::int64_t read(const clap_istream_t* s, void* data, std::uint64_t size) {
    auto* self = static_cast<MemoryStream*>(s->ctx);
    const std::size_t n = std::min<std::uint64_t>({size, self->chunk, self->bytes.size() - self->pos});
    if (n > 0) std::memcpy(data, self->bytes.data() + self->pos, n);
    self->pos += n;
    return static_cast<std::int64_t>(n);
  }

  std::size_t chunk;
  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;
  clap_ostream_t out{this, write};
  clap_istream_t in{this, read};
};

}  // namespace varnel_clap_testing
