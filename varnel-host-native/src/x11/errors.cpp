// The shared protocol-error handler of the editor's display connections. Main thread.
#include "errors.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace varnel_host_native::x11 {
namespace {

struct Adopted {
  Display* display;
  unsigned long errors;
};
std::vector<Adopted> g_adopted;
XErrorHandler g_previous = nullptr;
bool g_installed = false;

int on_error(Display* display, XErrorEvent* event) {
  for (Adopted& a : g_adopted) {
    if (a.display == display) {
      ++a.errors;
      return 0;
    }
  }
  // Someone else's connection: what would have happened without us.
  return g_previous != nullptr ? g_previous(display, event) : 0;
}

unsigned long error_count(Display* display) {
  for (const Adopted& a : g_adopted)
    if (a.display == display) return a.errors;
  return 0;
}

}  // namespace

void adopt_display(Display* display) {
  if (!g_installed) {
    g_previous = XSetErrorHandler(on_error);
    g_installed = true;
  }
  g_adopted.push_back({display, 0});
}

void release_display(Display* display) {
  std::erase_if(g_adopted, [display](const Adopted& a) { return a.display == display; });
  if (g_adopted.empty() && g_installed) {
    // Put the previous handler back only if nobody replaced ours in the meantime.
    XErrorHandler current = XSetErrorHandler(g_previous);
    if (current != on_error) XSetErrorHandler(current);
    g_installed = false;
    g_previous = nullptr;
  }
}

bool ran_cleanly(Display* display, const std::function<void()>& requests) {
  XSync(display, False);
  const unsigned long before = error_count(display);
  requests();
  XSync(display, False);
  return error_count(display) == before;
}

}  // namespace varnel_host_native::x11
