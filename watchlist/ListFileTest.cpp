#include "watchlist/ListFile.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <stdexcept>

namespace {

class ListFileTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Dir = g_dir_make_tmp("tarvelin-list-XXXXXX", nullptr);
    Path = Dir + "/" + ListFileName;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + Dir + "'").c_str()), 0); }
  std::string Read(const std::string& File)
  {
    gchar* Text = nullptr;
    gsize Length = 0;
    EXPECT_TRUE(g_file_get_contents(File.c_str(), &Text, &Length, nullptr));
    std::string Result(Text, Length);
    g_free(Text);
    return Result;
  }
  static std::string ErrorOf(const std::function<void()>& Action)
  {
    try {
      Action();
    } catch (const std::runtime_error& Error) {
      return Error.what();
    }
    return "(no error)";
  }
  std::string Dir;
  std::string Path;
};

TEST_F(ListFileTest, AMissingFileIsNoList)
{
  EXPECT_FALSE(LoadListFile(Path).has_value());
}

TEST_F(ListFileTest, SavesAndLoadsTheExactBytes)
{
  const std::string Texts[] = {
      "", "glxgears", "glxgears\n", "a\n\nb\n\n", "steam \r\n", std::string("bad\xff\xfe\n", 6),
      std::string("nul\0inside", 10),
  };
  for (const std::string& Text : Texts) {
    SaveListFile(Path, Text);
    EXPECT_EQ(Read(Path), Text);
    const auto Loaded = LoadListFile(Path);
    ASSERT_TRUE(Loaded.has_value());
    EXPECT_EQ(*Loaded, Text);
  }
}

TEST_F(ListFileTest, SomethingUnreadableAtThePathIsAnError)
{
  ASSERT_EQ(g_mkdir(Path.c_str(), 0755), 0);
  EXPECT_EQ(ErrorOf([&] { LoadListFile(Path); }), "Unable to open file \"" + Path + "\"");
  EXPECT_EQ(ErrorOf([&] { SaveListFile(Path, "x"); }), "Unable to create file \"" + Path + "\"");
}

TEST_F(ListFileTest, AFailedSaveKeepsTheOldList)
{
  SaveListFile(Path, "old\n");
  const std::string Missing = Dir + "/no/such/folder/" + ListFileName;
  EXPECT_EQ(ErrorOf([&] { SaveListFile(Missing, "new\n"); }),
            "Unable to create file \"" + Missing + "\"");
  // A save that cannot finish never leaves a half-written list behind: the
  // old content stays until the new one is complete.
  if (geteuid() != 0) {
    g_chmod(Dir.c_str(), 0555);
    EXPECT_EQ(ErrorOf([&] { SaveListFile(Path, "new\n"); }), "Unable to create file \"" + Path + "\"");
    g_chmod(Dir.c_str(), 0755);
  }
  EXPECT_EQ(Read(Path), "old\n");
}

TEST_F(ListFileTest, ALinkKeepsPointingAtTheListItNames)
{
  const std::string Real = Dir + "/real-list.txt";
  SaveListFile(Real, "old\n");
  ASSERT_EQ(symlink(Real.c_str(), Path.c_str()), 0);
  EXPECT_EQ(*LoadListFile(Path), "old\n");
  SaveListFile(Path, "new\n");
  EXPECT_TRUE(g_file_test(Path.c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(Read(Real), "new\n");
}

TEST_F(ListFileTest, ALinkToAListNotYetWrittenKeepsPointingAtIt)
{
  const std::string Real = Dir + "/real-list.txt";
  ASSERT_EQ(symlink("real-list.txt", Path.c_str()), 0);
  EXPECT_FALSE(LoadListFile(Path).has_value());
  SaveListFile(Path, "new\n");
  EXPECT_TRUE(g_file_test(Path.c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(Read(Real), "new\n");
}

} // namespace
