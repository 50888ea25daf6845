// asset-gen: draws Tessik's faceplate and skins at every scale variant and writes them as PNG
// files, which the build then embeds. Run by the build; single-threaded.
//
//   asset-gen --font Jost-Medium.ttf [--out DIR] [--preview DIR [--zoom Z]]
//
// --out writes DIR/<image>_<percent>.png for every image of the inventory at 100, 150 and
// 200 %. --preview writes review images: editor_<percent>.png (the faceplate with the skins
// placed on their controls, at zoom Z, default 1) and skins.png; the committed review images
// come from `asset-gen --font third_party/fonts/Jost-Medium.ttf --preview tools/asset-gen/preview`.
#include "art.hpp"
#include "preview.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  using namespace asset_gen;
  std::string font_path, out, preview;
  double zoom = 1.0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) fail(std::string(arg) + ": expected a value after it");
    if (arg == "--font")
      font_path = argv[++i];
    else if (arg == "--out")
      out = argv[++i];
    else if (arg == "--preview")
      preview = argv[++i];
    else if (arg == "--zoom")
      zoom = std::atof(argv[++i]);
    else
      fail("unknown option \"" + std::string(arg) + "\"");
  }
  if (font_path.empty() || (out.empty() && preview.empty()))
    fail("usage: asset-gen --font FONT.ttf [--out DIR] [--preview DIR [--zoom Z]]");
  if (!(zoom >= 0.25 && zoom <= 4.0)) fail("--zoom: expected a number from 0.25 to 4");

  const Font font(font_path);
  if (!out.empty()) {
    for (const Image& image : inventory(font)) {
      for (const Scale& scale : kScales) {
        Painter p(image.width, image.height, scale.factor);
        image.draw(p);
        p.write_png(out + "/" + image.name + "_" + scale.suffix + ".png");
      }
    }
  }
  if (!preview.empty()) {
    const long percent = std::lround(zoom * 100.0);
    write_editor_preview(font, zoom, preview + "/editor_" + std::to_string(percent) + ".png");
    write_skin_sheet(preview + "/skins.png");
  }
  return 0;
}
