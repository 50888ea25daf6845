// Reads the tool's screenshots for the GUI tests: `size FILE` prints WIDTHxHEIGHT, `colours
// FILE` the number of distinct colours (a blank or half-drawn window has very few), and
// `pixel FILE X Y` the colour there as RRGGBB.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: png_tool size|colours|pixel FILE [X Y]\n");
    return 2;
  }
  cairo_surface_t* image = cairo_image_surface_create_from_png(argv[2]);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "png_tool: %s: %s\n", argv[2], cairo_status_to_string(cairo_surface_status(image)));
    return 1;
  }
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const auto at = [&](int x, int y) {
    std::uint32_t p;
    std::memcpy(&p, data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x, 4);
    return p & 0xffffffu;
  };
  int status = 0;
  if (std::strcmp(argv[1], "size") == 0) {
    std::printf("%dx%d\n", w, h);
  } else if (std::strcmp(argv[1], "colours") == 0) {
    std::unordered_set<std::uint32_t> seen;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) seen.insert(at(x, y));
    std::printf("%zu\n", seen.size());
  } else if (std::strcmp(argv[1], "pixel") == 0 && argc == 5) {
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    if (x < 0 || y < 0 || x >= w || y >= h) {
      std::fprintf(stderr, "png_tool: %d,%d is outside %dx%d\n", x, y, w, h);
      status = 1;
    } else {
      std::printf("%06x\n", at(x, y));
    }
  } else {
    std::fprintf(stderr, "png_tool: unknown command\n");
    status = 2;
  }
  cairo_surface_destroy(image);
  return status;
}
