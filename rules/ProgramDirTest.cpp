#include "rules/ProgramDir.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <fstream>

namespace {

// (The running program's own folder is proved by the desktop tests, which
// start it from another folder and find its list beside it.)
TEST(ProgramDir, IsTheRealFoldersPathWithATrailingSlash)
{
  const std::string Root = g_dir_make_tmp("tarvelin-dir-XXXXXX", nullptr);
  ASSERT_EQ(g_mkdir((Root + "/real dir").c_str(), 0755), 0);
  ASSERT_EQ(g_mkdir((Root + "/links").c_str(), 0755), 0);
  std::ofstream(Root + "/real dir/tarvelin") << "x";
  ASSERT_EQ(symlink((Root + "/real dir/tarvelin").c_str(), (Root + "/links/start").c_str()), 0);
  ASSERT_EQ(symlink((Root + "/real dir").c_str(), (Root + "/dirlink").c_str()), 0);

  EXPECT_EQ(ProgramDirOf(Root + "/real dir/tarvelin"), Root + "/real dir/");
  EXPECT_EQ(ProgramDirOf(Root + "/links/start"), Root + "/real dir/");
  EXPECT_EQ(ProgramDirOf(Root + "/dirlink/tarvelin"), Root + "/real dir/");
  EXPECT_EQ(ProgramDirOf(Root + "/missing"), "");
  ASSERT_EQ(system(("rm -rf '" + Root + "'").c_str()), 0);
}

} // namespace
