#pragma once
#include "monitor/ExecCommand.h"
#include "monitor/MonitorTick.h"
#include "monitor/TickErrors.h"
#include "ui/FormWindow.h"
#include "ui/Memo.h"
#include "ui/SortedListBox.h"
#include "ui/Timer.h"
#include "ui/TrayIcon.h"
#include "ui/Worker.h"
#include "watchlist/ListLocation.h"

#include <gtk/gtk.h>
#include <exception>
#include <string>
#include <vector>

// What the picker's listing found, or why it failed.
struct TPickerListing {
  std::vector<std::string> Names;
  std::exception_ptr Error;
};

// The main window: its controls, built from the compiled-in design, and its
// handlers. The program's state lives at unit level below, not in here.
class TForm1 {
public:
  TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  GtkBuilder* Design;
  TFormWindow Window;
  GtkWidget* Label1;
  GtkWidget* Button1;
  TMemo Memo1;
  GtkWidget* Button3;
  TSortedListBox ListBox1;
  TMemo Memo2;
  GtkWidget* MenuItem1;
  GtkWidget* MenuItem2;
  GtkWidget* MenuItem3;
  GtkWidget* MenuItem4;
  GtkWidget* MenuItem5;
  TTimer Timer1;
  TTrayIcon TrayIcon1;

  void FormCreate();
  void FormShow();
  void FormWindowStateChange(TWindowState State);
  bool FormKeyDown(guint Key);
  void Button1Click();
  void Memo1Change();
  // Opens the picker and lists the processes in the background;
  // Button3Listed fills it.
  void Button3Click();
  void Button3Listed(const TPickerListing& Listing);
  // The picker's listing is under way.
  bool Listing() const { return PickerWorker.Busy(); }
  void ListBox1SelectionChange();
  // Begins a check; it runs in the background and Timer1TickDone shows what
  // it did.
  void Timer1Timer();
  void Timer1TickDone(const TTickReport& Report, bool WasGameMode);
  // A check is under way.
  bool Ticking() const { return TickWorker.Busy(); }
  // The way out: the check and the picker's listing under way end their
  // commands and are waited for.
  void StopTicking();
  void Timer1StartTimer();
  void Timer1StopTimer();
  void TrayIcon1Click();
  void MenuItem2Click();
  void MenuItem3Click();
  void MenuItem4Click();
  void MenuItem5Click();

private:
  TWorker TickWorker;
  TWorker PickerWorker;
  // Sets the tray's tooltip and picture for the current game mode.
  void ShowGameMode();
  // Game mode resumed from a marker ends at once when no tick will come.
  void EndHeldGameMode();
};

extern TForm1* Form1;
extern std::string ProgramDir;
extern std::string HomeDir;
// Where the watch list is loaded from and saved to, settled at start-up.
extern TListLocation ListLocation;
// Game mode, the watched programs that run, compositing as it holds it off.
// A check changes it on its own thread: the window reads GameModeShown.
extern TGameMode GameMode;
// Game mode as the last finished check left it (as the start found it
// before the first).
extern TGameModeView GameModeShown;
extern bool FirstShow;
extern bool Restoring;
extern bool IgnoreStateChange;
// Keeps a tick's error that repeats the last one shown from opening a new
// dialog every tick.
extern TTickErrors TickErrors;
// Runs the external commands; tests may put a fake in its place.
extern TCommandRunner* Commands;
// The real one, which the way out can stop.
extern TSystemCommandRunner SystemCommands;

// Appends "hh:nn:ss: Message" to the event log and scrolls to it.
void LogMessage(const std::string& Message);

// On the way out: switches compositing back on if the program holds it off,
// and gives notifications back if it holds them. A failure is said on
// standard error; the marker stays for the next start.
void GiveBackCompositing() noexcept;
