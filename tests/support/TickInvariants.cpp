#include "tests/support/TickInvariants.h"

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <set>
#include <stdexcept>

namespace {

const std::string ActivationPrefix = "log: Найден процесс ";
const std::string ActivationSuffix = ". Активация игрового режима.";
const std::string NoneFound = "log: Не найдено ни одного запущенного процесса из списка...";
const std::string Deactivation = "log: Деактивация игрового режима.";

std::vector<std::string> RowNames(const TKnownProcesses& Table)
{
  std::vector<std::string> Names;
  for (size_t Row = 1; Row <= TKnownProcesses::RowCount; ++Row)
    Names.push_back(Table.Row(Row).Name);
  return Names;
}

std::string Quote(const std::string& Text)
{
  return "\"" + Text + "\"";
}

} // namespace

std::string AsPsPrints(const std::string& FileName)
{
  const std::string Kept = FileName.substr(0, 15);
  static const locale_t Utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t());
  if (!Utf8)
    throw std::runtime_error("no C.UTF-8 locale");
  const locale_t Before = uselocale(Utf8);
  std::string Printed;
  std::mbstate_t State{};
  // ps decodes the name in a UTF-8 locale and prints what the C library
  // calls printable; a "?" stands for each byte that is no character and for
  // each character it does not print. No file name holds a NUL: a line that
  // does is taken byte by byte, the NUL unprinted.
  const char* Byte = Kept.data();
  const char* const End = Byte + Kept.size();
  while (Byte < End) {
    wchar_t Wide = 0;
    const size_t Length = std::mbrtowc(&Wide, Byte, static_cast<size_t>(End - Byte), &State);
    if (Length == static_cast<size_t>(-1) || Length == static_cast<size_t>(-2)) {
      State = std::mbstate_t{};
      Printed += '?';
      ++Byte;
    } else if (Length <= 1) {
      Printed += std::iswprint(Wide) ? *Byte : '?';
      ++Byte;
    } else {
      if (std::iswprint(Wide))
        Printed.append(Byte, Length);
      else
        Printed += '?';
      Byte += Length;
    }
  }
  uselocale(Before);
  return Printed;
}

std::vector<std::string> UsedRowNames(const TKnownProcesses& Table)
{
  std::vector<std::string> Names;
  for (size_t Row = 1; Row <= TKnownProcesses::RowCount; ++Row)
    if (!Table.Row(Row).Name.empty())
      Names.push_back(Table.Row(Row).Name);
  return Names;
}

std::vector<std::string> TTickInvariants::Tick(const std::vector<std::string>& WatchList, TFakeCommands& Commands)
{
  std::vector<std::string> Broken;
  const auto Check = [&](bool Holds, const std::string& Invariant) {
    if (!Holds)
      Broken.push_back(Invariant);
  };

  // The world before the tick, as the tick will see it.
  std::set<std::string> Watched;
  // A line of up to 15 bytes is compared as it is; a longer one stands for
  // the process of that file name, as ps prints it (worked out apart from
  // the program).
  for (const std::string& Line : WatchList)
    if (!Line.empty())
      Watched.insert(Line.size() > 15 ? AsPsPrints(Line) : Line);
  const std::vector<std::string> Before = RowNames(Mode.KnownProcesses());
  const std::set<std::string> KnownBefore(Before.begin(), Before.end());
  const bool ModeBefore = Mode.On();
  std::set<std::string> Present;
  std::string FirstNewcomer;
  Facts = TFacts{};
  if (!Commands.PsFails) {
    // The names ps lists, known from the processes themselves rather than
    // read back from the listing's lines: a name is the whole last column,
    // blanks and colons included, less the blanks it starts with (no reader
    // can tell those from the columns' padding); the first line is the
    // header, whatever it holds.
    Check(!Commands.Output, "the invariants know the listing from its processes");
    for (const std::string& Process : Commands.Running) {
      const std::string Name = Process.substr(std::min(Process.find_first_not_of(" \t"), Process.size()));
      if (!Watched.count(Name))
        continue;
      Present.insert(Name);
      if (!KnownBefore.count(Name) && FirstNewcomer.empty())
        FirstNewcomer = Name;
    }
  }
  for (const std::string& Name : Present)
    Facts.Newcomers += !KnownBefore.count(Name);
  Facts.WatchedRunning = Present.size();
  Facts.FreeRowsBefore = static_cast<size_t>(std::count(Before.begin(), Before.end(), ""));
  Facts.AllOfAFullTableEnded =
      Facts.FreeRowsBefore == 0 && !Present.empty()
      && std::none_of(Before.begin(), Before.end(), [&](const std::string& Name) { return Present.count(Name) == 1; });

  Commands.Calls.clear();
  Commands.Timeline = &Facts.Events;
  TTickOutcome Outcome = TTickOutcome::Checked;
  try {
    Outcome = Mode.Tick(WatchList, Commands, [&](const std::string& Line) { Facts.Events.push_back("log: " + Line); });
  } catch (const std::runtime_error&) {
    Facts.Threw = true;
  } catch (...) {
    Facts.Threw = true;
    Broken.push_back("a tick throws only std::runtime_error");
  }
  Commands.Timeline = nullptr;
  // Notifications follow game mode: their commands run only where it
  // begins or ends, and compositing's are checked apart from them.
  std::vector<TFakeCommands::TCall> CompositingCalls;
  bool NotificationsAsked = false;
  for (const TFakeCommands::TCall& Call : Commands.Calls) {
    const bool Notifications = Call.CommandLine.rfind("xfconf-query -c xfce4-notifyd ", 0) == 0;
    NotificationsAsked = NotificationsAsked || Notifications;
    if (!Notifications)
      CompositingCalls.push_back(Call);
  }
  Check(!NotificationsAsked || Mode.On() != ModeBefore, "notifications are asked only where game mode begins or ends");
  Check(!Mode.On() || Commands.NotifyFails || Commands.DoNotDisturb == "true", "game mode holds notifications");
  // Reading the setting belongs to a switch off: it comes right before one.
  std::vector<TFakeCommands::TCall> Calls;
  for (size_t I = 0; I < CompositingCalls.size(); ++I) {
    const TFakeCommands::TCall& Call = CompositingCalls[I];
    if (Call.CommandLine != CompositingReadCommand) {
      Calls.push_back(Call);
      continue;
    }
    Check(Call.Capture && !Call.Threw, "the setting is read, captured, and here always readable");
    Check(I + 1 < CompositingCalls.size() && CompositingCalls[I + 1].CommandLine == CompositingOffCommand,
          "the setting is read right before a switch off");
  }
  const std::vector<std::string> After = RowNames(Mode.KnownProcesses());
  Facts.PsFailed = !Calls.empty() && Calls.front().CommandLine == ProcessListCommand && Calls.front().Threw;

  // Commands: ps first and captured, then at most one switch, uncaptured;
  // a tick ends with an error exactly when its last command failed.
  Check(Facts.Threw == (!Calls.empty() && Calls.back().Threw), "a tick throws exactly when its last command failed");
  if (WatchList.empty()) {
    Check(Facts.Threw || Outcome == TTickOutcome::StopMonitoring, "an empty list stops monitoring");
    if (!ModeBefore) {
      Check(Calls.empty() && !Mode.On() && After == Before,
            "outside game mode an empty list runs nothing and changes nothing");
      return Broken;
    }
    // Nobody would be left to switch compositing back on: game mode ends first.
    Check(Calls.size() == 1 && Calls[0].CommandLine == CompositingOnCommand,
          "an empty list in game mode switches compositing back on, and runs nothing else");
    if (Facts.Threw) {
      Check(Mode.On() && After == Before && Facts.Events.empty(), "a failed switch back changes nothing");
      return Broken;
    }
    CompositingOff = false;
    Facts.Deactivated = true;
    Check(!Mode.On() && UsedRowNames(Mode.KnownProcesses()).empty(), "an empty list in game mode ends it and empties the table");
    Check(Facts.Events == std::vector<std::string>{"cmd: on", NoneFound, Deactivation},
          "the end of game mode is logged after compositing came back");
    return Broken;
  }
  Check(Facts.Threw || Outcome == TTickOutcome::Checked, "a list with lines is checked");
  Check(!Calls.empty() && Calls.front().CommandLine == ProcessListCommand && Calls.front().Capture,
        "each check starts by capturing ps");
  Check(Calls.size() <= 2, "at most one compositor switch per tick");
  bool OffTried = false, OnTried = false;
  for (size_t I = 1; I < Calls.size(); ++I) {
    const bool Off = Calls[I].CommandLine == CompositingOffCommand;
    Check(Off || Calls[I].CommandLine == CompositingOnCommand, "only ps and the two compositor commands run");
    Check(!Calls[I].Capture, "compositor commands run uncaptured");
    (Off ? OffTried : OnTried) = true;
    if (Calls[I].Threw) {
      OffFailedWhileKnown = OffFailedWhileKnown || Off;
      continue;
    }
    Check(Off != CompositingOff, "switches that worked alternate, off first");
    CompositingOff = Off;
    (Off ? Facts.Activated : Facts.Deactivated) = true;
  }
  Check(Mode.On() == CompositingOff, "game mode is on exactly when the last switch that worked was off");

  // The log says what happened, after it happened, and nothing else.
  std::vector<std::string> Expected;
  if (Facts.Activated)
    Expected = {"cmd: off", ActivationPrefix + FirstNewcomer + ActivationSuffix};
  if (Facts.Deactivated)
    Expected = {"cmd: on", NoneFound, Deactivation};
  if (Facts.Events != Expected) {
    std::string Seen;
    for (const std::string& Event : Facts.Events)
      Seen += " [" + Event + "]";
    Broken.push_back("the log follows the switches that worked: the activation names the first program that "
                     "just started, the switch back is logged after it worked; seen:" + Seen);
  }

  if (Facts.PsFailed) {
    Check(After == Before && Mode.On() == ModeBefore, "a failed ps changes neither game mode nor the table");
    return Broken;
  }
  Check(OffTried == (!ModeBefore && Facts.Newcomers > 0),
        "off is tried exactly when a watched program appears outside game mode");
  Check(OnTried == (ModeBefore && Present.empty()), "on is tried exactly when no watched program runs in game mode");

  // The table, once ps has been read.
  std::set<std::string> Held;
  for (size_t Row = 1; Row <= TKnownProcesses::RowCount; ++Row) {
    const TKnownProcess& Entry = Mode.KnownProcesses().Row(Row);
    if (Entry.Name.empty()) {
      Check(Entry.Seen.empty(), "a free row is not marked seen");
      continue;
    }
    Check(Held.insert(Entry.Name).second, "the table holds each name once, not " + Quote(Entry.Name) + " twice");
    Check(Watched.count(Entry.Name) == 1, "no row holds a name off the list, as " + Quote(Entry.Name));
    Check(Present.count(Entry.Name) == 1, "no row holds a program that has ended, as " + Quote(Entry.Name));
    Check(Entry.Seen == "1", "every used row is marked seen");
    if (!Before[Row - 1].empty() && Present.count(Before[Row - 1]))
      Check(Entry.Name == Before[Row - 1], "a program still running keeps its row");
  }
  Check(Held.size() <= TKnownProcesses::RowCount, "the table never holds more than its rows");
  std::set<std::string> Needed = KnownBefore;
  Needed.erase("");
  Needed.insert(Present.begin(), Present.end());
  if (!Facts.Threw && Needed.size() <= TKnownProcesses::RowCount)
    Check(Held == Present, "with room, every watched program that runs is in the table");
  Facts.ActivatedWithoutRoom = Facts.Activated && !Held.count(FirstNewcomer);

  if (Held.empty())
    OffFailedWhileKnown = false;
  if (!Facts.Threw && !OffFailedWhileKnown) {
    Check(Mode.On() == !Held.empty(), "game mode is on exactly while the table holds a program");
    Check(Mode.On() == !Present.empty(), "game mode is on exactly while a watched program runs");
  }
  return Broken;
}
