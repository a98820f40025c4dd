#include "watchlist/ListFile.h"

#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <functional>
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
  EXPECT_EQ(ErrorOf([&] { LoadListFile(Path); }), "Unable to open file \"" + Path + "\": Is a directory");
  EXPECT_EQ(ErrorOf([&] { SaveListFile(Path, "x"); }), "Unable to create file \"" + Path + "\": Is a directory");
  // A list its user may not read: as root every file is readable.
  ASSERT_EQ(g_rmdir(Path.c_str()), 0);
  SaveListFile(Path, "glxgears\n");
  ASSERT_EQ(g_chmod(Path.c_str(), 0), 0);
  ASSERT_EQ(g_chmod(Dir.c_str(), 0755), 0);
  EXPECT_EQ(AsUnprivileged([&] { return LoadListFile(Path).value_or("(none)"); }),
            "Unable to open file \"" + Path + "\": Permission denied");
}

TEST_F(ListFileTest, AFailedSaveKeepsTheOldList)
{
  SaveListFile(Path, "old\n");
  const std::string Missing = Dir + "/no/such/folder/" + ListFileName;
  EXPECT_EQ(ErrorOf([&] { SaveListFile(Missing, "new\n"); }),
            "Unable to create file \"" + Missing + "\": No such file or directory");
  // A save that cannot finish never leaves a half-written list behind: the
  // old content stays until the new one is complete. The list may be
  // written, its folder not: the new list cannot be made beside it. Run as
  // a user to whom that applies, since root writes anywhere.
  ASSERT_EQ(g_chmod(Path.c_str(), 0666), 0);
  ASSERT_EQ(g_chmod(Dir.c_str(), 0555), 0);
  EXPECT_EQ(AsUnprivileged([&] {
              SaveListFile(Path, "new\n");
              return std::string("(saved)");
            }),
            "Unable to create file \"" + Path + "\": Permission denied");
  ASSERT_EQ(g_chmod(Dir.c_str(), 0755), 0);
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

// What lstat says a path is: its kind and permission bits.
mode_t KindAndMode(const std::string& Path)
{
  struct stat Info;
  return lstat(Path.c_str(), &Info) == 0 ? Info.st_mode : 0;
}

std::string Listing(const std::string& Dir)
{
  std::string Names;
  GDir* Handle = g_dir_open(Dir.c_str(), 0, nullptr);
  while (const gchar* Name = g_dir_read_name(Handle))
    Names += std::string(Name) + "\n";
  g_dir_close(Handle);
  return Names;
}

// A pipe must neither block the load nor be replaced by a save; a device
// must neither be read to its end nor replaced.
TEST_F(ListFileTest, OnlyAPlainFileIsReadOrWritten)
{
  const std::string Pipe = Dir + "/pipe";
  const std::string Zero = Dir + "/zero";
  const std::string NoFile = "it is not a plain file";
  const struct {
    const char* Name;
    std::function<void()> Make;
    std::string Why;
  } Cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0); }, NoFile},
      {"a link to a named pipe",
       [&] {
         ASSERT_EQ(mkfifo(Pipe.c_str(), 0644), 0);
         ASSERT_EQ(symlink(Pipe.c_str(), Path.c_str()), 0);
       },
       NoFile},
      // A zero device of our own (as /dev/zero), so that a save that went
      // wrong could not replace the system's; /dev/zero itself without the
      // right to make one, where a save could not replace it anyway.
      {"a link to a zero device",
       [&] {
         const bool Own = mknod(Zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
         ASSERT_EQ(symlink(Own ? Zero.c_str() : "/dev/zero", Path.c_str()), 0);
       },
       NoFile},
      {"a folder", [&] { ASSERT_EQ(g_mkdir(Path.c_str(), 0755), 0); }, "Is a directory"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(system(("rm -rf '" + Dir + "'/*").c_str()), 0);
    Case.Make();
    const std::string Before = Listing(Dir);
    const mode_t Kind = KindAndMode(Path);
    struct stat Target;
    ASSERT_EQ(stat(Path.c_str(), &Target), 0);
    EXPECT_EQ(ErrorOf([&] { LoadListFile(Path); }), "Unable to open file \"" + Path + "\": " + Case.Why);
    EXPECT_EQ(ErrorOf([&] { SaveListFile(Path, "x\n"); }), "Unable to create file \"" + Path + "\": " + Case.Why);
    EXPECT_EQ(KindAndMode(Path), Kind);
    struct stat After;
    ASSERT_EQ(stat(Path.c_str(), &After), 0);
    EXPECT_EQ(After.st_mode, Target.st_mode);
    EXPECT_EQ(After.st_ino, Target.st_ino);
    EXPECT_EQ(Listing(Dir), Before);
  }
}

// Fills the folder's file system but for Spare bytes.
void Fill(const std::string& Folder, size_t Spare)
{
  const int Fd = g_open((Folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(Fd, 0);
  const std::string Block(4096, 'x');
  while (write(Fd, Block.data(), Block.size()) > 0) {
  }
  g_close(Fd, nullptr);
  ASSERT_EQ(truncate((Folder + "/filler").c_str(), 0), 0);
  const int Again = g_open((Folder + "/filler").c_str(), O_WRONLY, 0);
  struct statvfs Free;
  ASSERT_EQ(fstatvfs(Again, &Free), 0);
  const size_t Left = Free.f_bavail * Free.f_frsize;
  ASSERT_GT(Left, Spare);
  const std::string Bytes(Left - Spare, 'x');
  ASSERT_EQ(write(Again, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
  g_close(Again, nullptr);
}

TEST_F(ListFileTest, ASaveThatCannotBeWrittenSaysWhyAndKeepsTheOldList)
{
  // A list larger than the writer may make: a file size limit, which any
  // user can set for itself, and a full disk, a small file system of the
  // test's own (root's alone may be mounted).
  const std::string Large(64 * 1024, 'g');
  {
    SaveListFile(Path, "old\n");
    struct rlimit Saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Saved), 0);
    const struct rlimit Small = {4096, Saved.rlim_max};
    const auto OldSignal = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
    const std::string Error = ErrorOf([&] { SaveListFile(Path, Large); });
    setrlimit(RLIMIT_FSIZE, &Saved);
    signal(SIGXFSZ, OldSignal);
    // GLib has no file error of its own for this one: its message says it.
    EXPECT_TRUE(g_str_has_prefix(Error.c_str(), ("Unable to create file \"" + Path + "\": ").c_str())) << Error;
    EXPECT_TRUE(g_str_has_suffix(Error.c_str(), ": File too large")) << Error;
    EXPECT_EQ(Read(Path), "old\n");
    EXPECT_EQ(Listing(Dir), "spisok.txt\n") << "no half-written list left";
  }
  if (geteuid() != 0)
    return;
  const std::string Disk = Dir + "/disk";
  ASSERT_EQ(g_mkdir(Disk.c_str(), 0755), 0);
  ASSERT_EQ(mount("tarvelin-test", Disk.c_str(), "tmpfs", 0, "size=256k,mode=0755"), 0) << g_strerror(errno);
  const std::string OnDisk = Disk + "/" + ListFileName;
  SaveListFile(OnDisk, "old\n");
  Fill(Disk, 1024);
  const std::string Error = ErrorOf([&] { SaveListFile(OnDisk, Large); });
  const std::string Old = Read(OnDisk);
  const std::string Left = Listing(Disk);
  ASSERT_EQ(umount(Disk.c_str()), 0);
  EXPECT_EQ(Error, "Unable to create file \"" + OnDisk + "\": No space left on device");
  EXPECT_EQ(Old, "old\n");
  EXPECT_EQ(Left.find(std::string(ListFileName) + "."), std::string::npos) << Left;
}

TEST_F(ListFileTest, ASaveKeepsTheListsPermissionBits)
{
  const mode_t Saved = umask(022);
  const std::string Real = Dir + "/real-list.txt";
  // Bits the umask would take from a new file stay too.
  for (const mode_t Mode : {0600, 0640, 0664, 0444, 0606}) {
    SCOPED_TRACE(Mode);
    for (const std::string& File : {Path, Real})
      g_remove(File.c_str());
    SaveListFile(Path, "old\n");
    EXPECT_EQ(KindAndMode(Path), S_IFREG | 0644);
    g_chmod(Path.c_str(), Mode);
    SaveListFile(Path, "new\n");
    EXPECT_EQ(Read(Path), "new\n");
    EXPECT_EQ(KindAndMode(Path), S_IFREG | Mode);
    // Through a link: the file it names keeps its bits.
    g_rename(Path.c_str(), Real.c_str());
    ASSERT_EQ(symlink(Real.c_str(), Path.c_str()), 0);
    SaveListFile(Path, "newer\n");
    EXPECT_EQ(Read(Real), "newer\n");
    EXPECT_EQ(KindAndMode(Real), S_IFREG | Mode);
  }
  umask(Saved);
}

} // namespace
