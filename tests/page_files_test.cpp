// The page files built into the executable, as the window serves them.
#include <gtest/gtest.h>

#include "shell/page_files.h"
#include "support.h"

namespace {

TEST(PageFiles, ServesEveryBuiltFileByteForByteWithItsType) {
  namespace fs = std::filesystem;
  int served = 0;
  for (const auto& entry : fs::recursive_directory_iterator(MORVANE_PAGE_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::string path = "/" + fs::relative(entry.path(), MORVANE_PAGE_DIR).string();
    auto file = shell::serve_page_file(path);
    ASSERT_TRUE(file.has_value()) << path;
    EXPECT_TRUE(file->bytes == testing_support::read_file(entry.path())) << path;
    ++served;
  }
  EXPECT_GE(served, 6);
  EXPECT_EQ(shell::serve_page_file("/index.html")->mime_type, "text/html; charset=utf-8");
  EXPECT_EQ(shell::serve_page_file("/brand/icon-orange-tile.svg")->mime_type, "image/svg+xml");
  EXPECT_EQ(shell::serve_page_file("/favicon.ico")->mime_type, "image/x-icon");
}

TEST(PageFiles, ServesTheEntryAtTheRootAndNothingElseUnknown) {
  EXPECT_EQ(shell::serve_page_file("/")->bytes, shell::serve_page_file("/index.html")->bytes);
  for (std::string path : {"/nope", "/index.htm", "", "/../index.html", "/assets"}) {
    EXPECT_FALSE(shell::serve_page_file(path).has_value()) << path;
  }
}

}  // namespace
