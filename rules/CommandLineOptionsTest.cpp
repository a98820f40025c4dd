/*
 * Checks the option choice and the text functions directly, then the built program as a child
 * process. For the latter RunProgram starts TARVELIN_EXECUTABLE without a display, with a TBusTrap
 * as its session bus or with no bus, and gathers in a TRun what it printed, how it ended, whether
 * it connected to the bus and which of its processes are still there. One main context serves both
 * the child's output and the trap, so all callbacks run on the test's own thread while RunProgram
 * iterates it.
 */
#include "rules/CommandLineOptions.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

enum class TAnswer { Starts, Help, Version };

TEST(CommandLineOptions, OnlyHelpAndVersionAnswerLongOrShortTheFirstOfThemDecides)
{
  struct TCase {
    std::vector<std::string> Arguments;
    TAnswer Answer;
  };
  // Besides the plain forms these hold near misses, such as another case, joined letters, a value
  // after "=" or a trailing blank, which must all start the program.
  const TCase Cases[] = {
      {{}, TAnswer::Starts},
      {{"--help"}, TAnswer::Help},
      {{"--version"}, TAnswer::Version},
      {{"--help", "--version"}, TAnswer::Help},
      {{"--version", "--help"}, TAnswer::Version},
      {{"--display", ":1", "--sync", "--version"}, TAnswer::Version},
      {{"--", "--help"}, TAnswer::Starts},
      {{"--bogus"}, TAnswer::Starts},
      {{"-h"}, TAnswer::Help},
      {{"-V"}, TAnswer::Version},
      {{"-V", "--help"}, TAnswer::Version},
      {{"--sync", "-h", "-V"}, TAnswer::Help},
      {{"--", "-V"}, TAnswer::Starts},
      {{"-v"}, TAnswer::Starts},
      {{"-H"}, TAnswer::Starts},
      {{"-hV"}, TAnswer::Starts},
      {{"--Help"}, TAnswer::Starts},
      {{"--help=all"}, TAnswer::Starts},
      {{"--version "}, TAnswer::Starts},
      {{""}, TAnswer::Starts},
  };
  for (const TCase& Case : Cases) {
    std::string Shown;
    // Brackets make an empty argument or a trailing blank visible in a failure message.
    for (const std::string& Argument : Case.Arguments)
      Shown += "[" + Argument + "]";
    const TStartChoice Choice = ChooseStartAction(Case.Arguments);
    switch (Case.Answer) {
    case TAnswer::Starts:
      EXPECT_EQ(Choice.Action, TStartAction::Run) << Shown;
      EXPECT_EQ(Choice.Output, "") << Shown;
      break;
    case TAnswer::Help:
      EXPECT_EQ(Choice.Action, TStartAction::Print) << Shown;
      EXPECT_EQ(Choice.Output, HelpText()) << Shown;
      break;
    case TAnswer::Version:
      EXPECT_EQ(Choice.Action, TStartAction::Print) << Shown;
      EXPECT_EQ(Choice.Output, VersionText()) << Shown;
      break;
    }
  }
}

TEST(CommandLineOptions, FillLinesKeepsWordsWholeAndWithinTheWidth)
{
  struct TCase {
    std::string Text;
    std::size_t Width;
    std::vector<std::string> Lines;
  };
  // "abc def" fills its 7 columns exactly and one more letter breaks it, which pins the comparison
  // at the edge of the width.
  const TCase Cases[] = {
      {"", 10, {}},
      {"   ", 10, {}},
      {"abc def", 7, {"abc def"}},
      {"abc defg", 7, {"abc", "defg"}},
      {"  a   b\tc  ", 79, {"a b c"}},
      {"a verylongword b", 4, {"a", "verylongword", "b"}},
      {"one two three four", 9, {"one two", "three", "four"}},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(FillLines(Case.Text, Case.Width), Case.Lines) << "[" << Case.Text << "] " << Case.Width;
}

TEST(CommandLineOptions, RoffTextIsShownAsWritten)
{
  // In the last case the no-break space becomes \~ and the hyphen after it \-, which shows that
  // the scan goes on at the right byte after the longer character.
  const std::pair<std::string, std::string> Cases[] = {
      {"", ""},
      {"plain text.", "plain text."},
      {"--help", "\\-\\-help"},
      {"xfconf-query", "xfconf\\-query"},
      {"a\\b", "a\\eb"},
      {".config", "\\&.config"},
      {"'quoted'", "\\&'quoted'"},
      {"~/.config/x", "~/.config/x"},
      {"kill\u00A0-9", "kill\\~\\-9"},
  };
  for (const auto& [Text, Roff] : Cases)
    EXPECT_EQ(RoffText(Text), Roff) << Text;
}

// What a user looks the program up for: both the help and the manual page
// must say it.
TEST(CommandLineOptions, HelpAndManualPageTellTheSameFacts)
{
  const std::string Help = HelpText();
  // The help's lines are filled: a fact may go on on the next line.
  std::string HelpWords;
  // Width 0 puts each word on a line of its own, and joining these with one blank undoes both the
  // line breaks and the indents of the help.
  for (const std::string& Line : FillLines(Help, 0))
    HelpWords += Line + " ";
  const std::string Page = ManualPageText();
  for (const std::string Fact : {"-h, --help", "-V, --version", "ps\u00A0-A", "one ? for each of its bytes", "kill\u00A0-9", "five seconds", "xfwm4", "/general/use_compositing",
                           "xfconf-query", "notification area", "spisok.txt", "~/.local/state/tarvelin/compositing-off-*",
                           "~/.config/autostart/tarvelin.desktop", "folder of the executable", "~/.config/tarvelin/spisok.txt",
                           "$XDG_CONFIG_HOME", "ten seconds",
                           "SIGTERM, SIGINT, SIGHUP", "--display"}) {
    // The help shows a no-break space as a plain one.
    gchar** Parts = g_strsplit(Fact.c_str(), "\u00A0", -1);
    // Splitting at the no-break space and joining with a blank replaces it, as PlainSpaces does
    // for the help itself.
    gchar* HelpFact = g_strjoinv(" ", Parts);
    EXPECT_NE(HelpWords.find(HelpFact), std::string::npos) << Fact;
    g_free(HelpFact);
    g_strfreev(Parts);
    // The page is searched as it is, without refilling, so a fact must lie within one string of
    // the tables. It is escaped first, because "--display" stands there as \-\-display.
    EXPECT_NE(Page.find(RoffText(Fact)), std::string::npos) << Fact;
  }
  // The leading newline ties each heading to the start of a line, so the same words within a
  // paragraph do not count.
  for (const char* Heading : {"\nOptions:\n", "\nFiles:\n", "\nExit status:\n"})
    EXPECT_NE(Help.find(Heading), std::string::npos) << Heading;
  for (const char* Heading : {"\n.SH NAME\ntarvelin \\- ", "\n.SH SYNOPSIS\n", "\n.SH DESCRIPTION\n",
                              "\n.SH \"OPTIONS\"\n", "\n.SH \"FILES\"\n", "\n.SH \"EXIT STATUS\"\n",
                              "\n.SH \"ENVIRONMENT\"\n", "\n.SH \"SEE ALSO\"\n.BR xfwm4 (1),\n"})
    EXPECT_NE(Page.find(Heading), std::string::npos) << Heading;
  // The exit statuses as the help lists them, each its text beside it.
  EXPECT_NE(Help.find("\n  0           "), std::string::npos) << Help;
  // Two blanks, the status and 11 more blanks make the 14 columns before the text, so this also
  // fails if the term gets a line of its own.
  EXPECT_NE(Help.find("\n  1           "), std::string::npos) << Help;
}

TEST(CommandLineOptions, HelpFitsAnEightyColumnTerminal)
{
  gchar** Lines = g_strsplit(HelpText().c_str(), "\n", -1);
  for (gchar** Line = Lines; *Line; ++Line) {
    const std::string Text = *Line;
    EXPECT_LE(Text.size(), 79u) << Text;
    // In pure ASCII a byte is a column, which makes the size test above a test of the width. It
    // also fails if a no-break space got through unreplaced.
    EXPECT_TRUE(g_str_is_ascii(Text.c_str())) << Text;
    EXPECT_TRUE(Text.empty() || (Text.back() != ' ' && Text.find('\t') == std::string::npos)) << "[" << Text << "]";
  }
  g_strfreev(Lines);
}

TEST(CommandLineOptions, VersionAndManualPageNameTheSameVersion)
{
  const std::string Version = VersionText();
  // rfind from position 0 can match only at the very start, so this asks whether the text begins
  // with the name.
  ASSERT_EQ(Version.rfind("tarvelin ", 0), 0u) << Version;
  // The first newline must also be the last character, so the version is a single line.
  ASSERT_EQ(Version.find('\n'), Version.size() - 1) << Version;
  // Cuts off the 9 characters of "tarvelin " and the newline. "tarvelin 1.2 beta" and its newline
  // are 18 characters, which leaves 8, "1.2 beta".
  const std::string Number = Version.substr(9, Version.size() - 10);
  ASSERT_FALSE(Number.empty());
  EXPECT_TRUE(g_ascii_isdigit(Number[0])) << Number;
  const std::string Page = ManualPageText();
  ASSERT_EQ(Page.rfind(".TH TARVELIN 1 ", 0), 0u) << Page;
  const std::string Title = Page.substr(0, Page.find('\n'));
  // Escaped as the page does it, since a hyphen in the version is written there as \-.
  EXPECT_NE(Title.find("\"Tarvelin " + RoffText(Number) + "\""), std::string::npos) << Title;
}

// The built program itself, started as from a terminal outside any desktop.

struct TRun {
  // Stays -1 when the program did not start or was ended by a signal, so it equals no exit status.
  int Status = -1;
  std::string Out;
  std::string Err;
  std::vector<std::string> LeftBehind; // processes of its that outlived it
  int BusCallers = 0;                  // connections to its session bus
};

// Every process whose environment carries Mark.
std::vector<std::string> ProcessesMarked(const std::string& Mark)
{
  std::vector<std::string> Found;
  GDir* Proc = g_dir_open("/proc", 0, nullptr);
  if (!Proc)
    return Found;
  while (const gchar* Name = g_dir_read_name(Proc)) {
    // In /proc the directories named by a number are the processes.
    if (!g_ascii_isdigit(Name[0]))
      continue;
    gchar* Environment = nullptr;
    gsize Size = 0;
    const std::string Path = std::string("/proc/") + Name + "/environ";
    // Another user's processes cannot be read, nor be ours.
    if (!g_file_get_contents(Path.c_str(), &Environment, &Size, nullptr))
      continue;
    // The entries of environ each end in a zero byte. Size is passed because the text would
    // otherwise stop at the first of them, and the zero after Mark makes the value match to its
    // end.
    if (std::string(Environment, Size).find(Mark + '\0') != std::string::npos)
      Found.push_back(Name);
    g_free(Environment);
  }
  g_dir_close(Proc);
  return Found;
}

// A session bus where nobody answers: it counts the programs that connect
// and hangs up on them, so that they go on rather than wait for a reply.
class TBusTrap {
public:
  explicit TBusTrap(GMainContext* Context)
  {
    // A fresh folder for each trap, so that runs at the same time do not meet at one socket path.
    gchar* Made = g_dir_make_tmp("tarvelin-bus-XXXXXX", nullptr);
    Dir = Made ? Made : "";
    g_free(Made);
    Listener = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr);
    GSocketAddress* Where = g_unix_socket_address_new((Dir + "/bus").c_str());
    const bool Listening = Listener && g_socket_bind(Listener, Where, FALSE, nullptr)
                           && g_socket_listen(Listener, nullptr);
    g_object_unref(Where);
    EXPECT_TRUE(Listening) << Dir;
    // Calls stays null here, which the destructor allows for.
    if (!Listening)
      return;
    // Keeps g_socket_accept from blocking the loop when a caller has gone again before it is
    // accepted.
    g_socket_set_blocking(Listener, FALSE);
    Calls = g_socket_create_source(Listener, G_IO_IN, nullptr);
    g_source_set_callback(Calls, G_SOURCE_FUNC(+[](GSocket* Socket, GIOCondition, gpointer Self) {
                            if (GSocket* Caller = g_socket_accept(Socket, nullptr, nullptr)) {
                              ++static_cast<TBusTrap*>(Self)->Callers;
                              // Drops the only reference, which closes the connection; this is the
                              // hanging up.
                              g_object_unref(Caller);
                            }
                            // Keeps the source attached, so that later callers are counted too.
                            return gboolean(G_SOURCE_CONTINUE);
                          }),
                          this, nullptr);
    g_source_attach(Calls, Context);
  }
  ~TBusTrap()
  {
    // The source goes first, as its callback holds a bare pointer to this object and uses the
    // listener.
    if (Calls) {
      g_source_destroy(Calls);
      g_source_unref(Calls);
    }
    if (Listener)
      g_object_unref(Listener);
    // The socket's file has to go before the folder, since g_rmdir removes only an empty one.
    g_unlink((Dir + "/bus").c_str());
    g_rmdir(Dir.c_str());
  }
  std::string Address() const { return "unix:path=" + Dir + "/bus"; }
  int Callers = 0;

private:
  std::string Dir;
  GSocket* Listener = nullptr;
  GSource* Calls = nullptr;
};

// Runs the program with no display; with the trap as its session bus, or
// with none at all when WithBus is false.
TRun RunProgram(const std::vector<std::string>& Arguments, const char* StdoutPath, bool WithBus)
{
  GMainContext* Context = g_main_context_new();
  // Asynchronous calls started from here on report to this context and not to the global one, so
  // the loops below see nothing but this run. The push needs its pop at the end.
  g_main_context_push_thread_default(Context);
  TRun Run;
  {
    // Lives in the inner block so that it is destroyed while the context its source is attached to
    // still exists.
    TBusTrap Bus(Context);
    GSubprocessFlags Flags = G_SUBPROCESS_FLAGS_STDERR_PIPE;
    if (!StdoutPath)
      Flags = static_cast<GSubprocessFlags>(Flags | G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    GSubprocessLauncher* Launcher = g_subprocess_launcher_new(Flags);
    // XDG_RUNTIME_DIR goes as well, because a session bus can be found through the socket in that
    // folder even when its address is not set.
    for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
      g_subprocess_launcher_unsetenv(Launcher, Name);
    if (WithBus)
      g_subprocess_launcher_setenv(Launcher, "DBUS_SESSION_BUS_ADDRESS", Bus.Address().c_str(), TRUE);
    // Whatever it starts carries this along, and so can be found afterwards.
    gchar* Mark = g_uuid_string_random();
    g_subprocess_launcher_setenv(Launcher, "TARVELIN_TEST_RUN", Mark, TRUE);
    if (StdoutPath)
      g_subprocess_launcher_set_stdout_file_path(Launcher, StdoutPath);

    // The pointers borrow the strings of Arguments, which outlive the call, and the null pointer
    // added last ends the list.
    std::vector<const gchar*> Argv{TARVELIN_EXECUTABLE};
    for (const std::string& Argument : Arguments)
      Argv.push_back(Argument.c_str());
    Argv.push_back(nullptr);
    GError* Error = nullptr;
    GSubprocess* Program = g_subprocess_launcher_spawnv(Launcher, Argv.data(), &Error);
    g_object_unref(Launcher);
    if (Program) {
      GAsyncResult* Result = nullptr;
      // Asynchronous, because the trap answers callers from the same context: a call that blocked
      // here would leave the program waiting on a bus nobody serves.
      g_subprocess_communicate_utf8_async(
          Program, nullptr, nullptr,
          [](GObject*, GAsyncResult* Done, gpointer Keep) {
            *static_cast<GAsyncResult**>(Keep) = G_ASYNC_RESULT(g_object_ref(Done));
          },
          &Result);
      // Each round sleeps until there is something to do, be it output, the end of the program or
      // a caller. The callback takes a reference to the result, as it is needed after the callback
      // returns; it is given back below.
      while (!Result)
        g_main_context_iteration(Context, TRUE);
      gchar* Out = nullptr;
      gchar* Err = nullptr;
      if (!g_subprocess_communicate_utf8_finish(Program, Result, &Out, &Err, &Error)) {
        ADD_FAILURE() << Error->message;
        g_clear_error(&Error);
      }
      g_object_unref(Result);
      // The exit status may be asked for only once the process has been waited for.
      g_subprocess_wait(Program, nullptr, nullptr);
      // Out is null when standard output went to a file and not to a pipe.
      Run.Out = Out ? Out : "";
      Run.Err = Err ? Err : "";
      g_free(Out);
      g_free(Err);
      Run.Status = g_subprocess_get_if_exited(Program) ? g_subprocess_get_exit_status(Program) : -1;
      g_object_unref(Program);
      // Searched only after the program itself has ended, so whatever carries the mark now has
      // outlived it.
      Run.LeftBehind = ProcessesMarked(std::string("TARVELIN_TEST_RUN=") + Mark);
    } else {
      ADD_FAILURE() << Error->message;
      g_error_free(Error);
    }
    g_free(Mark);
    // A connection still queued counts too.
    while (g_main_context_iteration(Context, FALSE)) {
    }
    // Read after the queue is drained and before the trap goes out of scope.
    Run.BusCallers = Bus.Callers;
  }
  g_main_context_pop_thread_default(Context);
  g_main_context_unref(Context);
  return Run;
}

TEST(BuiltProgram, AnswersHelpAndVersionWithoutDisplayOrSessionBus)
{
  enum class TBus { None, Unused, Used }; // none at all, or one where nobody answers
  struct TCase {
    std::vector<std::string> Arguments;
    const char* StdoutPath; // nullptr: read it
    TBus Bus;
    int Status;
    std::string Out;     // all of standard output
    std::string ErrPart; // "" for an empty standard error
  };
  // Unused expects that no connection was made at all, which shows that the help and the version
  // are answered before the bus is touched. Every write to /dev/full fails for lack of space, so
  // that case stands for output that cannot be written.
  const TCase Cases[] = {
      {{"--help"}, nullptr, TBus::None, 0, HelpText(), ""},
      {{"--help"}, nullptr, TBus::Unused, 0, HelpText(), ""},
      {{"--version"}, nullptr, TBus::None, 0, VersionText(), ""},
      {{"--version"}, nullptr, TBus::Unused, 0, VersionText(), ""},
      {{"--sync", "--version", "--help"}, nullptr, TBus::None, 0, VersionText(), ""},
      {{"-h"}, nullptr, TBus::Unused, 0, HelpText(), ""},
      {{"-V"}, nullptr, TBus::Unused, 0, VersionText(), ""},
      {{"--help"}, "/dev/full", TBus::None, 1, "", "tarvelin: cannot write to standard output"},
      // Anything else starts the tray program as before: it asks the bus
      // for a running copy, then needs a display.
      {{"--bogus"}, nullptr, TBus::None, 1, "", "cannot open display"},
      {{"--bogus"}, nullptr, TBus::Used, 1, "", "cannot open display"},
  };
  for (const TCase& Case : Cases) {
    const TRun Run = RunProgram(Case.Arguments, Case.StdoutPath, Case.Bus != TBus::None);
    const std::string Shown = Case.Arguments[0] + (Case.StdoutPath ? std::string(" >") + Case.StdoutPath : "")
                              + (Case.Bus != TBus::None ? " (bus)" : "");
    EXPECT_EQ(Run.Status, Case.Status) << Shown << "\n" << Run.Err;
    EXPECT_EQ(Run.Out, Case.Out) << Shown;
    // An empty ErrPart needs a branch of its own: searching for "" succeeds in any text and would
    // let unexpected messages pass.
    if (Case.ErrPart.empty())
      EXPECT_EQ(Run.Err, "") << Shown;
    else
      EXPECT_NE(Run.Err.find(Case.ErrPart), std::string::npos) << Shown << "\n" << Run.Err;
    // Compares only whether there was a connection, as a program may try the bus more than once.
    EXPECT_EQ(Run.BusCallers > 0, Case.Bus == TBus::Used)
        << Shown << ": connections to the session bus: " << Run.BusCallers;
    EXPECT_TRUE(Run.LeftBehind.empty()) << Shown << ": processes left: " << Run.LeftBehind.size();
  }
}

} // namespace
