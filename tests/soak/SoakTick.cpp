// Long run of the monitor's tick against the fake ps and xfconf-query:
// games come and go, at times more watched programs run than the table has
// rows, watch lists change (duplicates, empty lines, blanks, line break
// styles) and commands fail now and then. Every tick is held to the
// invariants the tick's fuzzer checks too (tests/support/TickInvariants).
//
// Usage: SoakTick [ticks] [seed]   (defaults: 100000 ticks, seed 1)
#include "monitor/MonitorTick.h"
#include "tests/support/FakeCommands.h"
#include "tests/support/TickInvariants.h"
#include "watchlist/ListText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs this long must have met every situation the world can produce.
const long CoverageTicks = 5000;

// The programs that run, the watch list, and the faults to inject, moving
// through a cycle of phases so a few thousand ticks meet every situation.
class TWorld {
public:
  static constexpr int CycleLength = 400;

  explicit TWorld(unsigned long long Seed) : Random(Seed)
  {
    for (int I = 0; I < 240; ++I)
      Pool.push_back("game-" + std::to_string(I));
    for (const char* Name : {"Web Content", "my game:x", "Игра", "wine64-preloader", "a", "steam",
                             "name  with  blanks", "hl2_linux", "dota2", "UE4Editor-Linux",
                             // longer than ps shows: cut between letters and inside one
                             "Qwzgame.bin.x86_64", "игрушкаигра", "abcdefghijklmnж"})
      Pool.push_back(Name);
    // Always running; near misses of list names must never match.
    Background = {"systemd", "bash", "Xorg", "xfwm4", "kworker/0:1", "kworker/u8:2-events",
                  "Steam", "steam ", "GAME-1", "game-1x", "game", "dbus-daemon", "ps"};
  }

  std::vector<std::string> Pool;
  std::vector<std::string> Background;
  std::vector<std::string> Running; // watched-candidate processes, duplicates allowed
  std::string ListText;
  std::vector<std::string> ListLines; // what the text must read back as
  std::mt19937_64 Random;

  bool Chance(double P) { return std::uniform_real_distribution<double>(0, 1)(Random) < P; }
  size_t Pick(size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(Random); }

  // The list's names, kept with the list: the world asks for them often.
  const std::set<std::string>& Watched() const { return WatchedNames; }

  // A list of Distinct names from the pool, some repeated, some empty lines
  // and lines that can never match, in one line break style.
  void NewList(size_t Distinct)
  {
    std::vector<std::string> Names = Pool;
    std::shuffle(Names.begin(), Names.end(), Random);
    Names.resize(std::min(Distinct, Names.size()));
    std::vector<std::string> Lines = Names;
    const size_t Repeats = Distinct == 0 ? 0 : Pick(Distinct / 4 + 2);
    for (size_t I = 0; I < Repeats; ++I)
      Lines.push_back(Names[Pick(Names.size())]);
    const size_t Empties = Pick(6);
    for (size_t I = 0; I < Empties; ++I)
      Lines.push_back("");
    if (Chance(0.3))
      Lines.push_back(" game-3"); // ps never prints a name with a leading blank
    std::shuffle(Lines.begin(), Lines.end(), Random);
    SetList(Lines);
  }

  void SetList(const std::vector<std::string>& Lines)
  {
    static const char* const Breaks[] = {"\n", "\r\n", "\r"};
    const std::string Break = Breaks[Pick(3)];
    std::string Text;
    for (size_t I = 0; I < Lines.size(); ++I)
      Text += (I ? Break : "") + Lines[I];
    // A last empty line needs its break to count; otherwise the break is
    // optional, as a user leaves it.
    if (!Lines.empty() && (Lines.back().empty() || Chance(0.7)))
      Text += Break;
    ListText = Text;
    ListLines = Lines;
    WatchedNames.clear();
    for (const std::string& Line : Lines)
      if (!Line.empty())
        WatchedNames.insert(Line);
  }

  // Starts one of From; returns its name, "" when From is empty.
  std::string Arrive(const std::vector<std::string>& From)
  {
    if (From.empty())
      return "";
    const std::string Name = From[Pick(From.size())];
    Running.insert(Running.begin() + Pick(Running.size() + 1), Name);
    return Name;
  }

  void Leave()
  {
    if (!Running.empty())
      Running.erase(Running.begin() + Pick(Running.size()));
  }

  size_t WatchedRunning() const
  {
    std::set<std::string> Found;
    for (const std::string& Name : Running)
      if (WatchedNames.count(Name))
        Found.insert(Name);
    return Found.size();
  }

  struct TConditions {
    bool Faults;    // commands may fail now and then
    bool OffBroken; // switching compositing off fails every time
  };

  // Moves the world one tick on.
  TConditions Step(long Tick)
  {
    const long Phase = Tick % CycleLength;
    // Every other cycle the switch is broken through a storm, so the table
    // fills up while game mode stays off; at its end everything quits as one
    // more game starts. A quiet spell before lets game mode end first.
    const bool BrokenCycle = (Tick / CycleLength) % 2 == 1;
    const bool Broken = BrokenCycle && Phase >= 110 && Phase < 260;
    const bool Quiet = BrokenCycle && Phase >= 110 && Phase < 120;
    if (BrokenCycle && Phase == 110)
      Running.clear();
    if (Phase == 0)
      NewList(1 + Pick(12));
    else if (Phase == 120)
      NewList(150 + Pick(80)); // a storm needs more names than the table has rows
    else if ((Phase < 110 || Phase >= 320) && Chance(0.01)) {
      switch (Pick(4)) {
      case 0: SetList({}); break;               // monitoring stops
      case 1: SetList({"", "", ""}); break;     // lines, but nothing to match
      case 2: NewList(1 + Pick(8)); break;
      default: NewList(100 + Pick(150)); break;
      }
    }
    // ps never prints a name with a leading blank, so such list lines only
    // ever stay on the list.
    std::vector<std::string> Startable;
    for (const std::string& Name : Watched())
      if (Name[0] != ' ')
        Startable.push_back(Name);
    if (Quiet) {
    } else if (Phase >= 120 && Phase < 260) {
      // Storm: watched programs pile up past the table's size.
      for (int I = 0; I < 6 && WatchedRunning() < 130; ++I)
        Arrive(Startable);
      if (Chance(0.3))
        Leave();
    } else if (Phase == 260) {
      // The storm ends with a game that did not run in it, so the full
      // table cannot know it...
      const std::set<std::string> Ran(Running.begin(), Running.end());
      std::vector<std::string> Unknown;
      for (const std::string& Name : Startable)
        if (!Ran.count(Name))
          Unknown.push_back(Name);
      Latest = Arrive(Unknown.empty() ? Startable : Unknown);
    } else if (Phase == 261) {
      // ...and everything else quits at once while it runs on.
      Running.clear();
      if (!Latest.empty())
        Running.push_back(Latest);
    } else if (Phase >= 260 && Phase < 320) {
      for (int I = 0; I < 4; ++I)
        Leave();
      if (Chance(0.2))
        Arrive(Startable);
    } else {
      // Games start and end; now and then a burst of them, or all end at
      // once and maybe another starts.
      if (Chance(0.03))
        Running.clear();
      if (Chance(0.25))
        Arrive(Startable);
      if (Chance(0.1))
        Arrive(Pool);
      if (Chance(0.3))
        Leave();
      if (Chance(0.02))
        for (int I = 0; I < 12; ++I)
          Arrive(Startable);
    }
    return {Phase >= 100, Broken}; // the first quarter runs clean
  }

  // Every process of the listing: the background, the games, at times a
  // line cut short.
  std::vector<std::string> ListingNames()
  {
    std::vector<std::string> Names = Background;
    // Games run under their file names; ps prints what it prints of them.
    for (const std::string& Name : Running)
      Names.insert(Names.begin() + Pick(Names.size() + 1), AsPsPrints(Name));
    if (Chance(0.05))
      Names.push_back(""); // a line cut short: no name at all
    return Names;
  }

private:
  std::set<std::string> WatchedNames;
  std::string Latest; // the game that outlasts the storm
};

struct TCoverage {
  long TableFullTicks = 0, FullAndNewcomer = 0, FullTableEnded = 0, Activations = 0;
  long CrowdedActivations = 0, Deactivations = 0, PsFailures = 0, OffFailures = 0, OnFailures = 0;
  long StopTicks = 0;
  size_t MostWatchedRunning = 0;
};

std::string Join(const std::vector<std::string>& Items)
{
  std::string Text = "[";
  for (size_t I = 0; I < Items.size(); ++I)
    Text += (I ? ", \"" : "\"") + Items[I] + "\"";
  return Text + "]";
}

} // namespace

int main(int argc, char** argv)
{
  const long Ticks = argc > 1 ? std::atol(argv[1]) : 100000;
  const unsigned long long Seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (Ticks <= 0) {
    std::fprintf(stderr, "usage: %s [ticks > 0] [seed]\n", argv[0]);
    return 2;
  }

  TWorld World(Seed);
  TFakeCommands System;
  TTickInvariants Invariants;
  const TKnownProcesses& Table = Invariants.GameMode().KnownProcesses();
  TCoverage Seen;
  long Passed = 0, Failed = 0;

  for (long Tick = 0; Tick < Ticks; ++Tick) {
    const TWorld::TConditions Now = World.Step(Tick);
    System.Running = World.ListingNames();
    // Line 0 is the header whatever it says: now and then it reads like the
    // line of a watched program.
    System.Header = World.Chance(0.02) && !World.Watched().empty() ? PsListing({*World.Watched().begin()})[1]
                                                                   : PsHeader;
    System.PsFails = Now.Faults && World.Chance(0.01);
    System.OffFails = Now.OffBroken || (Now.Faults && World.Chance(0.05));
    System.OnFails = Now.Faults && World.Chance(0.1);

    std::vector<std::string> Problems;
    const std::vector<std::string> WatchList = WatchListLines(World.ListText);
    if (WatchList != World.ListLines)
      Problems.push_back("the list text reads back as " + Join(WatchList) + ", not " + Join(World.ListLines));
    const std::vector<std::string> TableBefore = UsedRowNames(Table);
    const bool ModeBefore = Invariants.GameMode().On();

    // On a thread of its own, as the program runs each check, so that
    // ThreadSanitizer sees the hand-over both ways.
    std::vector<std::string> Broken;
    std::thread Check([&] { Broken = Invariants.Tick(WatchList, System); });
    Check.join();
    for (const std::string& Problem : Broken)
      Problems.push_back(Problem);

    const TTickInvariants::TFacts& Facts = Invariants.Last();
    if (WatchList.empty()) {
      ++Seen.StopTicks;
    } else if (Facts.PsFailed) {
      ++Seen.PsFailures;
    } else {
      if (Facts.FreeRowsBefore == 0) {
        ++Seen.TableFullTicks;
        Seen.FullAndNewcomer += Facts.Newcomers > 0;
        Seen.FullTableEnded += Facts.AllOfAFullTableEnded;
      }
      Seen.MostWatchedRunning = std::max(Seen.MostWatchedRunning, Facts.WatchedRunning);
      Seen.Activations += Facts.Activated;
      Seen.CrowdedActivations += Facts.ActivatedWithoutRoom;
      Seen.Deactivations += Facts.Deactivated;
      for (const TFakeCommands::TCall& Call : System.Calls)
        if (Call.Threw)
          ++(Call.CommandLine == CompositingOffCommand ? Seen.OffFailures : Seen.OnFailures);
    }

    if (Problems.empty()) {
      ++Passed;
      continue;
    }
    ++Failed;
    if (Failed <= 10) {
      std::fprintf(stderr, "tick %ld (seed %llu) failed:\n", Tick, Seed);
      std::fprintf(stderr, "  list: %s\n  processes: %s\n  failing ps/off/on: %d%d%d\n"
                   "  game mode before: %s, after: %s\n  table before: %s\n  table after: %s\n  commands: %s\n",
                   Join(WatchList).c_str(), Join(System.Running).c_str(), System.PsFails.load(), System.OffFails.load(),
                   System.OnFails.load(), ModeBefore ? "on" : "off", Invariants.GameMode().On() ? "on" : "off", Join(TableBefore).c_str(),
                   Join(UsedRowNames(Table)).c_str(), Join(System.CommandLines()).c_str());
      for (const std::string& Problem : Problems)
        std::fprintf(stderr, "  - %s\n", Problem.c_str());
    }
  }

  std::printf("ticks %ld, seed %llu: table full %ld ticks (%ld with a newcomer), most watched running %zu, "
              "all of a full table ended %ld, activations %ld (%ld with no room), deactivations %ld, "
              "failed ps %ld, off %ld, on %ld, stopped %ld\n",
              Ticks, Seed, Seen.TableFullTicks, Seen.FullAndNewcomer, Seen.MostWatchedRunning,
              Seen.FullTableEnded, Seen.Activations, Seen.CrowdedActivations, Seen.Deactivations,
              Seen.PsFailures, Seen.OffFailures, Seen.OnFailures, Seen.StopTicks);
  // A long run that never met a situation proves nothing about it.
  if (Ticks >= CoverageTicks) {
    const std::pair<const char*, bool> Reached[] = {
        {"a full table", Seen.TableFullTicks > 0},
        {"a newcomer while the table is full", Seen.FullAndNewcomer > 0},
        {"more watched programs than rows", Seen.MostWatchedRunning > TKnownProcesses::RowCount},
        {"an activation", Seen.Activations > 0},
        {"every program of a full table ending while another runs", Seen.FullTableEnded > 0},
        {"an activation with no room for the newcomer", Seen.CrowdedActivations > 0},
        {"a deactivation", Seen.Deactivations > 0},
        {"a failing ps", Seen.PsFailures > 0},
        {"a failing switch off", Seen.OffFailures > 0},
        {"a failing switch on", Seen.OnFailures > 0},
        {"an empty list", Seen.StopTicks > 0},
    };
    for (const auto& [What, Happened] : Reached)
      if (!Happened) {
        std::fprintf(stderr, "the run never reached %s\n", What);
        ++Failed;
      }
  }
  std::printf("%ld passed, %ld failed\n", Passed, Failed);
  return Failed == 0 ? 0 : 1;
}
