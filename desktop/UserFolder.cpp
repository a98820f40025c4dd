/*
 * Picks the folder that must already exist, by comparing path text alone, then creates what is
 * missing below it or returns the reason as text.
 */
#include "desktop/UserFolder.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>

TFolderAnchor FolderAnchor(const std::string& Base, const std::string& Home)
{
  // The closing slash keeps /home/u2 from counting as inside /home/u.
  const std::string HomeFolder = g_str_has_suffix(Home.c_str(), "/") ? Home : Home + "/";
  if (!Home.empty() && (Base == Home || g_str_has_prefix(Base.c_str(), HomeFolder.c_str())))
    return {Home, true};
  gchar* Parent = g_path_get_dirname(Base.c_str());
  TFolderAnchor Anchor{Parent, false};
  g_free(Parent);
  return Anchor;
}

std::string MakeUserFolder(const std::string& Folder, const TFolderAnchor& Anchor)
{
  // Comes first, so a folder already there succeeds whatever the anchor, its mode untouched.
  if (g_file_test(Folder.c_str(), G_FILE_TEST_IS_DIR))
    return "";
  if (!Anchor.Path.empty() && !g_file_test(Anchor.Path.c_str(), G_FILE_TEST_IS_DIR))
    return std::string(Anchor.IsHome ? "the home folder \"" : "the folder \"") + Anchor.Path + "\" does not exist";
  if (g_mkdir_with_parents(Folder.c_str(), 0700) != 0)
    return g_strerror(errno);
  return "";
}
