// Pixel buffers: premultiplied 8-bit RGBA, rows top to bottom, no padding (stride = width x 4
// bytes), each pixel one 32-bit word in the rasteriser's native order 0xAARRGGBB (bytes B, G,
// R, A on little-endian machines). Byte-level operations (copies, crops, blends) work per
// channel and do not care about the order; only packing a colour into a word does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varnel_text {

// A straight (not premultiplied) colour as four bytes.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend constexpr bool operator==(const Rgba8&, const Rgba8&) = default;
};

// Packs premultiplied channel bytes into one pixel word.
constexpr std::uint32_t pack_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) noexcept {
  return (std::uint32_t{a} << 24) | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
}
constexpr std::uint8_t alpha_of(std::uint32_t px) noexcept { return static_cast<std::uint8_t>(px >> 24); }
constexpr std::uint8_t red_of(std::uint32_t px) noexcept { return static_cast<std::uint8_t>(px >> 16); }
constexpr std::uint8_t green_of(std::uint32_t px) noexcept { return static_cast<std::uint8_t>(px >> 8); }
constexpr std::uint8_t blue_of(std::uint32_t px) noexcept { return static_cast<std::uint8_t>(px); }

// A writable view of pixels owned elsewhere.
struct PixelView {
  std::uint32_t* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::uint32_t* row(std::uint32_t y) const noexcept { return data + std::size_t{y} * width; }
  std::uint32_t& at(std::uint32_t x, std::uint32_t y) const noexcept { return data[std::size_t{y} * width + x]; }
  std::size_t size() const noexcept { return std::size_t{width} * height; }
  std::span<std::uint8_t> bytes() const noexcept {
    return {reinterpret_cast<std::uint8_t*>(data), size() * 4};
  }
};

// A read-only view of pixels owned elsewhere.
struct ConstPixelView {
  const std::uint32_t* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  ConstPixelView() = default;
  ConstPixelView(const std::uint32_t* d, std::uint32_t w, std::uint32_t h) noexcept : data(d), width(w), height(h) {}
  ConstPixelView(const PixelView& v) noexcept : data(v.data), width(v.width), height(v.height) {}  // NOLINT
  const std::uint32_t* row(std::uint32_t y) const noexcept { return data + std::size_t{y} * width; }
  std::uint32_t at(std::uint32_t x, std::uint32_t y) const noexcept { return data[std::size_t{y} * width + x]; }
  std::size_t size() const noexcept { return std::size_t{width} * height; }
};

// Owned pixels, transparent black when made.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(std::uint32_t width, std::uint32_t height)
      : words_(std::size_t{width} * height, 0u), width_(width), height_(height) {}

  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }
  PixelView view() noexcept { return {words_.data(), width_, height_}; }
  ConstPixelView view() const noexcept { return {words_.data(), width_, height_}; }
  std::span<const std::uint32_t> words() const noexcept { return words_; }
  std::span<std::uint32_t> words() noexcept { return words_; }

  // Resizes to at least the given size in words without shrinking storage; contents undefined.
  void reshape(std::uint32_t width, std::uint32_t height) {
    if (words_.size() < std::size_t{width} * height) words_.resize(std::size_t{width} * height);
    width_ = width, height_ = height;
  }

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ &&
           std::equal(a.words_.begin(), a.words_.begin() + static_cast<std::ptrdiff_t>(a.view().size()), b.words_.begin());
  }

 private:
  std::vector<std::uint32_t> words_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// An affine map from logical units to pixels: x' = sx x + kx y + tx, y' = ky x + sy y + ty.
struct Transform {
  float sx = 1.0f, ky = 0.0f, kx = 0.0f, sy = 1.0f, tx = 0.0f, ty = 0.0f;

  static constexpr Transform scale_translate(float scale, float tx, float ty) noexcept {
    return {scale, 0.0f, 0.0f, scale, tx, ty};
  }
  friend constexpr bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace varnel_text
