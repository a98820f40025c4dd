/*
 * Builds the key in three steps, each relying on the one before: valid UTF-8, case folded, then
 * collated for the locale.
 */
#include "text/CollationKey.h"

#include <glib.h>


std::string CollationKey(const std::string& Name)
{
  gchar* Valid = g_utf8_make_valid(Name.c_str(), static_cast<gssize>(Name.size()));
  gchar* Folded = g_utf8_casefold(Valid, -1);
  gchar* Key = g_utf8_collate_key(Folded, -1);
  std::string Result(Key);
  g_free(Key);
  g_free(Folded);
  g_free(Valid);
  return Result;
}
