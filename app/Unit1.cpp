#include "app/Unit1.h"

#include "app/FormDesign.h"
#include "app/GameModeWiring.h"
#include "app/TrayPictures.h"
#include "desktop/AutostartEntry.h"
#include "desktop/HomeDir.h"
#include "monitor/HeldMarker.h"
#include "monitor/MonitorTick.h"
#include "monitor/ProcessList.h"
#include "monitor/ProcessName.h"
#include "rules/GameModeHint.h"
#include "rules/LogLine.h"
#include "rules/ProgramDir.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDialog.h"
#include "ui/WindowThread.h"
#include "watchlist/ListLocation.h"
#include "watchlist/ListText.h"
#include "watchlist/PickerNames.h"

#include <gdk/gdkkeysyms.h>

#include <memory>
#include <stdexcept>
#include <system_error>

TForm1* Form1 = nullptr;
std::string ProgramDir;
std::string HomeDir;
TListLocation ListLocation;
TGameMode GameMode;
TGameModeView GameModeShown;
bool FirstShow = true;
bool Restoring = false;
bool IgnoreStateChange = true;
TTickErrors TickErrors;
TSystemCommandRunner SystemCommands;

namespace {

const char* const HelpText =
    "Программа позволяет автоматически отключать композитинг XFCE для повышения FPS в играх\r"
    "Просто внесите процесс программы (игры) в список процессов и нажмите \"применить\". Так же "
    "можно выбрать процесс программы из списка процессов (+), предварительно запустив игру.";

// On the picker's thread: touches no widget.
void ListForPicker(TCommandRunner& Runner, TPickerListing& Listing) noexcept
{
  try {
    Listing.Names = PickerNames(ListProcesses(Runner));
  } catch (...) {
    Listing.Error = std::current_exception();
  }
}

void OnActivate(GtkWidget* MenuItem, void (TForm1::*Handler)())
{
  ConnectAction(MenuItem, "activate", [Handler] { (Form1->*Handler)(); });
}

} // namespace

TCommandRunner* Commands = &SystemCommands;

TForm1::TForm1()
    : Design(LoadFormDesign()),
      Window(GTK_WINDOW(DesignControl(Design, "Form1")), "Form1: TForm1"),
      Label1(DesignControl(Design, "Label1")),
      Button1(DesignControl(Design, "Button1")),
      Memo1(GTK_TEXT_VIEW(DesignControl(Design, "Memo1"))),
      Button3(DesignControl(Design, "Button3")),
      ListBox1(DesignControl(Design, "ListBox1Frame"),
               GTK_TREE_VIEW(DesignControl(Design, "ListBox1"))),
      Memo2(GTK_TEXT_VIEW(DesignControl(Design, "Memo2"))),
      MenuItem1(DesignControl(Design, "MenuItem1")),
      MenuItem2(DesignControl(Design, "MenuItem2")),
      MenuItem3(DesignControl(Design, "MenuItem3")),
      MenuItem4(DesignControl(Design, "MenuItem4")),
      MenuItem5(DesignControl(Design, "MenuItem5")),
      Timer1(5000),
      TrayIcon1(ApplicationIcon(), GTK_MENU(DesignControl(Design, "PopupMenu1")))
{
  StyleFormDesign(Design);
  // A screen reader names the tray icon by its title, else by the file name.
  TrayIcon1.SetTitle("Tarvelin");
  // Dialogs stay over the window while it shows.
  RegisterForm(Window.Handle());

  Window.OnShow = [this] { FormShow(); };
  Window.OnWindowStateChange = [this](TWindowState State) { FormWindowStateChange(State); };
  Window.OnKeyDown = [this](guint Key) { return FormKeyDown(Key); };
  // A list entry never holds a tab: Tab moves the focus on, pasted ones go.
  Memo1.RefuseTabs();
  Memo1.ShowLinesUpTo(ShownListLineCharacters);
  ConnectAction(Button1, "clicked", [this] { Button1Click(); });
  Memo1.OnChange = [this] { Memo1Change(); };
  ConnectAction(Button3, "clicked", [this] { Button3Click(); });
  ListBox1.OnSelectionChange = [this] { ListBox1SelectionChange(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
  // A tick's error while a game has the keyboard waits in the background.
  Timer1.QuietErrors = [] { return GameModeShown.GameRunning; };
  Timer1.OnStartTimer = [this] { Timer1StartTimer(); };
  Timer1.OnStopTimer = [this] { Timer1StopTimer(); };
  TrayIcon1.OnClick = [this] { TrayIcon1Click(); };
  OnActivate(MenuItem2, &TForm1::MenuItem2Click);
  OnActivate(MenuItem3, &TForm1::MenuItem3Click);
  OnActivate(MenuItem4, &TForm1::MenuItem4Click);
  OnActivate(MenuItem5, &TForm1::MenuItem5Click);
}

void LogMessage(const std::string& Message)
{
  RequireWindowThread("LogMessage");
  Form1->Memo2.AddLine(LogLineNow(Message));
  Form1->Memo2.ScrollToEnd();
}

void TForm1::FormCreate()
{
  ProgramDir = RunningProgramDir();
  FirstShow = true;
  Restoring = false;
  IgnoreStateChange = true;
  // Learning the home directory has no side effects and cannot fail, so it
  // comes first: a list that cannot be read must not leave HomeDir empty and
  // send the autostart entry to "/.config/autostart".
  HomeDir = DiscoverHomeDir();
  // Beside the program in a folder of the user's; in the user's config
  // folder where the program is installed for everyone.
  ListLocation = SessionListLocation(ProgramDir);

  // A run that ended without giving compositing back (killed, crashed, or
  // its session's bus gone) left its marker: game mode goes on until a tick
  // finds no game, or ends now if no tick will come.
  GameMode = SessionGameMode(SessionHeldMarker(ProgramDir), gdk_display_get_name(gdk_display_get_default()),
                             SystemCommands.Stopping);
  GameMode.Resume();
  // No check has begun yet: game mode can be read here.
  GameModeShown = ViewOf(GameMode);
  ShowGameMode();
  std::optional<std::string> Saved;
  try {
    Saved = LoadWatchList(ListLocation);
  } catch (const std::exception&) {
    EndHeldGameMode();
    throw;
  }
  if (Saved) {
    Memo1.LoadText(*Saved);
    LogMessage("Настройки загружены.");
    Timer1.SetEnabled(true);
  }
  EndHeldGameMode();
}

void TForm1::EndHeldGameMode()
{
  // At start, before the timer's first check: nothing else changes game
  // mode meanwhile.
  if (!GameModeShown.On || Timer1.Enabled())
    return;
  GameMode.Leave(*Commands, LogMessage);
  GameModeShown = ViewOf(GameMode);
  ShowGameMode();
}

void TForm1::ShowGameMode()
{
  TrayIcon1.SetHint(GameModeTooltip(GameModeShown.On));
  TrayIcon1.SetIcon(GameModeShown.On ? GameModeIcon() : ApplicationIcon());
}

void TForm1::Memo1Change()
{
  gtk_widget_set_sensitive(Button1, TRUE);
}

void TForm1::Button1Click()
{
  const std::string Text = Memo1.Text();
  SaveWatchList(ListLocation, Text);
  TickErrors.Forget();
  gtk_widget_set_sensitive(Button1, FALSE);
  // The button that had the focus is disabled now.
  Memo1.SetFocus();
  if (!WatchListLines(Text).empty())
    Timer1.SetEnabled(true);
}

void TForm1::Button3Click()
{
  ListBox1.Show();
  ListBox1.Clear();
  // ps runs in the background, so the window answers while it works; a
  // press meanwhile is answered by the listing under way.
  if (PickerWorker.Busy())
    return;
  auto Listing = std::make_shared<TPickerListing>();
  TCommandRunner* Runner = Commands;
  try {
    PickerWorker.Start([Runner, Listing] { ListForPicker(*Runner, *Listing); },
                       [this, Listing] { Button3Listed(*Listing); });
  } catch (const std::system_error& Error) {
    throw std::runtime_error(std::string("Cannot list the processes: ") + Error.what());
  }
}

void TForm1::Button3Listed(const TPickerListing& Listing)
{
  if (Listing.Error)
    std::rethrow_exception(Listing.Error);
  // Left meanwhile (Escape, a pick): the picker stays closed.
  if (!ListBox1.Visible())
    return;
  ListBox1.Clear();
  ListBox1.Add(Listing.Names);
}

void TForm1::ListBox1SelectionChange()
{
  const std::string Name = ListBox1.Selected();
  // Let the new selection be drawn before the pause.
  while (gtk_events_pending())
    gtk_main_iteration();
  g_usleep(500 * 1000);
  ListBox1.Hide();
  Memo1.AppendText(ListLineAppendix(Memo1.Text(), Name));
  // Keys typed next belong to the list being edited, not to the hidden one;
  // the list takes the focus back when its key or click is done, so the
  // editor takes it after that.
  Memo1.ScrollToEnd();
  Post([this] { Memo1.SetFocus(); });
  LogMessage("Нажмите \"Применить\".");
}

bool TForm1::FormKeyDown(guint Key)
{
  // Escape leaves the picker without picking.
  if (Key != GDK_KEY_Escape || !ListBox1.Visible())
    return false;
  ListBox1.Hide();
  Memo1.SetFocus();
  return true;
}

static_assert(ShownListLineCharacters > PsNameBytes, "a check must see more of a list line than ps shows of a name");

void TForm1::Timer1Timer()
{
  if (TickWorker.Busy())
    return;
  // The list as the editor holds it now; the check itself runs in the
  // background, so the window and the tray answer while ps works. What the
  // editor shows of a line is more than ps shows of a name: a megabyte line
  // is not copied every five seconds.
  auto WatchList = std::make_shared<const std::vector<std::string>>(WatchListLines(Memo1.ShownText()));
  auto Report = std::make_shared<TTickReport>();
  const bool WasGameMode = GameModeShown.On;
  // A check that cannot begin (no thread to be had) is an error like any
  // other; the timer goes on and the next one tries again.
  try {
    TickWorker.Start([WatchList, Report] { *Report = CheckForGames(GameMode, *WatchList, *Commands); },
                     [this, Report, WasGameMode] {
                       DispatchUnattended([this, Report, WasGameMode] { Timer1TickDone(*Report, WasGameMode); },
                                          Timer1.QuietErrors);
                     });
  } catch (const std::system_error& Error) {
    throw std::runtime_error(std::string("Cannot start a check: ") + Error.what());
  }
  // Begun: the next period counts from its end.
  Timer1.Pause();
}

void TForm1::Timer1TickDone(const TTickReport& Report, bool WasGameMode)
{
  // The next check comes a period after this one ended.
  Timer1.Resume();
  GameModeShown = Report.GameMode;
  for (const std::string& Line : Report.LogLines)
    LogMessage(Line);
  TickErrors.Run([&] {
    if (Report.Error)
      throw std::runtime_error(*Report.Error);
    if (Report.Outcome == TTickOutcome::StopMonitoring) {
      if (WasGameMode)
        ShowGameMode();
      Timer1.SetEnabled(false);
      return;
    }
    ShowGameMode();
  }, ErrorDialogOpen);
}

void TForm1::StopTicking()
{
  g_cancellable_cancel(SystemCommands.Stopping);
  TickWorker.Wait();
  PickerWorker.Wait();
  g_cancellable_reset(SystemCommands.Stopping);
}

void TForm1::Timer1StartTimer()
{
  LogMessage("Мониторинг запущен.");
}

void TForm1::Timer1StopTimer()
{
  LogMessage("Мониторинг приостановлен.");
}

void TForm1::MenuItem2Click()
{
  ShowInformation(HelpText);
}

void TForm1::MenuItem3Click()
{
  const std::string Path = AutostartEntryPath(HomeDir);
  if (g_file_test(Path.c_str(), G_FILE_TEST_EXISTS)) {
    ShowInformation("Программа уже прописана в автозагрузку.");
    return;
  }
  WriteAutostartEntry(Path, AutostartEntryText(ProgramDir));
  LogMessage("Ярлык в автозагрузке создан.");
}

void TForm1::MenuItem5Click()
{
  Window.Close();
}

void GiveBackCompositing() noexcept
{
  try {
    if (Form1)
      Form1->StopTicking();
    // No window is left to say why notifications cannot come back.
    GameMode.Leave(*Commands, [](const std::string& Line) { g_printerr("%s: %s\n", g_get_prgname(), Line.c_str()); });
  } catch (const std::exception& Error) {
    // No window is left to say it in; the marker stays for the next start.
    g_printerr("%s: %s\n", g_get_prgname(), Error.what());
  }
}
