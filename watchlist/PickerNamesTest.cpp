/*
 * Checks which lines of a small process listing become picker names, and that their order and
 * duplicates are kept.
 */
#include "watchlist/PickerNames.h"

#include <gtest/gtest.h>

namespace {

TEST(PickerNames, SkipsTheHeaderAndNamesOfTwoBytesOrLess)
{
  const std::vector<std::string> Listing{
      "    PID TTY          TIME CMD",
      "      1 ?        00:00:01 systemd",
      "     20 pts/0    00:00:00 sh",
      "     21 pts/0    00:00:00 ps",
      "     22 ?        00:00:00 X",
      "     23 ?        00:00:00 kworker/0:1",
      "     24 ?        00:00:00 ёж",
      "     25 ?        00:00:00 bash",
      "     26 ?        00:00:00 bash",
  };
  // "ёж" is two letters but four bytes: the cut counts bytes.
  EXPECT_EQ(PickerNames(Listing),
            (std::vector<std::string>{"systemd", "kworker/0:1", "ёж", "bash", "bash"}));
  // Without even a header there is nothing to skip, and with the header alone no process line
  // follows; both must give an empty list.
  EXPECT_TRUE(PickerNames({}).empty());
  EXPECT_TRUE(PickerNames({"    PID TTY          TIME CMD"}).empty());
}

} // namespace
