// The session bus's services where there is no session bus at all: every
// question fails at once, the same way each time, and costs nothing.
#include "monitor/AwakeBus.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <malloc.h>

#include <stdexcept>
#include <string>

namespace {

TEST(AwakeBusWithoutABusTest, EveryQuestionFailsAlikeAndLeavesNothingBehind)
{
  // An address that leads nowhere: without any, GLib may start a bus.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvelin-no-bus", TRUE);
  TSessionAwakeBus Bus;
  const TAwakeService& Power = AwakeServices[0];
  std::string First;
  try {
    Bus.Owner(Power);
    ADD_FAILURE() << "a bus was found";
  } catch (const std::runtime_error& Error) {
    First = Error.what();
  }
  EXPECT_FALSE(First.empty());
  EXPECT_FALSE(Bus.OwnersChanged());
  EXPECT_TRUE(Bus.LateInhibits().empty());

  // Each question builds its arguments before it meets the missing bus:
  // a thousand rounds of all three must not hold on to them.
  const auto Round = [&] {
    for (int I = 0; I < 1000; ++I) {
      try {
        Bus.Owner(Power);
      } catch (const std::runtime_error& Error) {
        EXPECT_EQ(Error.what(), First);
      }
      EXPECT_THROW(Bus.Inhibit(Power, ":1.5"), std::runtime_error);
      EXPECT_THROW(Bus.UnInhibit(Power, ":1.5", 1), std::runtime_error);
    }
  };
  Round(); // the allocator's own caches filled
  const size_t Before = mallinfo2().uordblks;
  for (int I = 0; I < 10; ++I)
    Round();
  const size_t After = mallinfo2().uordblks;
  // A leaked argument is some 100 bytes: 3 MB here.
  EXPECT_LT(After, Before + 64 * 1024) << "bytes in use grew from " << Before << " to " << After;
}

} // namespace
