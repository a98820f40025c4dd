#include "app/Unit1.h"

#include "app/LogLine.h"
#include "app/ProgramDir.h"
#include "app/TrayPictures.h"
#include "desktop/AutostartEntry.h"
#include "desktop/HomeDir.h"
#include "monitor/MonitorTick.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDialog.h"
#include "watchlist/ListFile.h"
#include "watchlist/ListText.h"
#include "watchlist/PickerNames.h"

#include <gdk/gdkkeysyms.h>
#include <stdexcept>

TForm1* Form1 = nullptr;
std::string ProgramDir;
std::string HomeDir;
bool GameMode = false;
bool FirstShow = true;
bool Restoring = false;
bool IgnoreStateChange = true;
TKnownProcesses KnownProcesses;
TTickErrors TickErrors;

namespace {
TSystemCommandRunner SystemCommands;

const char* const HelpText =
    "Программа позволяет автоматически отключать композитинг XFCE для повышения FPS в играх\r"
    "Просто внесите процесс программы (игры) в список процессов и нажмите \"применить\". Так же "
    "можно выбрать процесс программы из списка процессов (+), предварительно запустив игру.";
} // namespace

TCommandRunner* Commands = &SystemCommands;

extern "C" GResource* TarvelinResources_get_resource();

namespace {

GtkBuilder* LoadDesign()
{
  GBytes* Data = g_resource_lookup_data(TarvelinResources_get_resource(), "/org/tarvelin/Form1.ui",
                                        G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!Data)
    throw std::runtime_error("The window design is missing from the program");
  gsize Size = 0;
  const gchar* Text = static_cast<const gchar*>(g_bytes_get_data(Data, &Size));
  GtkBuilder* Builder = gtk_builder_new();
  GError* Error = nullptr;
  if (!gtk_builder_add_from_string(Builder, Text, Size, &Error)) {
    const std::string Message = Error->message;
    g_error_free(Error);
    g_bytes_unref(Data);
    throw std::runtime_error("The window design cannot be read: " + Message);
  }
  g_bytes_unref(Data);
  return Builder;
}

GtkWidget* Control(GtkBuilder* Design, const char* Name)
{
  return GTK_WIDGET(gtk_builder_get_object(Design, Name));
}

void Paint(GtkWidget* Button, const GdkColor& Colour)
{
  for (GtkStateType State : {GTK_STATE_NORMAL, GTK_STATE_PRELIGHT, GTK_STATE_ACTIVE, GTK_STATE_INSENSITIVE})
    gtk_widget_modify_bg(Button, State, &Colour);
}

// The design's sizes are tight: its labels and buttons use a compact font so
// their texts fit the boxes.
void UseCompactFont(GtkWidget* Widget, gpointer Font)
{
  if (GTK_IS_LABEL(Widget))
    gtk_widget_modify_font(Widget, static_cast<PangoFontDescription*>(Font));
  if (GTK_IS_BUTTON(Widget) || GTK_IS_ALIGNMENT(Widget) || GTK_IS_BOX(Widget))
    gtk_container_forall(GTK_CONTAINER(Widget), UseCompactFont, Font);
}

void OnActivate(GtkWidget* MenuItem, void (TForm1::*Handler)())
{
  ConnectAction(MenuItem, "activate", [Handler] { (Form1->*Handler)(); });
}

} // namespace

TForm1::TForm1()
    : Design(LoadDesign()),
      Window(GTK_WINDOW(Control(Design, "Form1")), "Form1: TForm1"),
      Label1(Control(Design, "Label1")),
      Button1(Control(Design, "Button1")),
      Memo1(GTK_TEXT_VIEW(Control(Design, "Memo1"))),
      Button3(Control(Design, "Button3")),
      ListBox1(Control(Design, "ListBox1Frame"), GTK_TREE_VIEW(Control(Design, "ListBox1"))),
      Memo2(GTK_TEXT_VIEW(Control(Design, "Memo2"))),
      MenuItem1(Control(Design, "MenuItem1")),
      MenuItem2(Control(Design, "MenuItem2")),
      MenuItem3(Control(Design, "MenuItem3")),
      MenuItem4(Control(Design, "MenuItem4")),
      MenuItem5(Control(Design, "MenuItem5")),
      Timer1(5000),
      TrayIcon1(ApplicationIcon(), GTK_MENU(Control(Design, "PopupMenu1")))
{
  gtk_window_set_icon(Window.Handle(), ApplicationIcon());
  // Dialogs carry the program's icon and stay over the window while it shows.
  gtk_window_set_default_icon(ApplicationIcon());
  RegisterForm(Window.Handle());

  const GdkColor MoneyGreen = {0, 192 * 257, 220 * 257, 192 * 257};
  Paint(Button1, MoneyGreen);
  Paint(Button3, MoneyGreen);
  // The log pane blends into the window: no border, the theme's background.
  GtkWidget* Form = GTK_WIDGET(Window.Handle());
  gtk_widget_ensure_style(Form);
  gtk_widget_modify_base(GTK_WIDGET(Memo2.View()), GTK_STATE_NORMAL,
                         &gtk_widget_get_style(Form)->bg[GTK_STATE_NORMAL]);

  PangoFontDescription* Compact = pango_font_description_from_string("Sans 8");
  for (GtkWidget* Widget : {Label1, Button1, Button3})
    UseCompactFont(Widget, Compact);
  gtk_widget_modify_font(Control(Design, "ListBox1"), Compact);
  pango_font_description_free(Compact);

  GList* FocusOrder = nullptr;
  for (const char* Name : {"Button1", "Memo1Frame", "Memo2Frame", "Button3", "ListBox1Frame"})
    FocusOrder = g_list_append(FocusOrder, Control(Design, Name));
  gtk_container_set_focus_chain(GTK_CONTAINER(Control(Design, "ClientArea")), FocusOrder);
  g_list_free(FocusOrder);

  Window.OnShow = [this] { FormShow(); };
  Window.OnWindowStateChange = [this](TWindowState State) { FormWindowStateChange(State); };
  Window.OnKeyDown = [this](guint Key) { return FormKeyDown(Key); };
  // A list entry never holds a tab: Tab moves the focus on, pasted ones go.
  Memo1.RefuseTabs();
  ConnectAction(Button1, "clicked", [this] { Button1Click(); });
  Memo1.OnChange = [this] { Memo1Change(); };
  ConnectAction(Button3, "clicked", [this] { Button3Click(); });
  ListBox1.OnSelectionChange = [this] { ListBox1SelectionChange(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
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
  Form1->Memo2.AddLine(LogLineNow(Message));
  Form1->Memo2.ScrollToEnd();
}

void TForm1::FormCreate()
{
  ProgramDir = RunningProgramDir();
  GameMode = false;
  FirstShow = true;
  Restoring = false;
  IgnoreStateChange = true;
  KnownProcesses.Clear();
  // Learning the home directory has no side effects and cannot fail, so it
  // comes first: a list that cannot be read must not leave HomeDir empty and
  // send the autostart entry to "/.config/autostart".
  HomeDir = DiscoverHomeDir();

  if (const auto Saved = LoadListFile(ProgramDir + ListFileName)) {
    Memo1.LoadText(*Saved);
    LogMessage("Настройки загружены.");
    Timer1.SetEnabled(true);
  }
}

void TForm1::Memo1Change()
{
  gtk_widget_set_sensitive(Button1, TRUE);
}

void TForm1::Button1Click()
{
  const std::string Text = Memo1.Text();
  SaveListFile(ProgramDir + ListFileName, Text);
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
  ListBox1.Add(PickerNames(Commands->Run(ProcessListCommand, true)));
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

void TForm1::Timer1Timer()
{
  TickErrors.Run([this] {
    const auto Outcome = MonitorTick(WatchListLines(Memo1.Text()), GameMode, KnownProcesses,
                                     *Commands, LogMessage);
    if (Outcome == TTickOutcome::StopMonitoring) {
      Timer1.SetEnabled(false);
      return;
    }
    TrayIcon1.SetHint(GameModeTooltip(GameMode));
    TrayIcon1.SetIcon(GameMode ? GameModeIcon() : ApplicationIcon());
  }, ErrorDialogOpen);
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
