/*
 * Checks the tray window's rules as a table, without a window or display. Each row gives the flags
 * before, an event and a screen size, and expects the flags after and the actions. The expected
 * actions are put together from MoveTo and With, and Describe turns both sides into text for
 * comparison.
 */
#include "rules/Visibility.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TFlags {
  bool FirstShow;
  bool Restoring;
  bool IgnoreStateChange;
  // EXPECT_EQ needs this to compare flags; a flag added to TFlags must be added here too, or a
  // wrong value would go unseen.
  bool operator==(const TFlags& Other) const
  {
    return FirstShow == Other.FirstShow && Restoring == Other.Restoring
           && IgnoreStateChange == Other.IgnoreStateChange;
  }
};

// GoogleTest prints a failed comparison through this operator, so the flags can be read by name
// and not as raw bytes.
std::ostream& operator<<(std::ostream& Out, const TFlags& Flags)
{
  return Out << "{first " << Flags.FirstShow << ", restoring " << Flags.Restoring << ", ignore "
             << Flags.IgnoreStateChange << "}";
}

TVisibilityActions MoveTo(int Left, int Top)
{
  TVisibilityActions Actions;
  Actions.Move = true;
  Actions.Left = Left;
  Actions.Top = Top;
  return Actions;
}

// Flag is a pointer to a member and picks which bool to set. Actions is taken by value, so None
// and Corner stay unchanged and calls can be nested to set several flags.
TVisibilityActions With(TVisibilityActions Actions, bool TVisibilityActions::*Flag)
{
  Actions.*Flag = true;
  return Actions;
}

// Comparing text spares TVisibilityActions an operator== and makes a failure readable: the corner
// gives "move 765,622; ". Left and Top show up only along with Move, so values left in them
// without a move are not compared.
std::string Describe(const TVisibilityActions& A)
{
  std::string Text;
  if (A.Move)
    Text += "move " + std::to_string(A.Left) + "," + std::to_string(A.Top) + "; ";
  // The first element has to name std::pair, as the list takes its type from it; bare braces have
  // none to offer.
  for (const auto& [Set, Name] : {std::pair{A.Normalise, "normalise"}, {A.Minimise, "minimise"},
                                  {A.Show, "show"}, {A.Hide, "hide"}, {A.Focus, "focus"}})
    if (Set)
      Text += std::string(Name) + "; ";
  return Text.empty() ? "nothing" : Text;
}

TEST(Visibility, TheWindowLivesInTheTray)
{
  const TSize Screen{1280, 1024};
  const TSize Window{495, 322};
  // Const without an initialiser compiles because each field has a default value; a new field
  // without one would break this line.
  const TVisibilityActions None;
  // Written as sums so the margins of 20 and 80 can be seen; they must change together with those
  // in DecideVisibility.
  const TVisibilityActions Corner = MoveTo(1280 - 495 - 20, 1024 - 322 - 80);
  const TVisibilityActions Restore =
      With(With(With(None, &TVisibilityActions::Normalise), &TVisibilityActions::Show),
           &TVisibilityActions::Focus);
  const struct {
    const char* Name;
    // In the order FirstShow, Restoring, IgnoreStateChange, as in After: {true, false, true} is a
    // first show with a state report still to be swallowed.
    TFlags Before;
    TVisibilityEvent Event;
    TSize Screen;
    TFlags After;
    TVisibilityActions Actions;
  } Cases[] = {
      {"the first show, at start-up, never reaches the screen", {true, false, true},
       TVisibilityEvent::Shown, Screen, {false, false, true},
       With(With(Corner, &TVisibilityActions::Minimise), &TVisibilityActions::Hide)},
      {"a later show places it bottom-right", {false, false, false}, TVisibilityEvent::Shown, Screen,
       {false, false, false}, Corner},
      {"bottom-right of any screen", {false, false, false}, TVisibilityEvent::Shown, {1920, 1080},
       {false, false, false}, MoveTo(1920 - 495 - 20, 1080 - 322 - 80)},
      {"the first state report is swallowed", {false, false, true},
       TVisibilityEvent::ReportedMinimised, Screen, {false, false, false}, None},
      {"whatever state it reports", {false, true, true}, TVisibilityEvent::ReportedNormal, Screen,
       {false, true, false}, None},
      {"minimised by the user: hidden into the tray", {false, false, false},
       TVisibilityEvent::ReportedMinimised, Screen, {false, false, false},
       With(None, &TVisibilityActions::Hide)},
      {"a minimise while a restore is under way does not hide it", {false, true, false},
       TVisibilityEvent::ReportedMinimised, Screen, {false, true, false}, None},
      {"the normal state ends the restore and shows it", {false, true, false},
       TVisibilityEvent::ReportedNormal, Screen, {false, false, false},
       With(None, &TVisibilityActions::Show)},
      {"a tray click restores, shows and focuses it", {false, false, false},
       TVisibilityEvent::TrayClick, Screen, {false, true, false}, Restore},
      {"a tray click before the first report starts no restore", {false, false, true},
       TVisibilityEvent::TrayClick, Screen, {false, false, true}, Restore},
  };
  for (const auto& Case : Cases) {
    // A copy, since DecideVisibility changes the flags through references and the table is const.
    TFlags Flags = Case.Before;
    const TVisibilityActions Actions = DecideVisibility(
        Case.Event, Flags.FirstShow, Flags.Restoring, Flags.IgnoreStateChange, Case.Screen, Window);
    EXPECT_EQ(Flags, Case.After) << Case.Name;
    EXPECT_EQ(Describe(Actions), Describe(Case.Actions)) << Case.Name;
  }
}

} // namespace
