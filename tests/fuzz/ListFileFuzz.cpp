// SaveListFile and LoadListFile give back the exact bytes, in a scratch
// folder, written fresh, over an old list, or through a symbolic link.
#include "tests/fuzz/FuzzCheck.h"
#include "watchlist/ListFile.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace {

// Owns a new temporary folder for as long as it lives. The destructor clears one level of entries
// first, as g_rmdir removes only an empty folder.
class TScratchFolder {
public:
  TScratchFolder()
  {
    gchar* Made = g_dir_make_tmp("tarvelin-fuzz-XXXXXX", nullptr);
    Require(Made != nullptr, "a scratch folder can be made");
    Path = Made;
    g_free(Made);
  }
  ~TScratchFolder()
  {
    for (const std::string& Name : Entries())
      g_remove((Path + "/" + Name).c_str());
    g_rmdir(Path.c_str());
  }
  // A set makes comparisons independent of the order in which the folder is read; a folder that
  // cannot be opened gives an empty one.
  std::set<std::string> Entries() const
  {
    std::set<std::string> Names;
    if (GDir* Dir = g_dir_open(Path.c_str(), 0, nullptr)) {
      while (const gchar* Name = g_dir_read_name(Dir))
        Names.insert(Name);
      g_dir_close(Dir);
    }
    return Names;
  }
  std::string Path;
};

// Read without the code under test.
std::string ReadFile(const std::string& Path)
{
  std::ifstream File(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const std::string& Text)
{
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

const char* const LinkName = "link";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
  // Static, so one folder serves the whole run. What the input before left in it is therefore
  // removed below before anything is tried.
  static TScratchFolder Folder;
  FuzzedDataProvider Data(Bytes, Size);
  const bool HadList = Data.ConsumeBool();
  const bool ViaLink = Data.ConsumeBool();
  const bool AbsoluteLink = Data.ConsumeBool();
  // May be empty even when HadList is set; then an empty old list is saved first.
  const std::string Old = HadList ? Data.ConsumeRandomLengthString(64) : "";
  const std::string Text = Data.ConsumeRemainingBytesAsString();

  const std::string List = Folder.Path + "/" + ListFileName;
  const std::string Link = Folder.Path + "/" + LinkName;
  for (const std::string& Name : Folder.Entries())
    g_remove((Folder.Path + "/" + Name).c_str());

  // A relative target is resolved from the folder of the link, so the bare name and the full path
  // both lead to List.
  const std::string LinkTarget = AbsoluteLink ? List : ListFileName;
  if (ViaLink) {
    // The link names an existing list; a link to nothing is not tried here.
    WriteFile(List, "");
    Require(symlink(LinkTarget.c_str(), Link.c_str()) == 0, "the scratch link can be made");
  }
  const std::string Path = ViaLink ? Link : List;
  auto Report = [&] {
    return "text " + Visible(Text) + "\nold " + Visible(Old) +
           "\nthrough a link: " + (ViaLink ? LinkTarget : "no");
  };

  try {
    // Tried only without a link, because the link's target has just been written as an empty file.
    if (!ViaLink && !HadList)
      Require(!LoadListFile(Path).has_value(), "a missing list loads as none", Report);
    if (HadList)
      SaveListFile(Path, Old);
    SaveListFile(Path, Text);
    // Read from List rather than Path: through a link, the text must have reached the target.
    Require(ReadFile(List) == Text, "the saved file holds the exact bytes", Report);
    const std::optional<std::string> Loaded = LoadListFile(Path);
    Require(Loaded.has_value() && *Loaded == Text, "the list loads back as saved", Report);
  } catch (const std::exception& Error) {
    // Require ends in abort and throws nothing, so what arrives here was thrown by the calls in
    // the block, and its message goes into the report.
    Require(false, "saving and loading in a writable folder succeed",
            [&] { return Report() + "\nerror: " + Error.what(); });
  }

  if (ViaLink) {
    // lstat looks at the link itself, where stat would follow it to the list and miss that a plain
    // file had replaced it.
    struct stat Status;
    Require(lstat(Link.c_str(), &Status) == 0 && S_ISLNK(Status.st_mode), "the link stays a link", Report);
    gchar* Target = g_file_read_link(Link.c_str(), nullptr);
    Require(Target && LinkTarget == Target, "the link keeps its target", Report);
    g_free(Target);
  }
  // A temporary file left by saving would show up here as an extra name.
  const std::set<std::string> Expected =
      ViaLink ? std::set<std::string>{ListFileName, LinkName} : std::set<std::string>{ListFileName};
  Require(Folder.Entries() == Expected, "saving leaves no other file behind", Report);
  return 0;
}
