/*
 * Plays stories of ticks, each against a TTickErrors of its own, and checks which errors leave
 * Run. The steps of a story run in order, as the outcome of a tick depends on those before it.
 */
#include "monitor/TickErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Each step is one tick: the message it fails with ("" for a clean tick), or
// "apply" for the user applying the list in between, or "busy"/"free" for
// another dialog opening and closing; Shown says whether the tick's error
// goes on towards the dialog.
struct TStep {
  const char* Fails;
  bool Shown;
};

struct TStory {
  const char* Name;
  std::vector<TStep> Steps;
};

const char* const Apply = "apply";
const char* const Busy = "busy";
const char* const Free = "free";
const char* const NoPs = "Executable not found: \"ps\"";
const char* const XfconfFails = "Command \"xfconf-query\" failed with exit status 1";

TEST(TickErrors, ShowEachFailureOnceUntilATickWorksOrTheListIsApplied)
{
  const TStory Stories[] = {
      {"the same failure every tick is shown once", {{NoPs, true}, {NoPs, false}, {NoPs, false}}},
      {"a different message is shown at once",
       {{NoPs, true}, {XfconfFails, true}, {XfconfFails, false}, {NoPs, true}}},
      {"a clean tick forgets what was shown", {{NoPs, true}, {"", false}, {NoPs, true}, {NoPs, false}}},
      {"applying the list forgets it too", {{NoPs, true}, {NoPs, false}, {Apply, false}, {NoPs, true}}},
      {"clean ticks alone show nothing", {{"", false}, {"", false}}},
      {"an error that met another open dialog is shown once that has closed",
       {{Busy, false}, {NoPs, true}, {NoPs, true}, {Free, false}, {NoPs, true}, {NoPs, false}}},
  };
  for (const TStory& Story : Stories) {
    TTickErrors Errors;
    bool DialogOpen = false;
    int TickNumber = 0;
    for (const TStep& Step : Story.Steps) {
      // A std::string, so that the comparisons below look at the characters and not at the
      // pointers.
      const std::string Fails = Step.Fails;
      if (Fails == Apply) {
        Errors.Forget();
        continue;
      }
      if (Fails == Busy || Fails == Free) {
        DialogOpen = Fails == Busy;
        continue;
      }
      ++TickNumber;
      // Tells a swallowed error from a tick that was never called: both would leave Shown empty.
      bool Ran = false;
      std::string Shown;
      try {
        Errors.Run([&] {
          Ran = true;
          if (!Fails.empty())
            throw std::runtime_error(Fails);
        }, [&] { return DialogOpen; });
      } catch (const std::runtime_error& Error) {
        Shown = Error.what();
      }
      EXPECT_TRUE(Ran) << Story.Name << ", tick " << TickNumber;
      // In the last story NoPs gets out twice while the dialog is open, as neither is remembered.
      // After Free it gets out once more, is remembered, and the next one is swallowed.
      EXPECT_EQ(Shown, Step.Shown ? Fails : "") << Story.Name << ", tick " << TickNumber;
    }
  }
}

TEST(TickErrors, AnErrorOfAnotherKindAlwaysGoesThrough)
{
  TTickErrors Errors;
  // The second round would be quiet if the first had been remembered, but Run catches only
  // std::exception and an int passes it by.
  for (int I = 0; I < 2; ++I)
    EXPECT_THROW(Errors.Run([] { throw 42; }), int);
}

} // namespace
