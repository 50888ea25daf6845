// Layout queries that allocate (tabs) and the check of a product's layout table.
#include "varnel_core/layout.hpp"

#include "varnel_core/internal_error.hpp"

#include <algorithm>
#include <string>

namespace varnel_core {

std::vector<const Control*> Layout::tabs(std::uint16_t group) const {
  std::vector<const Control*> out;
  if (group >= page_groups.size()) return out;
  const std::string_view name = page_groups[group].name;
  for (const Control& c : controls) {
    if (c.kind == ControlKind::Tab && c.kind.group() == name) out.push_back(&c);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Control* a, const Control* b) { return a->kind.tab_page() < b->kind.tab_page(); });
  return out;
}

void Layout::check() const {
  if (page_groups.size() > std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1) {
    internal_error("page groups fit u16");
  }
  // Hit tests return ids and every per-control table is indexed by them, so an id that is
  // not the entry's position would route input and drawing to the wrong control. This also
  // bounds the controls to 65536, the ids a u16 can name.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    if (c.id != i) {
      internal_error("control \"" + std::string(c.name) + "\" has id " + std::to_string(c.id) +
                     " but is entry " + std::to_string(i) + " of the layout");
    }
  }
}

}  // namespace varnel_core
