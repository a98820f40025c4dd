/*
 * Decides from the argument list whether a start prints a text or runs the tray program, and
 * builds the texts it can print. The help and the manual page walk the same constant tables: the
 * help fills the words into indented lines, while the manual page escapes them and leaves the
 * filling to roff. Nothing here writes output; each function returns a string, and the choice
 * carries the finished text to its caller. The tables are never changed, so the functions can be
 * called in any order and repeatedly.
 */
#include "rules/CommandLineOptions.h"

#include <glib.h>

#include <sstream>

// Both come from CMake, where the version is kept.
#if !defined(TARVELIN_VERSION) || !defined(TARVELIN_RELEASE_DATE)
#error "TARVELIN_VERSION and TARVELIN_RELEASE_DATE must be defined"
#endif

namespace {

// The help and the manual page are both made from these, so that they say
// the same. A no-break space (U+00A0) keeps a command and its option on one
// line.
const std::string NoBreakSpace = "\u00A0";

// Stands in mid-sentence in both texts, after "Tarvelin: " with a full stop added in the help and
// after the name in the manual page, so it has neither a capital nor a full stop of its own.
const char* const Summary = "switch xfwm4 compositing off while a listed game runs";

// One element is one paragraph. Neighbouring literals join with nothing between them, so each
// piece needs its closing blank, and a lost comma between elements would merge two paragraphs. The
// backslash in "?\?)" keeps the three characters from being read as a trigraph for "]".
const char* const Description[] = {
    "Tarvelin switches off the compositing of xfwm4, the Xfce window manager, while a game from its "
    "watch list runs, and switches it back on when the last of them has ended. It lives in the "
    "notification area: a start shows only its tray icon, and a click on the icon opens the window "
    "with the list and a log of what it did.",
    "Once a list has been applied, Tarvelin runs ps\u00A0-A every five seconds and compares each process "
    "name with the lines of the list, exactly (case and blanks count). ps shows at most 15 bytes of a "
    "name, so a longer line matches the process whose name is its first 15 bytes, as ps prints them: a letter "
    "cut in two there shows as one ? for each of its bytes (a Cyrillic letter as ?\?), and a character ps "
    "does not print as one ?. Compositing is the "
    "setting /general/use_compositing of the xfconf channel xfwm4, switched with xfconf-query (and "
    "made, if xfwm4 never wrote it); if it is already off when a game starts, Tarvelin leaves it off. "
    "It is switched only where xfwm4 manages the screen and composites it: under another compositor "
    "or window manager, or with xfwm4 started with --compositor=off, game mode still shows and the "
    "log says why compositing is left as it is. A switch the screen does not follow within five "
    "seconds is reported as an error.",
    "While game mode is on, Tarvelin also keeps the screen awake, as a game played with a gamepad "
    "leaves the keyboard and mouse alone: it suspends the X server's screensaver (display sleep "
    "included) and holds one inhibit on the first of org.freedesktop.PowerManagement "
    "(xfce4-power-manager), org.xfce.ScreenSaver (xfce4-screensaver) and org.freedesktop.ScreenSaver "
    "that runs on the session bus, so that no screensaver, lock or display sleep starts in a game. "
    "Both end with game mode, and with Tarvelin itself, a crash included. Where none of these "
    "services runs, the X server's suspension is all; a service that fails is noted once in the log.",
    "While game mode is on, Tarvelin also holds notifications back: it switches on the "
    "do-not-disturb of xfce4-notifyd (the setting /do-not-disturb of the xfconf channel "
    "xfce4-notifyd), so that only critical notifications show a bubble over the game, whether or "
    "not compositing is switched. A do-not-disturb you have switched on yourself is left alone and "
    "never switched off. When game mode ends the setting goes back as it was: off, or removed if it "
    "was never set. A failure never stops game mode and is noted once in the log.",
    "Compositing and notifications come back whenever Tarvelin ends while it holds them: quitting, "
    "Cancel in an error dialog, a logout, Ctrl-C, the X server ending. After a crash the next start "
    "in the same session gives them back once no listed game runs.",
    "One copy runs per desktop session: a later start asks the running copy to show its window and ends.",
};

// The help fills Text but puts Term out as it stands, without turning no-break spaces into plain
// ones, so those belong in Text only.
struct TEntry {
  const char* Term;
  const char* Text;
};

// Filled by position in the table below, so a new or moved field changes every row. Intro and
// Outro are tested by reading their first character: an absent one must be "", never a null
// pointer.
struct TSection {
  const char* Title; // as the manual page heads it
  const char* Intro; // "" for none
  std::vector<TEntry> Entries;
  const char* Outro;
  // Put straight after the dot of a macro line, so "B" gives ".B term".
  const char* TermFont; // the manual page's: B bold, I italic
  bool InHelp;
};

// The order of the rows is the order of the sections in both texts. A row whose InHelp is false,
// as ENVIRONMENT, appears in the manual page alone.
const std::vector<TSection>& Sections()
{
  static const std::vector<TSection> All = {
      {"OPTIONS",
       "",
       {{"-h, --help", "Show what Tarvelin does, where its files live and its exit statuses, and exit."},
        {"-V, --version", "Print the version and exit."}},
       "Any other argument is ignored, apart from the standard GTK options such as --display.",
       "B",
       true},
      {"FILES",
       "",
       {{"spisok.txt",
         "The watch list, one process name per line; written when the list is applied. It lives in the "
         "folder of the executable, links resolved, when you may write that folder and it is not under "
         "/usr (a copy of your own)."},
        {"~/.config/tarvelin/spisok.txt",
         "The watch list of a program you may not write beside, as one installed for all users (under "
         "$XDG_CONFIG_HOME when that is an absolute path). The first apply makes the folder, yours "
         "alone; until then a list beside the program is loaded."},
        {"~/.local/state/tarvelin/compositing-off-*",
         "Present only while Tarvelin holds compositing off or notifications back for a game, one for "
         "each session (its display and session bus, written inside, and what it holds). A start in "
         "that session, from any folder, that finds it (after a crash or kill\u00A0-9) gives them back "
         "once no listed game runs; so does the next start in any of your sessions once that "
         "session's bus no longer answers. When none can be written, game mode still works and the "
         "log says so once."},
        {"~/.config/autostart/tarvelin.desktop",
         "Starts Tarvelin at login. Written from the options menu of the window, which makes the "
         "folder if it is missing."}},
       "",
       "I",
       true},
      {"EXIT STATUS",
       "",
       {{"0",
         "Tarvelin was quit (from the tray menu, by the close button of the window, or by Cancel in "
         "an error dialog); a copy already running in this session was asked to show its window; or "
         "--help or --version printed its text."},
        {"1",
         "A copy already runs in this session but does not answer within ten seconds; root was asked "
         "to run on another user's desktop; the session is a Wayland session; the display cannot be "
         "opened or its connection is lost; or the text of --help or --version cannot be written."},
        {"SIGTERM, SIGINT, SIGHUP",
         "Tarvelin gives compositing back, then ends by that signal (a shell shows 128 plus its "
         "number: 143, 130, 129)."}},
       "",
       "B",
       true},
      {"ENVIRONMENT",
       "",
       {{"DISPLAY",
        "The X display of the tray icon and the window; with the session bus, it tells the session "
        "whose compositing marker a start heals."},
        {"DBUS_SESSION_BUS_ADDRESS",
         "The session bus. The one copy per session is kept through it (without a bus every start "
         "runs on its own), and xfconf-query reaches the settings daemon over it."},
        {"XDG_SESSION_TYPE, WAYLAND_DISPLAY",
         "When the first is wayland or the second is set, Tarvelin says it works in an X11 Xfce "
         "session and ends with status 1."},
        {"HOME",
         "The home folder, where the autostart entry is written; ignored when it is not an absolute "
         "path. A home folder that does not exist is never made."},
        {"XDG_CONFIG_HOME",
         "Where the watch list of a program installed for all users is kept, in tarvelin/, when set to "
         "an absolute path; ~/.config otherwise."},
        {"XDG_STATE_HOME",
         "Where the compositing markers are kept, in tarvelin/, when set to an absolute path; "
         "~/.local/state otherwise."},
        {"PATH",
         "Where ps and xfconf-query are found. ps runs in its default format whatever PS_FORMAT or "
         "PS_PERSONALITY say."}},
       "",
       "B",
       false},
  };
  return All;
}

// Each name is printed with "(1)" after it, so only pages of manual section 1 fit here.
const char* const SeeAlso[] = {"xfwm4", "xfconf-query", "ps"};

// The full line, indent included: text at column 14 is filled to 79 - 14 = 65, and an intro or
// outro to 79 - 2 = 77.
const std::size_t HelpWidth = 79;
// Where an entry's text begins; a longer term has a line of its own.
const std::size_t HelpTextColumn = 14;
const std::size_t HelpTermIndent = 2;

// A help line as the terminal shows it: no-break spaces are plain ones.
std::string PlainSpaces(std::string Line)
{
  // Ends because the replacement holds no no-break space, so each round leaves one fewer.
  for (std::size_t At; (At = Line.find(NoBreakSpace)) != std::string::npos;)
    Line.replace(At, NoBreakSpace.size(), " ");
  return Line;
}

// Appends to Out, and adds nothing for a text without words. Indent must stay below HelpWidth, as
// the unsigned subtraction would wrap round to a huge width.
void AddFilled(std::string& Out, const std::string& Text, std::size_t Indent)
{
  // Filling comes first and plain spaces second: the other way round, a command and its option
  // could be parted at a line end.
  for (const std::string& Line : FillLines(Text, HelpWidth - Indent))
    Out += std::string(Indent, ' ') + PlainSpaces(Line) + "\n";
}

// "EXIT STATUS" as a help heading: "Exit status:".
std::string HelpHeading(const char* Title)
{
  gchar* Lower = g_ascii_strdown(Title, -1);
  // Copies the characters, so the GLib buffer can be freed before the heading is used.
  std::string Heading = Lower;
  g_free(Lower);
  Heading[0] = g_ascii_toupper(Heading[0]);
  return Heading + ":";
}

} // namespace

// Takes whole arguments, from left to right: "--help --version" gives the help, "-- --help" an
// ordinary start, and a joined form such as "-hV" matches nothing here.
TStartChoice ChooseStartAction(const std::vector<std::string>& Arguments)
{
  for (const std::string& Argument : Arguments) {
    if (Argument == "--")
      break;
    if (Argument == "--help" || Argument == "-h")
      return {TStartAction::Print, HelpText()};
    if (Argument == "--version" || Argument == "-V")
      return {TStartAction::Print, VersionText()};
  }
  // The default choice: Run, with an empty Output.
  return {};
}

std::string VersionText()
{
  return std::string("tarvelin ") + TARVELIN_VERSION + "\n";
}

// Fills greedily and measures in bytes, so a character of several bytes counts more than its one
// column and a line may end early. Blanks and line breaks in Text only part words. With Width 5,
// "aa bb ccc" gives "aa bb" (2 + 1 + 2 = 5 still fits) and "ccc".
std::vector<std::string> FillLines(const std::string& Text, std::size_t Width)
{
  std::vector<std::string> Lines;
  std::istringstream Words(Text);
  std::string Word;
  std::string Line;
  while (Words >> Word) {
    // The test for an empty line keeps a first word longer than Width from pushing a blank line
    // ahead of itself.
    if (!Line.empty() && Line.size() + 1 + Word.size() > Width) {
      Lines.push_back(Line);
      Line.clear();
    }
    Line += (Line.empty() ? "" : " ") + Word;
  }
  // The last line is still pending when the words run out; a text without words gives an empty
  // list.
  if (!Line.empty())
    Lines.push_back(Line);
  return Lines;
}

std::string HelpText()
{
  std::string Out = "Usage: tarvelin [-h | --help | -V | --version]\n";
  Out += std::string("Tarvelin: ") + Summary + ".\n";
  for (const char* Paragraph : Description) {
    Out += "\n";
    AddFilled(Out, Paragraph, 0);
  }
  for (const TSection& Section : Sections()) {
    if (!Section.InHelp)
      continue;
    Out += "\n" + HelpHeading(Section.Title) + "\n";
    if (*Section.Intro)
      AddFilled(Out, Section.Intro, HelpTermIndent);
    // Term serves as the left margin of the next line: the term itself at first, then only
    // padding. A short term is written together with its first text line, so an entry with an
    // empty Text would lose it.
    for (const TEntry& Entry : Section.Entries) {
      std::string Term = std::string(HelpTermIndent, ' ') + Entry.Term;
      const std::vector<std::string> Lines = FillLines(Entry.Text, HelpWidth - HelpTextColumn);
      // The added 1 keeps at least one blank before the text. "-h, --help" takes 2 + 10 + 1 = 13
      // and shares its line; "-V, --version" takes 2 + 13 + 1 = 16, more than 14, and gets its
      // own.
      if (Term.size() + 1 > HelpTextColumn) {
        Out += Term + "\n";
        Term.clear();
      }
      for (const std::string& Line : Lines) {
        // Pads to column 14; after the clear below, this gives 14 blanks for the following lines.
        Term.resize(HelpTextColumn, ' ');
        Out += Term + PlainSpaces(Line) + "\n";
        Term.clear();
      }
    }
    if (*Section.Outro)
      AddFilled(Out, Section.Outro, HelpTermIndent);
  }
  return Out;
}

// Expects a single line: only the very start of Text is guarded against being read as a request,
// so a dot after a line break inside it would not be. "--help" becomes "\-\-help", and ".x"
// becomes "\&.x".
std::string RoffText(const std::string& Text)
{
  std::string Out;
  if (!Text.empty() && (Text[0] == '.' || Text[0] == '\''))
    Out += "\\&";
  for (std::size_t At = 0; At < Text.size(); ++At) {
    const char C = Text[At];
    if (Text.compare(At, NoBreakSpace.size(), NoBreakSpace) == 0) {
      Out += "\\~";
      // Skips the remaining bytes of the no-break space; the loop's own step accounts for the
      // first.
      At += NoBreakSpace.size() - 1;
    } else if (C == '\\') {
      Out += "\\e";
    } else if (C == '-') {
      // A hyphen-minus, as typed in a command; a bare "-" is set as a hyphen.
      Out += "\\-";
    } else {
      Out += C;
    }
  }
  return Out;
}

std::string ManualPageText()
{
  // The release date is joined as a neighbouring literal, so its macro must expand to a quoted
  // string. It stands unquoted in the .TH line, where a blank in it would start another argument.
  std::string Out = ".TH TARVELIN 1 " TARVELIN_RELEASE_DATE " \"Tarvelin " + RoffText(TARVELIN_VERSION)
                    + "\" \"User Commands\"\n";
  Out += ".SH NAME\ntarvelin \\- " + RoffText(Summary) + "\n";
  // .RB sets its arguments in turn roman and bold and joins them without blanks, hence the quoted
  // " | " and the bare brackets at both ends.
  Out += ".SH SYNOPSIS\n.B tarvelin\n.RB [ \\-h \" | \" \\-\\-help \" | \" \\-V \" | \" \\-\\-version ]\n";
  Out += ".SH DESCRIPTION\n";
  bool First = true;
  for (const char* Paragraph : Description) {
    // .SH already opens a paragraph, so .PP is needed only from the second one on.
    Out += (First ? "" : ".PP\n") + RoffText(Paragraph) + "\n";
    First = false;
  }
  for (const TSection& Section : Sections()) {
    Out += std::string(".SH \"") + Section.Title + "\"\n";
    if (*Section.Intro)
      Out += RoffText(Section.Intro) + "\n";
    // .TP takes the next line as the tag and what follows as its indented text, so the term must
    // stay on one line directly after it.
    for (const TEntry& Entry : Section.Entries)
      Out += std::string(".TP\n.") + Section.TermFont + " " + RoffText(Entry.Term) + "\n"
             + RoffText(Entry.Text) + "\n";
    // .PP ends the indentation left by the last .TP; without it the outro would read as part of
    // the last entry.
    if (*Section.Outro)
      Out += ".PP\n" + RoffText(Section.Outro) + "\n";
  }
  Out += ".SH \"SEE ALSO\"\n";
  const std::size_t Count = sizeof SeeAlso / sizeof SeeAlso[0];
  // Every name but the last is followed by a comma, which .BR sets in roman along with the "(1)".
  for (std::size_t I = 0; I < Count; ++I)
    Out += ".BR " + RoffText(SeeAlso[I]) + " (1)" + (I + 1 < Count ? "," : "") + "\n";
  return Out;
}
