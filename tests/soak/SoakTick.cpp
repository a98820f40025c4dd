// Long run of the monitor's tick against a fake "ps -A" and a fake
// xfconf-query: games come and go, at times more watched programs run than
// the table has rows, watch lists change (duplicates, empty lines, blanks,
// line break styles) and commands fail now and then. Every tick is checked
// against what the tick must have done, worked out from the state before it.
//
// Usage: SoakTick [ticks] [seed]   (defaults: 100000 ticks, seed 1)
#include "monitor/MonitorTick.h"
#include "watchlist/ListText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs this long must have met every situation the world can produce.
const long CoverageTicks = 5000;

const char* const NoneFoundLine = "Не найдено ни одного запущенного процесса из списка...";
const char* const DeactivationLine = "Деактивация игрового режима.";

std::string ActivationLine(const std::string& Name)
{
  return "Найден процесс " + Name + ". Активация игрового режима.";
}

// Plays ps and xfconf-query. Every command and every log line joins one
// timeline so the order within a tick can be checked.
class TFakeSystem : public TCommandRunner {
public:
  std::vector<std::string> ListingNames; // one per process, duplicates allowed
  bool PsFails = false;
  bool OffFails = false;
  bool OnFails = false;
  bool Compositing = true; // what xfwm4 would be doing
  std::vector<std::string> Timeline;
  std::vector<std::string> Faults; // misuse seen while the tick ran

  std::vector<std::string> Run(const std::string& CommandLine, bool Capture) override
  {
    if (CommandLine == ProcessListCommand) {
      Timeline.push_back("ps");
      if (!Capture)
        Faults.push_back("ps run without capturing its output");
      if (PsFails)
        throw std::runtime_error("Executable not found: \"ps\"");
      return Listing();
    }
    const bool Off = CommandLine == CompositingOffCommand;
    if (!Off && CommandLine != CompositingOnCommand) {
      Faults.push_back("unexpected command: " + CommandLine);
      return {};
    }
    if (Capture)
      Faults.push_back("compositor command run with its output captured");
    Timeline.push_back(Off ? "off" : "on");
    if (Off ? OffFails : OnFails)
      throw std::runtime_error("Command \"xfconf-query\" failed with exit status 1");
    // Only successful switches change the desktop, so they must alternate.
    if (Compositing != Off)
      Faults.push_back(std::string("compositing switched ") + (Off ? "off" : "on") + " while already "
                       + (Off ? "off" : "on"));
    Compositing = !Off;
    return {};
  }

private:
  // The columns as procps prints them; the name is everything after TIME.
  std::vector<std::string> Listing() const
  {
    std::vector<std::string> Lines{"    PID TTY          TIME CMD"};
    int Pid = 300;
    for (const std::string& Name : ListingNames) {
      char Columns[64];
      std::snprintf(Columns, sizeof Columns, "%7d %-8s %02d:%02d:%02d ", Pid, Pid % 7 ? "?" : "pts/0",
                    Pid % 24, Pid % 60, (Pid * 7) % 60);
      Lines.push_back(Columns + Name);
      Pid += 1 + Pid % 3;
    }
    return Lines;
  }
};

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
                             "name  with  blanks", "hl2_linux", "dota2", "UE4Editor-Linux"})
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

  std::vector<std::string> ListingNames()
  {
    std::vector<std::string> Names = Background;
    for (const std::string& Name : Running)
      Names.insert(Names.begin() + Pick(Names.size() + 1), Name);
    if (Chance(0.05))
      Names.push_back(""); // a line cut short: no name at all
    return Names;
  }

private:
  std::set<std::string> WatchedNames;
  std::string Latest; // the game that outlasts the storm
};

struct TCoverage {
  long CleanTicks = 0, StopTicks = 0, TableFullTicks = 0, FullAndNewcomer = 0;
  long FullTableEnded = 0, Activations = 0, CrowdedActivations = 0, Deactivations = 0;
  long PsFailures = 0, OffFailures = 0, OnFailures = 0;
  size_t MostWatchedRunning = 0;
};

std::string Quote(const std::string& S)
{
  return "\"" + S + "\"";
}

std::string Join(const std::vector<std::string>& Items)
{
  std::string Text = "[";
  for (size_t I = 0; I < Items.size(); ++I)
    Text += (I ? ", " : "") + Quote(Items[I]);
  return Text + "]";
}

std::vector<std::string> RowNames(const TKnownProcesses& Table)
{
  std::vector<std::string> Names;
  for (size_t Row = 1; Row <= TKnownProcesses::RowCount; ++Row)
    Names.push_back(Table.Row(Row).Name);
  return Names;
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
  TFakeSystem System;
  TKnownProcesses Table;
  bool GameMode = false;
  TCoverage Seen;
  long Passed = 0, Failed = 0;

  for (long Tick = 0; Tick < Ticks; ++Tick) {
    const TWorld::TConditions Now = World.Step(Tick);
    System.ListingNames = World.ListingNames();
    System.PsFails = Now.Faults && World.Chance(0.01);
    System.OffFails = Now.OffBroken || (Now.Faults && World.Chance(0.05));
    System.OnFails = Now.Faults && World.Chance(0.1);
    System.Timeline.clear();
    System.Faults.clear();

    std::vector<std::string> Problems;
    // The message is only put together when the check fails.
    auto Check = [&](bool Holds, auto&& What) {
      if (!Holds)
        Problems.push_back(What());
    };

    const std::vector<std::string> WatchList = WatchListLines(World.ListText);
    if (WatchList != World.ListLines)
      Problems.push_back("the list text reads back as " + Join(WatchList) + ", not " + Join(World.ListLines));

    // What this tick must do, from the state before it.
    const std::vector<std::string> Before = RowNames(Table);
    const bool ModeBefore = GameMode;
    const bool ConsistentBefore = ModeBefore == !Table.Empty();
    const std::set<std::string>& Watched = World.Watched();
    const std::set<std::string> Known(Before.begin(), Before.end());
    std::set<std::string> RunningWatched;
    std::vector<std::string> Newcomers; // watched, not in the table, in listing order
    for (const std::string& Name : System.ListingNames) {
      if (!Watched.count(Name))
        continue;
      RunningWatched.insert(Name);
      if (!Known.count(Name) && std::find(Newcomers.begin(), Newcomers.end(), Name) == Newcomers.end())
        Newcomers.push_back(Name);
    }
    const size_t FreeRows = std::count(Before.begin(), Before.end(), "");
    if (FreeRows == 0 && !WatchList.empty() && !System.PsFails) {
      ++Seen.TableFullTicks;
      Seen.FullAndNewcomer += !Newcomers.empty();
    }
    Seen.MostWatchedRunning = std::max(Seen.MostWatchedRunning, RunningWatched.size());

    // Rows keep their place. Programs that have ended free their rows
    // first; newcomers then take the lowest free rows, in order, as long as
    // there are some.
    std::vector<std::string> Forgotten = Before;
    for (std::string& Name : Forgotten)
      if (!Name.empty() && !RunningWatched.count(Name))
        Name.clear();
    const auto IsRunning = [&](const std::string& Name) { return RunningWatched.count(Name) == 1; };
    if (FreeRows == 0 && !WatchList.empty() && !System.PsFails && !RunningWatched.empty()
        && std::none_of(Before.begin(), Before.end(), IsRunning))
      ++Seen.FullTableEnded;
    std::vector<std::string> After = Forgotten;
    size_t Stored = 0;
    for (std::string& Name : After)
      if (Name.empty() && Stored < Newcomers.size())
        Name = Newcomers[Stored++];
    const bool AfterEmpty = std::count(After.begin(), After.end(), "") == static_cast<long>(After.size());

    std::vector<std::string> Expected;
    bool ExpectThrow = false;
    bool ModeAfter = ModeBefore;
    std::vector<std::string> TableAfter = After;
    bool Forgets = !WatchList.empty(); // the tick gets as far as freeing rows
    const bool Activating = !ModeBefore && !Newcomers.empty();
    if (WatchList.empty()) {
      TableAfter = Before;
    } else if (System.PsFails) {
      Expected = {"ps"};
      ExpectThrow = true;
      Forgets = false;
      TableAfter = Before;
      ++Seen.PsFailures;
    } else if (Activating) {
      Expected = {"ps", "off"};
      if (System.OffFails) {
        // The failure ends the tick at the first newcomer: it alone has
        // been stored.
        ExpectThrow = true;
        TableAfter = Forgotten;
        const auto Free = std::find(TableAfter.begin(), TableAfter.end(), "");
        if (Free != TableAfter.end())
          *Free = Newcomers.front();
        ++Seen.OffFailures;
      } else {
        Expected.push_back("log: " + ActivationLine(Newcomers.front()));
        ModeAfter = true;
        ++Seen.Activations;
        Seen.CrowdedActivations += Stored == 0;
      }
    } else if (ModeBefore && AfterEmpty) {
      // Compositing comes back before the log says so; a failed switch back
      // logs nothing and leaves game mode on for the next tick to retry.
      Expected = {"ps", "on"};
      if (System.OnFails) {
        ExpectThrow = true;
        ++Seen.OnFailures;
      } else {
        Expected.push_back(std::string("log: ") + NoneFoundLine);
        Expected.push_back(std::string("log: ") + DeactivationLine);
        ModeAfter = false;
        ++Seen.Deactivations;
      }
    } else {
      Expected = {"ps"};
    }

    bool Threw = false;
    TTickOutcome Outcome = TTickOutcome::Checked;
    try {
      Outcome = MonitorTick(WatchList, GameMode, Table, System,
                            [&](const std::string& Line) { System.Timeline.push_back("log: " + Line); });
    } catch (const std::runtime_error&) {
      Threw = true;
    } catch (...) {
      Problems.push_back("the tick threw something other than std::runtime_error");
      Threw = true;
    }

    for (const std::string& Fault : System.Faults)
      Problems.push_back(Fault);
    Check(Threw == ExpectThrow, [&] {
      return std::string(Threw ? "the tick failed unexpectedly" : "a failing command did not end the tick");
    });
    if (System.Timeline != Expected)
      Problems.push_back("commands and log lines were " + Join(System.Timeline) + ", expected "
                         + Join(Expected));
    if (!Threw)
      Check((Outcome == TTickOutcome::StopMonitoring) == WatchList.empty(), [&] {
        return std::string(WatchList.empty() ? "an empty list did not stop monitoring"
                                             : "monitoring stopped with a list");
      });
    Check(GameMode == ModeAfter, [&] {
      return std::string("game mode is ") + (GameMode ? "on" : "off") + ", expected "
             + (ModeAfter ? "on" : "off");
    });
    Check(System.Compositing == !GameMode,
          [] { return std::string("game mode and the desktop's compositing disagree"); });

    const std::vector<std::string> Rows = RowNames(Table);
    if (Rows != TableAfter)
      Problems.push_back("the table holds " + Join(Rows) + ", expected " + Join(TableAfter));
    std::set<std::string> Distinct;
    for (size_t Row = 1; Row <= TKnownProcesses::RowCount; ++Row) {
      const TKnownProcess& Entry = Table.Row(Row);
      if (Entry.Name.empty())
        continue;
      Check(Distinct.insert(Entry.Name).second,
            [&] { return "the table holds " + Quote(Entry.Name) + " twice"; });
      if (Forgets) {
        Check(Watched.count(Entry.Name) == 1,
              [&] { return "the table holds " + Quote(Entry.Name) + ", which is not on the list"; });
        Check(RunningWatched.count(Entry.Name) == 1,
              [&] { return "the table holds " + Quote(Entry.Name) + ", which is not running"; });
        Check(Entry.Seen == "1", [&] { return "row " + std::to_string(Row) + " kept without being seen"; });
      }
    }
    for (const std::string& Event : System.Timeline) {
      const std::string Prefix = "log: Найден процесс ";
      if (Event.compare(0, Prefix.size(), Prefix) != 0)
        continue;
      std::string Name = Event.substr(Prefix.size());
      const std::string Suffix = ". Активация игрового режима.";
      const size_t Cut = Name.size() - std::min(Name.size(), Suffix.size());
      if (Name.compare(Cut, std::string::npos, Suffix) == 0)
        Name.resize(Cut);
      Check(Watched.count(Name) && RunningWatched.count(Name) && !Known.count(Name),
            [&] { return "activation logged for " + Quote(Name) + ", not a program just started"; });
    }
    // What the user sees: unless a switch has failed, game mode is on
    // exactly while a watched program runs, and the table knows one.
    if (ConsistentBefore && !Threw && !WatchList.empty()) {
      ++Seen.CleanTicks;
      Check(GameMode == !RunningWatched.empty(), [&] {
        return std::string("game mode is ") + (GameMode ? "on while no watched program runs"
                                                        : "off while a watched program runs");
      });
      Check(Table.Empty() == RunningWatched.empty(), [&] {
        return std::string("the table is ") + (Table.Empty() ? "empty while a watched program runs"
                                                             : "not empty while no watched program runs");
      });
    }
    Seen.StopTicks += WatchList.empty();

    if (Problems.empty()) {
      ++Passed;
      continue;
    }
    ++Failed;
    if (Failed <= 10) {
      std::fprintf(stderr, "tick %ld (seed %llu) failed:\n", Tick, Seed);
      std::fprintf(stderr, "  list: %s\n  processes: %s\n  game mode before: %s\n  table before: %s\n",
                   Join(WatchList).c_str(), Join(System.ListingNames).c_str(), ModeBefore ? "on" : "off",
                   Join(Before).c_str());
      for (const std::string& Problem : Problems)
        std::fprintf(stderr, "  - %s\n", Problem.c_str());
    }
  }

  std::printf("ticks %ld, seed %llu: table full %ld ticks (%ld with a newcomer), most watched running %zu, "
              "all of a full table ended %ld, activations %ld (%ld with no room), deactivations %ld, "
              "failed ps %ld, off %ld, on %ld, stopped %ld, clean %ld\n",
              Ticks, Seed, Seen.TableFullTicks, Seen.FullAndNewcomer, Seen.MostWatchedRunning,
              Seen.FullTableEnded, Seen.Activations, Seen.CrowdedActivations, Seen.Deactivations,
              Seen.PsFailures, Seen.OffFailures, Seen.OnFailures, Seen.StopTicks, Seen.CleanTicks);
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
