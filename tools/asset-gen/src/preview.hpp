// Review images of the art (not embedded): the editor as it will look, and the skin frames.
#pragma once

#include "art.hpp"

#include <string>

namespace asset_gen {

// The faceplate at `scale` with every skin placed on its control at a sample setting.
void write_editor_preview(const Font& font, double scale, const std::string& path);
// Every skin frame side by side, at 2x and at 1x.
void write_skin_sheet(const std::string& path);

}  // namespace asset_gen
