/*
 * Checks how dropped URI text becomes local paths: file_uri_path turns one URI into a path or
 * nothing, and uri_list_paths reads a whole list, keeping the order and leaving out entries that
 * give no path.
 */
#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "varnel_host_native/x11/uri_list.hpp"


namespace x11 = varnel_host_native::x11;

TEST(UriListTest, FileUrisArePercentDecoded) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // Escapes decode to raw bytes, with hex digits in either case, so %C3%A9 becomes the two UTF-8
  // bytes of one letter. One bad escape rejects the whole URI.
  const Case kCases[] = {
      {"file:///home/me/My%20Preset.preset", "/home/me/My Preset.preset"},
      {"file://localhost/tmp/a.preset", "/tmp/a.preset"},
      {"FILE:///tmp/b", "/tmp/b"},
      {"file:/tmp/c", "/tmp/c"},
      {"file:///tmp/%C3%A9t%c3%a9.presetbank", "/tmp/\xc3\xa9t\xc3\xa9.presetbank"},
      {"file:///tmp/100%25", "/tmp/100%"},
      {"file:///tmp/x?query#frag", "/tmp/x"},
      {"file://otherhost/tmp/a", std::nullopt},  // not this machine's file
      {"http://example.com/a.preset", std::nullopt},
      {"file:///tmp/bad%2", std::nullopt},        // truncated escape
      {"file:///tmp/bad%zz", std::nullopt},       // not hex
      {"file:///tmp/nul%00byte", std::nullopt},   // would cut the path short
      {"file://", std::nullopt},
      {"file:relative", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(x11::file_uri_path(c.uri), c.path);
  }
}

TEST(UriListTest, ListSkipsCommentsBlankLinesAndForeignUris) {
  // Mixes CR LF, a bare LF and a last line with no ending; all three must end a path cleanly.
  const char* list =
      "# dragged from a file manager\r\n"
      "file:///tmp/one.preset\r\n"
      "\r\n"
      "https://example.com/x\r\n"
      "file:///tmp/two%20words.presetbank\n"
      "file:///tmp/three";
  EXPECT_EQ(x11::uri_list_paths(list),
            (std::vector<std::string>{"/tmp/one.preset", "/tmp/two words.presetbank", "/tmp/three"}));
  EXPECT_TRUE(x11::uri_list_paths("").empty());
  // Some sources end the data with a NUL.
  EXPECT_EQ(x11::uri_list_paths(std::string_view("file:///a\r\n\0", 12)), (std::vector<std::string>{"/a"}));
}
