#include "monitor/CommandLine.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>

namespace {

struct TSplitCase {
  const char* Line;
  std::vector<std::string> Words;
};

TEST(SplitCommandLine, FollowsTheWordRules)
{
  const TSplitCase Cases[] = {
      {"ps -A", {"ps", "-A"}},
      {"  ps\t-A\r\n", {"ps", "-A"}},
      {"", {}},
      {" \t\r\n ", {}},
      {"xfconf-query -c xfwm4 -p /general/use_compositing -t bool -s false",
       {"xfconf-query", "-c", "xfwm4", "-p", "/general/use_compositing", "-t", "bool", "-s", "false"}},
      {"\"/my dir/prog\" arg", {"/my dir/prog", "arg"}},
      {"'/my dir/prog' 'a b'", {"/my dir/prog", "a b"}},
      {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
      // A quote span inside a word keeps its quotes: only a whole-word pair goes.
      {"a\"b c\"d", {"a\"b c\"d"}},
      {"\"a b\"c", {"\"a b\"c"}},
      // An unclosed quote runs to the end of the line.
      {"prog \"a b", {"prog", "\"a b"}},
      {"\"", {"\""}},
      // No escapes: a backslash is an ordinary character.
      {"C:\\x \\\"y", {"C:\\x", "\\\"y"}},
      // Empty words, also after quote removal, are dropped.
      {"prog \"\" ''", {"prog"}},
      {"/my dir/tmp", {"/my", "dir/tmp"}},
  };
  for (const TSplitCase& Case : Cases)
    EXPECT_EQ(SplitCommandLine(Case.Line), Case.Words) << "line: [" << Case.Line << "]";
}

class FindProgramTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Root = g_dir_make_tmp("tarvelin-find-XXXXXX", nullptr);
    ASSERT_NE(Root, "");
    for (const char* Dir : {"/a", "/b", "/cwd"})
      g_mkdir((Root + Dir).c_str(), 0755);
    Touch("/b/tool");
    Touch("/a/other");
    Touch("/cwd/tool");
    Touch("/cwd/local");
  }
  void TearDown() override
  {
    const std::string Command = "rm -rf '" + Root + "'";
    ASSERT_EQ(system(Command.c_str()), 0);
  }
  void Touch(const std::string& Name) { std::ofstream(Root + Name) << "x"; }
  std::string Root;
};

TEST_F(FindProgramTest, SearchesPathEntriesInOrder)
{
  const std::string Path = Root + "/a:" + Root + "/b";
  EXPECT_EQ(FindProgram("tool", Path), Root + "/b/tool");
  EXPECT_EQ(FindProgram("other", Path), Root + "/a/other");
  EXPECT_EQ(FindProgram("tool", Root + "/b/:" + Root + "/a"), Root + "/b/tool");
  EXPECT_EQ(FindProgram("missing", Path), "");
  EXPECT_EQ(FindProgram("", Path), "");
}

TEST_F(FindProgramTest, SkipsEmptyAndRelativePathEntriesAndNeverTheWorkingDirectory)
{
  const std::string Saved = g_get_current_dir();
  ASSERT_EQ(g_chdir(Root.c_str()), 0);
  // Seen from the working directory (Root): cwd/local, cwd/tool, b/tool.
  // An empty entry means the working directory to a shell, a relative one
  // a folder below it: both are skipped, and a bare name is never taken
  // from the working directory or below it.
  const struct {
    std::string Word;
    std::string Path;
    std::string Found;
  } Cases[] = {
      {"local", "::" + Root + "/a:", ""},
      {"tool", ":" + Root + "/b", Root + "/b/tool"},
      {"local", "", ""},
      {"local", "cwd", ""},
      {"local", "cwd/", ""},
      {"local", "./cwd", ""},
      {"tool", "b:" + Root + "/a", ""},
      {"tool", "cwd:b:" + Root + "/b", Root + "/b/tool"},
      {"local", "cwd:" + Root + "/cwd", Root + "/cwd/local"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FindProgram(Case.Word, Case.Path), Case.Found) << Case.Word << " in PATH=" << Case.Path;
  ASSERT_EQ(g_chdir((Root + "/cwd").c_str()), 0);
  for (const char* Path : {".", "./", ".:", ":.", "..", "../cwd"})
    EXPECT_EQ(FindProgram("local", Path), "") << "PATH=" << Path;
  // A word with a slash is a path, relative to the working directory.
  EXPECT_EQ(FindProgram("./local", Root + "/a"), "./local");
  EXPECT_EQ(FindProgram(Root + "/a/other", ""), Root + "/a/other");
  EXPECT_EQ(FindProgram("./missing", Root + "/a"), "");
  ASSERT_EQ(g_chdir(Saved.c_str()), 0);
}

} // namespace
