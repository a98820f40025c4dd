// The window's handlers against real GTK widgets, in-process, on an X server
// (run under Xvfb). External commands go to a fake runner.
#include "app/GameModeWiring.h"
#include "app/TrayPictures.h"
#include "app/Unit1.h"
#include "monitor/MonitorTick.h"
#include "tests/support/FakeCommands.h"
#include "ui/ErrorDialog.h"
#include "ui/EventLoop.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <gdk/gdkkeysyms.h>
#include <fcntl.h>
#include <pthread.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// What Poll noted about a dialog just before answering it. If no dialog opened, these defaults
// remain, so tests look at Answered first.
struct TDialogSeen {
  std::string Title;
  std::string Text;
  GtkMessageType Kind = GTK_MESSAGE_OTHER;
  std::vector<std::string> Buttons;
  int DefaultResponse = 0;
  // Counted after During has run, so a second dialog that opened meanwhile and is still up is
  // included.
  int OpenDialogs = 0;
  GtkWindow* TransientFor = nullptr;
  bool HasIcon = false;
  bool TakesFocus = true; // on being mapped
  bool Urgent = false;
  bool KeptAbove = false;
  bool Modal = false;       // for the window manager
  bool InTaskList = false;
  bool HoldsInput = false;  // of the program's other windows
};

// Answers the next message dialog that opens with Response, after noting what
// it showed; During (if given) runs while the dialog is open.
class TDialogAnswer {
public:
  // Has to exist before the call that opens the dialog: that call blocks in a loop of its own, and
  // this timeout is what gets in to answer. The source holds a bare pointer to the object, so the
  // object must not move or end while it is active.
  TDialogAnswer(int Response, std::function<void()> During = nullptr)
      : Response(Response), During(std::move(During))
  {
    Source = g_timeout_add(50, Poll, this);
  }
  // Answers by a click on the button of that label, as a user does.
  explicit TDialogAnswer(std::string Button) : Response(GTK_RESPONSE_NONE), Button(std::move(Button))
  {
    Source = g_timeout_add(50, Poll, this);
  }
  ~TDialogAnswer()
  {
    // Poll sets Source to 0 once it has answered, because its source then ends by itself and must
    // not be removed a second time.
    if (Source)
      g_source_remove(Source);
  }
  TDialogSeen Seen;
  bool Answered = false;

  // Keeps answering until the caller removes the source, so it also deals with a dialog that opens
  // after another has closed.
  static gboolean AnswerAll(gpointer)
  {
    for (GtkMessageDialog* Dialog : OpenDialogs())
      gtk_dialog_response(GTK_DIALOG(Dialog), GTK_RESPONSE_OK);
    return G_SOURCE_CONTINUE;
  }
  // While it runs, a second dialog (which would block whatever opened it)
  // is counted in Seconds and every open dialog answered.
  static gboolean AnswerAllWhenTwo(gpointer Seconds)
  {
    const auto Dialogs = OpenDialogs();
    if (Dialogs.size() > 1) {
      // The data pointer is the caller's int, which must outlive the source. All dialogs are
      // answered, since leaving one open would keep the loop that waits for it from ending.
      ++*static_cast<int*>(Seconds);
      for (GtkMessageDialog* Dialog : Dialogs)
        gtk_dialog_response(GTK_DIALOG(Dialog), GTK_RESPONSE_OK);
    }
    return G_SOURCE_CONTINUE;
  }

private:
  // Every button inside Widget, in the order GTK keeps them.
  static std::vector<GtkWidget*> ButtonsOf(GtkWidget* Widget)
  {
    std::vector<GtkWidget*> Found;
    if (GTK_IS_BUTTON(Widget)) {
      Found.push_back(Widget);
    } else if (GTK_IS_CONTAINER(Widget)) {
      GList* Children = gtk_container_get_children(GTK_CONTAINER(Widget));
      for (GList* I = Children; I; I = I->next)
        for (GtkWidget* Button : ButtonsOf(GTK_WIDGET(I->data)))
          Found.push_back(Button);
      g_list_free(Children);
    }
    return Found;
  }
  static std::vector<GtkMessageDialog*> OpenDialogs()
  {
    std::vector<GtkMessageDialog*> Found;
    GList* Windows = gtk_window_list_toplevels();
    for (GList* I = Windows; I; I = I->next)
      if (GTK_IS_MESSAGE_DIALOG(I->data) && gtk_widget_get_visible(GTK_WIDGET(I->data)))
        Found.push_back(GTK_MESSAGE_DIALOG(I->data));
    g_list_free(Windows);
    return Found;
  }
  static gboolean Poll(gpointer Data)
  {
    auto* Self = static_cast<TDialogAnswer*>(Data);
    const auto Dialogs = OpenDialogs();
    if (Dialogs.empty())
      return G_SOURCE_CONTINUE;
    GtkMessageDialog* Dialog = Dialogs.front();
    if (Self->During)
      Self->During();
    Self->Seen.OpenDialogs = static_cast<int>(OpenDialogs().size());
    const gchar* Title = gtk_window_get_title(GTK_WINDOW(Dialog));
    Self->Seen.Title = Title ? Title : "";
    gchar* Text = nullptr;
    GtkMessageType Kind;
    g_object_get(Dialog, "text", &Text, "message-type", &Kind, nullptr);
    Self->Seen.Text = Text ? Text : "";
    Self->Seen.Kind = Kind;
    g_free(Text);
    Self->Seen.TransientFor = gtk_window_get_transient_for(GTK_WINDOW(Dialog));
    Self->Seen.TakesFocus = gtk_window_get_focus_on_map(GTK_WINDOW(Dialog));
    Self->Seen.Urgent = gtk_window_get_urgency_hint(GTK_WINDOW(Dialog));
    Self->Seen.Modal = gtk_window_get_modal(GTK_WINDOW(Dialog));
    Self->Seen.InTaskList = !gtk_window_get_skip_taskbar_hint(GTK_WINDOW(Dialog));
    Self->Seen.HoldsInput = gtk_grab_get_current() == GTK_WIDGET(Dialog);
    Self->Seen.KeptAbove = (gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(Dialog)))
                            & GDK_WINDOW_STATE_ABOVE) != 0;
    Self->Seen.HasIcon = gtk_window_get_icon(GTK_WINDOW(Dialog)) || gtk_window_get_default_icon_list();
    GtkButton* Labelled = nullptr;
    for (GtkWidget* Button : ButtonsOf(GTK_WIDGET(Dialog))) {
      Self->Seen.Buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(Button)));
      if (Self->Seen.Buttons.back() == Self->Button)
        Labelled = GTK_BUTTON(Button);
      if (gtk_widget_has_default(Button))
        Self->Seen.DefaultResponse = gtk_dialog_get_response_for_widget(GTK_DIALOG(Dialog), Button);
    }
    // No such button: an answer of none, for the test to see.
    if (Labelled)
      gtk_button_clicked(Labelled);
    else
      gtk_dialog_response(GTK_DIALOG(Dialog), Self->Response);
    Self->Answered = true;
    Self->Source = 0;
    return G_SOURCE_REMOVE;
  }
  int Response;
  std::string Button;
  std::function<void()> During;
  guint Source = 0;
};

void Settle()
{
  while (gtk_events_pending())
    gtk_main_iteration();
  // GTK 3 lays out and draws on the window's frame clock: one whole frame
  // more has what was asked before it laid out and drawn.
  GtkWidget* Window = Form1 ? GTK_WIDGET(Form1->Window.Handle()) : nullptr;
  GdkFrameClock* Clock = Window && gtk_widget_get_mapped(Window) ? gtk_widget_get_frame_clock(Window) : nullptr;
  if (Clock) {
    bool Painted = false;
    const gulong Handler = g_signal_connect_swapped(Clock, "after-paint", G_CALLBACK(+[](bool* Done) { *Done = true; }),
                                                    &Painted);
    gdk_frame_clock_request_phase(Clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    const gint64 Until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (!Painted && g_get_monotonic_time() < Until)
      g_main_context_iteration(nullptr, FALSE);
    g_signal_handler_disconnect(Clock, Handler);
  }
  while (gtk_events_pending())
    gtk_main_iteration();
}

// Until a check under way has ended and its end has been shown (at most ten
// seconds, for a loaded machine).
void WaitForTheTick()
{
  // The iterations below do not block, so the limit is looked at even if no event arrives. The
  // monotonic clock counts microseconds and does not jump when the time of day is set.
  const gint64 Until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (Form1->Ticking() && g_get_monotonic_time() < Until)
    g_main_context_iteration(nullptr, FALSE);
}

// Runs the main loop until Done, at most ten seconds; Done's last answer.
bool IterateUntil(const std::function<bool()>& Done)
{
  const gint64 Until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!Done() && g_get_monotonic_time() < Until)
    g_main_context_iteration(nullptr, FALSE);
  return Done();
}

// Until the picker's listing under way has ended and filled the list (at
// most ten seconds).
void WaitForTheListing()
{
  const gint64 Until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (Form1->Listing() && g_get_monotonic_time() < Until)
    g_main_context_iteration(nullptr, FALSE);
  Settle();
}

// "+" clicked, and its listing waited for.
void PressPlus()
{
  gtk_button_clicked(GTK_BUTTON(Form1->Button3));
  WaitForTheListing();
}

// One check as the timer starts it: in the background, its end shown on the
// main loop. The text of the error dialog it opened, "" for none.
std::string Tick()
{
  // In place before the check starts, so that an error dialog opened while Settle runs is answered
  // instead of holding the test up.
  TDialogAnswer Answer(GTK_RESPONSE_OK);
  Form1->Timer1Timer();
  EXPECT_TRUE(Form1->Ticking()) << "the check runs in the background";
  WaitForTheTick();
  EXPECT_FALSE(Form1->Ticking());
  // Its report, and the dialog that answers it.
  Settle();
  return Answer.Answered ? Answer.Seen.Text : "";
}

// Splits at LF alone. A rest after the last LF is a line, an empty rest is not, so "a\nb" and
// "a\nb\n" both give two lines.
std::vector<std::string> Lines(const std::string& Text)
{
  std::vector<std::string> Result;
  size_t Start = 0;
  for (size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
    Result.push_back(Text.substr(Start, End - Start));
  if (Start < Text.size())
    Result.push_back(Text.substr(Start));
  return Result;
}

// The log's lines without their time stamps, which are checked for shape.
std::vector<std::string> LogMessages()
{
  std::vector<std::string> Messages;
  // A line such as "12:34:56: x" has colons at 2 and 5 and ": " at 8, so its message starts at
  // byte 10.
  for (const std::string& Line : Lines(Form1->Memo2.Text())) {
    EXPECT_TRUE(Line.size() >= 10 && Line[2] == ':' && Line[5] == ':' && Line.compare(8, 2, ": ") == 0)
        << Line;
    Messages.push_back(Line.substr(10));
  }
  return Messages;
}

class GuiTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Dir = g_dir_make_tmp("tarvelin-gui-XXXXXX", nullptr);
    ProgramDir = Dir + "/";
    HomeDir = Dir + "/home";
    g_mkdir(HomeDir.c_str(), 0755);
    ListLocation = ListLocationFor(ProgramDir, true, nullptr, HomeDir);
    Commands = &Fake;
    Form1->Timer1.SetEnabled(false);
    Form1->Memo1.LoadText("");
    Form1->Memo2.LoadText("");
    Form1->ListBox1.Clear();
    Form1->ListBox1.Hide();
    gtk_widget_set_sensitive(Form1->Button1, FALSE);
    GameMode = TGameMode();
    GameModeShown = TGameModeView();
    TickErrors.Forget();
  }
  void TearDown() override
  {
    Form1->Timer1.SetEnabled(false);
    WaitForTheTick();
    // A tick's error is reported from an idle callback once the tick has
    // returned. One still waiting would open its dialog in a later test, so
    // it opens now and is answered.
    const guint Answerer = g_timeout_add(10, TDialogAnswer::AnswerAll, nullptr);
    // A listing still under way would run ps on this test's runner.
    Fake.ReleasePs();
    WaitForTheListing();
    Settle();
    g_source_remove(Answerer);
    ASSERT_EQ(system(("rm -rf '" + Dir + "'").c_str()), 0);
  }
  static std::string ReadFile(const std::string& Path)
  {
    gchar* Text = nullptr;
    gsize Length = 0;
    if (!g_file_get_contents(Path.c_str(), &Text, &Length, nullptr))
      return "(missing)";
    std::string Result(Text, Length);
    g_free(Text);
    return Result;
  }
  std::string Dir;
  TFakeCommands Fake;
};

// ---- layout -------------------------------------------------------------

GtkWidget* Widget(const char* Name)
{
  // Looks the widget up by its id in the design. The builder keeps the reference, so the result is
  // not to be released.
  return GTK_WIDGET(gtk_builder_get_object(Form1->Design, Name));
}

TEST_F(GuiTest, ControlsStartWithTheirTextsAndStates)
{
  // A fresh design, as the program builds it, not the shared window.
  TForm1 Fresh;
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Fresh.Label1)), "Список процессов:");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Fresh.Button1)), "Применить");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Fresh.Button3)), "+");
  EXPECT_FALSE(gtk_widget_get_sensitive(Fresh.Button1));
  EXPECT_TRUE(gtk_widget_get_sensitive(Fresh.Button3));
  EXPECT_EQ(Fresh.Memo1.Text(), "");
  EXPECT_TRUE(gtk_text_view_get_editable(Fresh.Memo1.View()));
  EXPECT_EQ(Fresh.Memo2.Text(), "");
  EXPECT_FALSE(gtk_text_view_get_editable(Fresh.Memo2.View()));
  EXPECT_FALSE(gtk_text_view_get_cursor_visible(Fresh.Memo2.View())) << "the log shows no caret";
  EXPECT_FALSE(Fresh.ListBox1.Visible());
  EXPECT_FALSE(Fresh.Timer1.Enabled());
  EXPECT_FALSE(Fresh.Window.Visible());
  EXPECT_EQ(gtk_scrolled_window_get_shadow_type(
                GTK_SCROLLED_WINDOW(gtk_builder_get_object(Fresh.Design, "Memo2Frame"))),
            GTK_SHADOW_NONE);
  EXPECT_EQ(gtk_tree_selection_get_mode(
                gtk_tree_view_get_selection(GTK_TREE_VIEW(gtk_builder_get_object(Fresh.Design, "ListBox1")))),
            GTK_SELECTION_SINGLE);
  // GTK itself keeps a top-level window alive, so the second form's window has to be destroyed by
  // hand.
  gtk_widget_destroy(GTK_WIDGET(Fresh.Window.Handle()));
}

// The design holds under the theme the test desktop has (GTK's own) and
// under Xfce's usual one, whose buttons, entries and menu bars ask for
// other minimum sizes and paddings.
class ThemedGuiTest : public GuiTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    const std::string Theme = GetParam();
    if (Theme != "Adwaita") {
      const std::string Sheet = "/usr/share/themes/" + Theme + "/gtk-3.0/gtk.css";
      ASSERT_TRUE(g_file_test(Sheet.c_str(), G_FILE_TEST_EXISTS)) << Sheet << " is missing (greybird-gtk-theme)";
    }
    UseTheme(GetParam());
  }
  void TearDown() override
  {
    UseTheme("Adwaita");
    GuiTest::TearDown();
  }
  static void UseTheme(const char* Theme)
  {
    g_object_set(gtk_settings_get_default(), "gtk-theme-name", Theme, nullptr);
    gtk_widget_queue_resize(GTK_WIDGET(Form1->Window.Handle()));
    Settle();
    gchar* Now = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &Now, nullptr);
    EXPECT_STREQ(Now, Theme);
    g_free(Now);
  }
};

INSTANTIATE_TEST_SUITE_P(Themes, ThemedGuiTest, ::testing::Values("Adwaita", "Greybird"));

TEST_P(ThemedGuiTest, TheWindowHasItsDesignSizeAndTitle)
{
  GtkWindow* Window = Form1->Window.Handle();
  EXPECT_STREQ(gtk_window_get_title(Window), "Tarvelin v1.2 beta");
  EXPECT_FALSE(gtk_window_get_resizable(Window));
  GtkAllocation Whole, Menu, Client;
  gtk_widget_get_allocation(GTK_WIDGET(Window), &Whole);
  gtk_widget_get_allocation(Widget("MainMenu1"), &Menu);
  gtk_widget_get_allocation(Widget("ClientArea"), &Client);
  EXPECT_EQ(Whole.width, 495);
  EXPECT_EQ(Whole.height, 322);
  EXPECT_EQ(Menu.height, 25);
  EXPECT_EQ(Client.y, 25);
  EXPECT_EQ(Client.width, 495);
  EXPECT_EQ(Client.height, 297);
  EXPECT_EQ(Form1->Window.Width(), 495);
  EXPECT_EQ(Form1->Window.Height(), 322);
  EXPECT_NE(gtk_window_get_icon(Window), nullptr);
}

TEST_P(ThemedGuiTest, EveryControlSitsWhereTheDesignPutsIt)
{
  const struct {
    const char* Name;
    int Left, Top, Width, Height;
  } Controls[] = {
      {"Label1", 15, 6, 112, 17},          {"Button1", 227, 4, 83, 20},
      {"Memo1Frame", 16, 24, 294, 163},    {"Button3", 320, 160, 32, 25},
      {"ListBox1Frame", 360, 24, 124, 163}, {"Memo2Frame", 15, 200, 468, 86},
  };
  // Enabled, and the picker shown: no state may grow a control.
  gtk_widget_set_sensitive(Form1->Button1, TRUE);
  Form1->ListBox1.Show();
  Form1->ListBox1.Add({"a-rather-long-process-name-that-scrolls", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  Settle();
  GtkWidget* Client = Widget("ClientArea");
  for (const auto& C : Controls) {
    GtkWidget* W = Widget(C.Name);
    int X = -1, Y = -1;
    ASSERT_TRUE(gtk_widget_translate_coordinates(W, Client, 0, 0, &X, &Y)) << C.Name;
    GtkAllocation A;
    gtk_widget_get_allocation(W, &A);
    EXPECT_EQ(X, C.Left) << C.Name;
    EXPECT_EQ(Y, C.Top) << C.Name;
    EXPECT_EQ(A.width, C.Width) << C.Name;
    EXPECT_EQ(A.height, C.Height) << C.Name;
  }
  // The window did not grow around them either.
  GtkAllocation Whole;
  gtk_widget_get_allocation(GTK_WIDGET(Form1->Window.Handle()), &Whole);
  EXPECT_EQ(Whole.width, 495);
  EXPECT_EQ(Whole.height, 322);
  Form1->ListBox1.Hide();
  Settle();
}

// The window as GTK draws it now, in the window's own pixels.
class TPicture {
public:
  explicit TPicture(GtkWidget* Widget)
  {
    const int Width = gtk_widget_get_allocated_width(Widget);
    const int Height = gtk_widget_get_allocated_height(Widget);
    Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
    cairo_t* Cairo = cairo_create(Surface);
    gtk_widget_draw(Widget, Cairo);
    cairo_destroy(Cairo);
    cairo_surface_flush(Surface);
  }
  ~TPicture() { cairo_surface_destroy(Surface); }
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;
  // "r,g,b" of the pixel at (X, Y).
  std::string At(int X, int Y) const
  {
    const unsigned char* Row = cairo_image_surface_get_data(Surface) + Y * cairo_image_surface_get_stride(Surface);
    const guint32 Pixel = reinterpret_cast<const guint32*>(Row)[X];
    return std::to_string((Pixel >> 16) & 0xff) + "," + std::to_string((Pixel >> 8) & 0xff) + ","
           + std::to_string(Pixel & 0xff);
  }

private:
  cairo_surface_t* Surface;
};

// A point inside a control's box, in the window, clear of its text.
struct TSpot {
  const char* Name;
  int X, Y;
};

TEST_P(ThemedGuiTest, ButtonsAreMoneyGreenAndTheLogBlendsIntoTheWindow)
{
  Form1->Memo2.LoadText("12:00:00: a line");
  const TSpot Buttons[] = {{"Button1", 227 + 4, 25 + 4 + 10}, {"Button3", 320 + 4, 25 + 160 + 12}};
  const struct {
    const char* Name;
    bool Sensitive;
    GtkStateFlags Flags;
  } States[] = {
      {"disabled", false, GTK_STATE_FLAG_NORMAL},
      {"enabled", true, GTK_STATE_FLAG_NORMAL},
      {"under the pointer", true, GTK_STATE_FLAG_PRELIGHT},
      {"pressed", true, GtkStateFlags(GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_ACTIVE)},
      {"in a window without the focus", true, GTK_STATE_FLAG_BACKDROP},
  };
  GtkWidget* Form = GTK_WIDGET(Form1->Window.Handle());
  for (const auto& State : States) {
    for (const TSpot& Spot : Buttons) {
      gtk_widget_set_sensitive(Widget(Spot.Name), State.Sensitive);
      gtk_widget_set_state_flags(Widget(Spot.Name), State.Flags, FALSE);
    }
    Settle();
    const TPicture Picture(Form);
    for (const TSpot& Spot : Buttons)
      EXPECT_EQ(Picture.At(Spot.X, Spot.Y), "192,220,192") << Spot.Name << ", " << State.Name;
    for (const TSpot& Spot : Buttons)
      gtk_widget_unset_state_flags(Widget(Spot.Name), State.Flags);
  }
  gtk_widget_set_sensitive(Form1->Button1, FALSE);
  Settle();
  // The log pane, its corner (a border would show there) and its empty
  // part, against the bare window between the controls.
  const TPicture Picture(Form);
  const std::string Window = Picture.At(420, 25 + 192);
  EXPECT_EQ(Picture.At(400, 25 + 150), Window) << "the window itself is one colour";
  for (const TSpot& Spot : {TSpot{"the log's corner", 15, 25 + 200}, TSpot{"the log's far corner", 15 + 467, 25 + 285},
                            TSpot{"the log's empty part", 300, 25 + 260}})
    EXPECT_EQ(Picture.At(Spot.X, Spot.Y), Window) << Spot.Name;
  // Whereas the editor is the theme's text field.
  EXPECT_NE(Picture.At(16 + 150, 25 + 24 + 120), Window) << "the list editor";
  EXPECT_EQ(gtk_scrolled_window_get_shadow_type(GTK_SCROLLED_WINDOW(Widget("Memo2Frame"))), GTK_SHADOW_NONE);
}

// Label1's and the picker's font, in points, as the controls lay out text.
double FontPoints(GtkWidget* Control)
{
  return double(pango_font_description_get_size(pango_context_get_font_description(gtk_widget_get_pango_context(Control))))
         / PANGO_SCALE;
}

TEST_P(ThemedGuiTest, ThePickerAndTheLabelsUseTheCompactFont)
{
  for (GtkWidget* Control : {Form1->Label1, Widget("ListBox1"), gtk_bin_get_child(GTK_BIN(Form1->Button1)),
                             gtk_bin_get_child(GTK_BIN(Form1->Button3))})
    EXPECT_EQ(FontPoints(Control), 8.0) << gtk_widget_get_name(Control);
  EXPECT_GT(FontPoints(GTK_WIDGET(Form1->Memo1.View())), 8.0) << "the editors keep the theme's font";
}

// Where the focus goes at each of Presses presses of Tab (or Shift+Tab),
// from where it is now. At the end of the order a window may keep no focus
// for one press before it comes round: those presses are left out.
std::vector<GtkWidget*> FocusPath(GtkDirectionType Direction, size_t Presses)
{
  GtkWindow* Window = Form1->Window.Handle();
  std::vector<GtkWidget*> Path;
  for (size_t I = 0; I < Presses; ++I) {
    gtk_widget_child_focus(GTK_WIDGET(Window), Direction);
    if (GtkWidget* Focus = gtk_window_get_focus(Window))
      Path.push_back(Focus);
  }
  return Path;
}

TEST_F(GuiTest, TabMovesTheFocusInTheDesignOrder)
{
  GtkWindow* Window = Form1->Window.Handle();
  // Tab is pressed in a window that has the keyboard.
  gtk_window_present(Window);
  const gint64 Until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!gtk_window_has_toplevel_focus(Window) && g_get_monotonic_time() < Until)
    g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(gtk_window_has_toplevel_focus(Window));
  gtk_widget_set_sensitive(Form1->Button1, TRUE);
  // Empty: a list that takes the focus selects its first row, which picks it.
  Form1->ListBox1.Show();
  Settle();
  GtkWidget* Memo1 = GTK_WIDGET(Form1->Memo1.View());
  GtkWidget* Memo2 = GTK_WIDGET(Form1->Memo2.View());
  GtkWidget* List = Widget("ListBox1");
  gtk_window_set_focus(Window, nullptr);
  const std::vector<GtkWidget*> Forward = FocusPath(GTK_DIR_TAB_FORWARD, 12);
  ASSERT_GE(Forward.size(), 10u);
  EXPECT_EQ(std::vector<GtkWidget*>(Forward.begin(), Forward.begin() + 10),
            (std::vector<GtkWidget*>{Form1->Button1, Memo1, Memo2, Form1->Button3, List, Form1->Button1, Memo1,
                                     Memo2, Form1->Button3, List}));
  gtk_widget_grab_focus(Memo2);
  EXPECT_EQ(FocusPath(GTK_DIR_TAB_BACKWARD, 2), (std::vector<GtkWidget*>{Memo1, Form1->Button1}));
  // Into a list that has rows: taking the focus picks none of them; a
  // move the user makes there does.
  Form1->ListBox1.Add({"alpha", "beta"});
  Settle();
  gtk_widget_grab_focus(Form1->Button3);
  EXPECT_EQ(FocusPath(GTK_DIR_TAB_FORWARD, 1), std::vector<GtkWidget*>{List});
  Settle();
  EXPECT_TRUE(Form1->ListBox1.Visible());
  EXPECT_EQ(Form1->ListBox1.Selected(), "");
  EXPECT_EQ(Form1->Memo1.Text(), "");
  // What Down is bound to.
  gboolean Moved = FALSE;
  g_signal_emit_by_name(List, "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, 1, &Moved);
  EXPECT_TRUE(Moved);
  Settle();
  EXPECT_FALSE(Form1->ListBox1.Visible());
  EXPECT_NE(Form1->Memo1.Text(), "");
  // Hidden and disabled controls are passed over.
  Form1->ListBox1.Hide();
  gtk_widget_set_sensitive(Form1->Button1, FALSE);
  Settle();
  gtk_window_set_focus(Window, nullptr);
  EXPECT_EQ(FocusPath(GTK_DIR_TAB_FORWARD, 3), (std::vector<GtkWidget*>{Memo1, Memo2, Form1->Button3}));
}

std::vector<std::string> MenuTexts(GtkWidget* Menu)
{
  std::vector<std::string> Texts;
  GList* Items = gtk_container_get_children(GTK_CONTAINER(Menu));
  for (GList* I = Items; I; I = I->next)
    Texts.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(I->data)));
  g_list_free(Items);
  return Texts;
}

TEST_F(GuiTest, MenusHoldTheirEntriesInOrder)
{
  EXPECT_EQ(MenuTexts(Widget("MainMenu1")), std::vector<std::string>{"Опции"});
  EXPECT_EQ(MenuTexts(gtk_menu_item_get_submenu(GTK_MENU_ITEM(Form1->MenuItem1))),
            (std::vector<std::string>{"Справка", "В автозагрузку..."}));
  EXPECT_EQ(MenuTexts(Widget("PopupMenu1")), (std::vector<std::string>{"Отобразить", "Убить"}));
}

// ---- dialogs ------------------------------------------------------------

TEST_F(GuiTest, HelpIsAModalMessageOfTwoLines)
{
  TDialogAnswer Answer(GTK_RESPONSE_OK);
  gtk_menu_item_activate(GTK_MENU_ITEM(Form1->MenuItem2));
  ASSERT_TRUE(Answer.Answered);
  EXPECT_EQ(Answer.Seen.Kind, GTK_MESSAGE_INFO);
  EXPECT_EQ(Answer.Seen.Title, "");
  EXPECT_EQ(Answer.Seen.Buttons, std::vector<std::string>{"OK"});
  // The comparison covers the break between the two lines as well, which is a CR and not an LF.
  EXPECT_EQ(Answer.Seen.Text,
            "Программа позволяет автоматически отключать композитинг XFCE для повышения FPS в играх\r"
            "Просто внесите процесс программы (игры) в список процессов и нажмите \"применить\". "
            "Так же можно выбрать процесс программы из списка процессов (+), предварительно "
            "запустив игру.");
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(GuiTest, AnErrorInAHandlerOpensTheStandardDialog)
{
  TDialogAnswer Answer(GTK_RESPONSE_OK);
  // Standard error into a file for the while.
  const std::string ErrorsPath = Dir + "/stderr";
  // Saved keeps the real standard error while descriptor 2 points at the file. It is put back
  // before the first expectation, so that a failure message is printed where it can be seen.
  const int Saved = dup(STDERR_FILENO);
  const int Errors = g_open(ErrorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(Errors, STDERR_FILENO);
  Dispatch([] { throw std::runtime_error("Executable not found: \"ps\""); });
  dup2(Saved, STDERR_FILENO);
  close(Saved);
  close(Errors);
  EXPECT_EQ(ReadFile(ErrorsPath), "GuiTests: Executable not found: \"ps\"\n") << "said on standard error too";
  ASSERT_TRUE(Answer.Answered);
  EXPECT_EQ(Answer.Seen.Kind, GTK_MESSAGE_ERROR);
  // The title is the program's name, the same one that starts the line on standard error; the
  // dialog adds a full stop that the line does not have.
  EXPECT_EQ(Answer.Seen.Title, "GuiTests");
  EXPECT_EQ(Answer.Seen.Text, "Executable not found: \"ps\".\n\n"
                              "Press OK to ignore and risk data corruption.\n"
                              "Press Cancel to kill the program.");
  // Sorted, because the order of the buttons in the action area is not what is tested here.
  std::sort(Answer.Seen.Buttons.begin(), Answer.Seen.Buttons.end());
  EXPECT_EQ(Answer.Seen.Buttons, (std::vector<std::string>{"Cancel", "OK"}));
  EXPECT_EQ(Answer.Seen.DefaultResponse, GTK_RESPONSE_OK);
  EXPECT_FALSE(ErrorDialogOpen());
  // The window is shown: the dialog stays over it.
  EXPECT_EQ(Answer.Seen.TransientFor, Form1->Window.Handle());
  EXPECT_TRUE(Answer.Seen.HasIcon);
}

TEST_F(GuiTest, DialogsOverAHiddenWindowBelongToNoWindow)
{
  gtk_widget_hide(GTK_WIDGET(Form1->Window.Handle()));
  TDialogAnswer Answer(GTK_RESPONSE_OK);
  gtk_menu_item_activate(GTK_MENU_ITEM(Form1->MenuItem2));
  // Shown again before the first assertion, because an assertion that fails returns at once and
  // the later tests expect the shared window to be visible.
  gtk_widget_show(GTK_WIDGET(Form1->Window.Handle()));
  Settle();
  ASSERT_TRUE(Answer.Answered);
  EXPECT_EQ(Answer.Seen.TransientFor, nullptr);
  EXPECT_TRUE(Answer.Seen.HasIcon);
}

TEST_F(GuiTest, ATicksOwnErrorWhileTheDialogIsOpenOpensNoSecondOne)
{
  // Apply fails (a folder holds the list's name) and its dialog stays open
  // while the timer ticks on; every tick fails too, ps being gone.
  g_mkdir((ProgramDir + "spisok.txt").c_str(), 0755);
  Form1->Memo1.AppendText("glxgears\n");
  Fake.PsFails = true;
  // The 20 ms let several checks run while the dialog is open; the usual 5000 are put back after
  // the click.
  Form1->Timer1.SetInterval(20);
  Form1->Timer1.SetEnabled(true);
  size_t Ticks = 0;
  int Seconds = 0;
  TDialogAnswer Answer(GTK_RESPONSE_OK, [&] {
    // Without this guard a second dialog would block the loop below for good. It counts the case
    // in Seconds and answers both dialogs, so the test fails instead of hanging.
    const guint Guard = g_timeout_add(10, TDialogAnswer::AnswerAllWhenTwo, &Seconds);
    // Three ticks, however slowly a loaded machine brings them.
    const gint64 Until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (Fake.Runs(ProcessListCommand) < 3 && g_get_monotonic_time() < Until)
      g_main_context_iteration(nullptr, FALSE);
    // Their reports have run too: the first one's is the second dialog.
    Settle();
    g_source_remove(Guard);
    // Read while the first dialog is still open, since checks may go on between its answer and the
    // moment the timer is switched off.
    Ticks = Fake.Runs(ProcessListCommand);
  });
  gtk_button_clicked(GTK_BUTTON(Form1->Button1));
  Form1->Timer1.SetEnabled(false);
  Form1->Timer1.SetInterval(5000);
  ASSERT_TRUE(Answer.Answered);
  EXPECT_GE(Ticks, 2u) << "the timer ticks on while the dialog is open";
  EXPECT_EQ(Seconds, 0) << "a second dialog opened";
  EXPECT_EQ(Answer.Seen.OpenDialogs, 1);
  // A search backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(Answer.Seen.Text.rfind("Unable to create file", 0), 0u) << Answer.Seen.Text;
}

TEST_F(GuiTest, CancelInTheErrorDialogEndsTheProgramWithStatusZero)
{
  // The status is the ended child's, as its parent sees it; reaching the
  // line after the dialog would end it with 3. It ends as it is: the saved
  // list stays, an edit not applied is not saved, nothing is added.
  const std::string ListPath = ProgramDir + "spisok.txt";
  ASSERT_TRUE(g_file_set_contents(ListPath.c_str(), "glxgears\n", -1, nullptr));
  Form1->Memo1.AppendText("steam\n");
  EXPECT_EXIT(
      {
        TDialogAnswer Answer("Cancel");
        Dispatch([] { throw std::runtime_error("boom"); });
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(ListPath), "glxgears\n");
  GDir* Folder = g_dir_open(Dir.c_str(), 0, nullptr);
  ASSERT_NE(Folder, nullptr);
  std::vector<std::string> Names;
  // g_dir_read_name leaves out "." and "..", so the names are just what was put there, and sorting
  // makes them comparable.
  while (const gchar* Name = g_dir_read_name(Folder))
    Names.emplace_back(Name);
  g_dir_close(Folder);
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"home", "spisok.txt"}));
}

// Quits from the tray menu as soon as a message dialog shows, as a user would.
gboolean QuitOnceADialogShows(gpointer)
{
  GList* Windows = gtk_window_list_toplevels();
  bool Shown = false;
  // Mapped rather than just visible: the dialog must have reached the screen before the quit is
  // tried.
  for (GList* I = Windows; I; I = I->next)
    Shown = Shown || (GTK_IS_MESSAGE_DIALOG(I->data) && gtk_widget_get_mapped(GTK_WIDGET(I->data)));
  g_list_free(Windows);
  if (!Shown)
    return G_SOURCE_CONTINUE;
  gtk_menu_item_activate(GTK_MENU_ITEM(Form1->MenuItem5));
  return G_SOURCE_REMOVE;
}

TEST_F(GuiTest, QuitFromTheTrayEndsTheProgramWhateverDialogIsOpen)
{
  // The autostart notice needs an entry that is there already.
  const std::string Autostart = HomeDir + "/.config/autostart";
  ASSERT_EQ(g_mkdir_with_parents(Autostart.c_str(), 0700), 0);
  ASSERT_TRUE(g_file_set_contents((Autostart + "/tarvelin.desktop").c_str(), "[Desktop Entry]\n", -1, nullptr));
  // Open is run inside the child process and brings up the dialog over which the quit is then
  // chosen.
  const struct {
    const char* Name;
    std::function<void(TFakeCommands&)> Open;
  } Cases[] = {
      {"the help message", [](TFakeCommands&) { gtk_menu_item_activate(GTK_MENU_ITEM(Form1->MenuItem2)); }},
      {"the autostart notice", [](TFakeCommands&) { gtk_menu_item_activate(GTK_MENU_ITEM(Form1->MenuItem3)); }},
      {"the error dialog", [](TFakeCommands&) { Dispatch([] { throw std::runtime_error("boom"); }); }},
      // A check's failure while the game runs: the dialog that keeps to the
      // background, waited for in a loop of its own.
      {"the quiet error dialog during a game",
       [](TFakeCommands& Fake) {
         Form1->Memo1.LoadText("glxgears\n");
         Fake.Running = {"glxgears"};
         // Game mode has to be on before ps starts to fail, or the dialog would not be the one
         // that keeps to the background. Status 5 marks a child whose preparation went wrong.
         if (Tick() != "" || !GameMode.GameRunning())
           std::_Exit(5);
         Fake.PsFails = true;
         Form1->Timer1.SetInterval(20);
         Form1->Timer1.SetEnabled(true);
       }},
  };
  // Beside the statuses 0 and 4, 3 means that the loop ended with the window still visible, and 5
  // that a case could not be prepared. The 20 seconds are a limit for a child that does not quit.
  for (const auto& Case : Cases) {
    // The status tells where it ended: 0 when the event loop returned to
    // its caller, 4 when the program was still up long after the quit.
    EXPECT_EXIT(
        {
          g_timeout_add(50, QuitOnceADialogShows, nullptr);
          g_timeout_add_seconds(20, [](gpointer) -> gboolean { std::_Exit(4); }, nullptr);
          Post([&] { Case.Open(Fake); });
          RunEventLoop();
          // What the program's exit handler does: the check under way is
          // stopped and joined before the end.
          GiveBackCompositing();
          std::exit(Form1->Window.Visible() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << Case.Name;
  }
}

// ---- event log ----------------------------------------------------------

TEST_F(GuiTest, LogMessageAppendsStampedLinesAndShowsTheNewest)
{
  LogMessage("Мониторинг запущен.");
  LogMessage("second line");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Мониторинг запущен.", "second line"}));
  // With these 100 lines and the two before, the log holds 102, and the caret has to have moved on
  // to the end with each one.
  for (int I = 0; I < 100; ++I)
    LogMessage("line " + std::to_string(I));
  GtkTextBuffer* Buffer = gtk_text_view_get_buffer(Form1->Memo2.View());
  GtkTextIter Caret, End;
  gtk_text_buffer_get_iter_at_mark(Buffer, &Caret, gtk_text_buffer_get_insert(Buffer));
  gtk_text_buffer_get_end_iter(Buffer, &End);
  EXPECT_TRUE(gtk_text_iter_equal(&Caret, &End));
  EXPECT_FALSE(gtk_text_buffer_get_has_selection(Buffer));
  EXPECT_EQ(LogMessages().size(), 102u);
}

TEST_F(GuiTest, TheLogRefusesALineWrittenAwayFromTheWindowsThread)
{
  // GTK off its thread crashes at random; here it fails at once, always.
  EXPECT_DEATH(std::thread([] { LogMessage("from a check"); }).join(),
               "LogMessage: used away from the window's thread");
}

TEST_F(GuiTest, TheHoldSpeaksFromTheChecksThreadThroughTheMainLoop)
{
  // A file stands where the marker's folder belongs: the hold, on the
  // check's thread, cannot keep its marker and says so in the log.
  const std::string File = Dir + "/file";
  ASSERT_TRUE(g_file_set_contents(File.c_str(), "", -1, nullptr));
  GameMode = TGameMode(SessionCompositingHold(THeldMarker{File + "/tarvelin/marker", "", "", {}}));
  Form1->Memo1.LoadText("glxgears\n");
  Fake.Running = {"glxgears"};
  EXPECT_EQ(Tick(), "");
  ASSERT_TRUE(GameMode.HoldsCompositing());
  const std::vector<std::string> Messages = LogMessages();
  EXPECT_NE(std::find(Messages.begin(), Messages.end(),
                      "Не удалось сохранить отметку о выключенном композитинге в " + File
                          + "/tarvelin: если программа завершится аварийно, композитинг останется выключенным."),
            Messages.end());
  GiveBackCompositing();
}

// ---- watch list ---------------------------------------------------------

// How many characters of each line the editor lays out.
std::vector<int> ShownLineLengths(const TMemo& Memo)
{
  // Text hidden by a tag is not counted in a visible offset, so the offset at the end of a line is
  // the number of characters shown.
  GtkTextBuffer* Buffer = gtk_text_view_get_buffer(Memo.View());
  std::vector<int> Lengths;
  // A text that ends in a break has one more, empty line, which is why expected lists such as {4,
  // 255, 0} end in 0.
  for (int Line = 0; Line < gtk_text_buffer_get_line_count(Buffer); ++Line) {
    GtkTextIter End;
    gtk_text_buffer_get_iter_at_line(Buffer, &End, Line);
    // On an empty line the iterator is at the line's end already, and moving forward would take it
    // to the end of the next line.
    if (!gtk_text_iter_ends_line(&End))
      gtk_text_iter_forward_to_line_end(&End);
    Lengths.push_back(gtk_text_iter_get_visible_line_offset(&End));
  }
  return Lengths;
}

TEST_F(GuiTest, AVeryLongListLineShowsItsBeginningAndIsKeptWhole)
{
  const std::string Long(1 << 20, 'x');
  // Tells a limit in characters from one in bytes, as each of the four Cyrillic letters takes two
  // bytes.
  const std::string Cyrillic = std::string(300, 'a') + "игра"; // 304 characters, 308 bytes
  // One line exactly at the limit of 255 shown characters and one that is a single character over
  // it.
  const std::string Limit(255, 'b'), OverLimit(256, 'c');
  GtkTextBuffer* Buffer = gtk_text_view_get_buffer(Form1->Memo1.View());
  // Deletes characters at the given place and then inserts there. GTK moves Start to where the
  // deletion happened, so it is still valid for the insertion.
  const auto Edit = [&](int Line, int Offset, int Deleted, const std::string& Inserted) {
    GtkTextIter Start, End;
    gtk_text_buffer_get_iter_at_line_offset(Buffer, &Start, Line, Offset);
    End = Start;
    gtk_text_iter_forward_chars(&End, Deleted);
    // As a user's key or paste does it.
    gtk_text_buffer_delete_interactive(Buffer, &Start, &End, TRUE);
    gtk_text_buffer_insert_interactive(Buffer, &Start, Inserted.data(), static_cast<gint>(Inserted.size()), TRUE);
  };
  // Each change must have the shown part worked out anew: 256 characters less 10 leave 246, all
  // shown, while 4 joined to 255 make 259, of which 255 are shown. Text must in each case still
  // give the whole line.
  const struct {
    const char* Name;
    std::string Loaded;
    std::function<void()> Change;
    std::string Text;
    std::vector<int> Shown;
  } Cases[] = {
      {"loaded", "game\n" + Long + "\n" + Cyrillic + "\n" + Limit + "\n" + OverLimit + "\n", nullptr,
       "game\n" + Long + "\n" + Cyrillic + "\n" + Limit + "\n" + OverLimit + "\n", {4, 255, 255, 255, 255, 0}},
      {"typed at its start", "game\n" + Long + "\n", [&] { Edit(1, 0, 0, "ab"); },
       "game\nab" + Long + "\n", {4, 255, 0}},
      {"its beginning deleted", "game\n" + OverLimit + "\n", [&] { Edit(1, 0, 10, ""); },
       "game\n" + OverLimit.substr(10) + "\n", {4, 246, 0}},
      {"joined to the line before", "game\n" + Limit + "\n", [&] { Edit(0, 4, 1, ""); },
       "game" + Limit + "\n", {255, 0}},
      {"pasted", "game\n", [&] { Edit(1, 0, 0, Long + "\n" + Long); },
       "game\n" + Long + "\n" + Long, {4, 255, 255}},
      {"appended by the picker", "game\n", [&] { Form1->Memo1.AppendText(OverLimit + "\n"); },
       "game\n" + OverLimit + "\n", {4, 255, 0}},
  };
  for (const auto& Case : Cases) {
    Form1->Memo1.LoadText(Case.Loaded);
    if (Case.Change)
      Case.Change();
    EXPECT_EQ(Form1->Memo1.Text(), Case.Text) << Case.Name;
    EXPECT_EQ(ShownLineLengths(Form1->Memo1), Case.Shown) << Case.Name;
  }
  // Applied, the list is saved whole.
  Form1->Memo1.LoadText("game\n" + Long + "\n");
  // Turns "game" into "games", so the file compared below holds both a fresh edit and the long
  // line in full.
  Edit(0, 4, 0, "s");
  gtk_button_clicked(GTK_BUTTON(Form1->Button1));
  EXPECT_EQ(ReadFile(ProgramDir + "spisok.txt"), "games\n" + Long + "\n");
  // A check finds the program ps shows for such a line.
  Form1->Memo1.LoadText("game\nqwzgame.bin.x86" + Long + "\n");
  // The name has 15 characters, the most that ps shows of one. The line in the list runs on behind
  // them and must match all the same.
  Fake.Running = {"qwzgame.bin.x86"};
  EXPECT_EQ(Tick(), "");
  EXPECT_EQ(LogMessages().back(), "Найден процесс qwzgame.bin.x86. Активация игрового режима.");
}

TEST_F(GuiTest, EditsEnableApplyButLoadingDoesNot)
{
  Form1->Memo1.LoadText("glxgears\n");
  EXPECT_FALSE(gtk_widget_get_sensitive(Form1->Button1));
  Form1->Memo1.AppendText("quake\n");
  EXPECT_TRUE(gtk_widget_get_sensitive(Form1->Button1));
}

TEST_F(GuiTest, TheEditorTakesNoTabsFromTheUserButLoadsAListThatHasThem)
{
  EXPECT_FALSE(gtk_text_view_get_accepts_tab(Form1->Memo1.View())) << "Tab moves the focus";
  Form1->Memo1.LoadText("steam\t\n");
  EXPECT_EQ(Form1->Memo1.Text(), "steam\t\n") << "a saved list is shown as it is";
  // Pasted at the end, as a user would: the tabs go, the rest stays, in place.
  GtkTextBuffer* Buffer = gtk_text_view_get_buffer(Form1->Memo1.View());
  GtkTextIter End;
  gtk_text_buffer_get_end_iter(Buffer, &End);
  gtk_text_buffer_place_cursor(Buffer, &End);
  // Of this text "mygame\nquake" stays. The lone tab after it adds nothing and the 2 is joined on,
  // so the last line becomes quake2.
  gtk_text_buffer_insert_interactive_at_cursor(Buffer, "\tmy\tgame\t\nquake", -1, TRUE);
  gtk_text_buffer_insert_interactive_at_cursor(Buffer, "\t", -1, TRUE);
  gtk_text_buffer_insert_interactive_at_cursor(Buffer, "2", -1, TRUE);
  EXPECT_EQ(Form1->Memo1.Text(), "steam\t\nmygame\nquake2");
  EXPECT_TRUE(gtk_widget_get_sensitive(Form1->Button1));
}

TEST_F(GuiTest, ApplyWritesTheExactTextAndStartsMonitoringOnce)
{
  Form1->Memo1.AppendText("glxgears\n\nsteam ");
  gtk_button_clicked(GTK_BUTTON(Form1->Button1));
  EXPECT_EQ(ReadFile(ProgramDir + "spisok.txt"), "glxgears\n\nsteam ");
  EXPECT_FALSE(gtk_widget_get_sensitive(Form1->Button1));
  EXPECT_TRUE(Form1->Timer1.Enabled());
  // The timer is on already at the second Apply, so the file is written again but the log keeps
  // its single start line.
  Form1->Memo1.AppendText("\nmore");
  gtk_button_clicked(GTK_BUTTON(Form1->Button1));
  EXPECT_EQ(ReadFile(ProgramDir + "spisok.txt"), "glxgears\n\nsteam \nmore");
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Мониторинг запущен."});
}

TEST_F(GuiTest, ApplyWithAnEmptyListLeavesTheTimerAlone)
{
  Form1->Memo1.AppendText("x");
  Form1->Memo1.LoadText("");
  gtk_button_clicked(GTK_BUTTON(Form1->Button1));
  // The empty list is still written, as an empty file; what it does not do is start monitoring.
  EXPECT_EQ(ReadFile(ProgramDir + "spisok.txt"), "");
  EXPECT_FALSE(Form1->Timer1.Enabled());
  EXPECT_TRUE(LogMessages().empty());
}

TEST_F(GuiTest, AFailedApplyKeepsApplyEnabledAndTheTimerOff)
{
  g_mkdir((ProgramDir + "spisok.txt").c_str(), 0755);
  Form1->Memo1.AppendText("glxgears\n");
  EXPECT_THROW(Form1->Button1Click(), std::runtime_error);
  try {
    Form1->Button1Click();
  } catch (const std::runtime_error& Error) {
    EXPECT_EQ(std::string(Error.what()), "Unable to create file \"" + ProgramDir + "spisok.txt\": Is a directory");
  }
  EXPECT_TRUE(gtk_widget_get_sensitive(Form1->Button1));
  EXPECT_FALSE(Form1->Timer1.Enabled());
}

// ---- monitor ------------------------------------------------------------

TEST_F(GuiTest, ATickFollowsTheEditorAndSetsTheTooltip)
{
  Form1->Memo1.LoadText("glxgears\n");
  Fake.Running = {"glxgears"};
  EXPECT_EQ(Tick(), "");
  EXPECT_EQ(Form1->TrayIcon1.Hint(), "Игровой режим ВКлючен");
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Найден процесс glxgears. Активация игрового режима."});
  // An edit not yet applied already counts.
  Form1->Memo1.LoadText("other\n");
  EXPECT_EQ(Tick(), "");
  EXPECT_EQ(Form1->TrayIcon1.Hint(), "Игровой режим ОТКлючен");
  EXPECT_EQ(Fake.CommandLines(),
            (std::vector<std::string>{ProcessListCommand, CompositingReadCommand, CompositingOffCommand,
                                      DoNotDisturbReadCommand, DoNotDisturbOnCommand,
                                      ProcessListCommand, CompositingOnCommand, DoNotDisturbRemoveCommand}));
}

TEST_F(GuiTest, GameModeShowsTheBadgedTrayIconUntilItEnds)
{
  Form1->Memo1.LoadText("glxgears\n");
  Fake.Running = {"glxgears"};
  EXPECT_EQ(Tick(), "");
  EXPECT_EQ(Form1->TrayIcon1.Icon(), GameModeIcon());
  EXPECT_EQ(Form1->TrayIcon1.ShownIcon(), GameModeIcon());
  Fake.Running.clear();
  EXPECT_EQ(Tick(), "");
  EXPECT_EQ(Form1->TrayIcon1.Icon(), ApplicationIcon());
  EXPECT_EQ(Form1->TrayIcon1.ShownIcon(), ApplicationIcon());
}

// The badge must survive the tray's shrinking: at 16 and 24 pixels the lower
// right corner is clearly another colour, the rest of the picture the same.
TEST_F(GuiTest, TheGameModeBadgeIsPlainAtTraySizes)
{
  for (int Size : {16, 24}) {
    GdkPixbuf* Plain = gdk_pixbuf_scale_simple(ApplicationIcon(), Size, Size, GDK_INTERP_BILINEAR);
    GdkPixbuf* Badged = gdk_pixbuf_scale_simple(GameModeIcon(), Size, Size, GDK_INTERP_BILINEAR);
    // One row stride serves both pictures, as they are scaled to the same size, and a pixel takes
    // 4 bytes, the last of them alpha.
    const int Stride = gdk_pixbuf_get_rowstride(Plain);
    // The mean absolute difference per colour byte in a rectangle, alpha left out. The division is
    // in whole numbers, so 0 stands for a mean of less than 1.
    auto Difference = [&](int Left, int Top, int Width, int Height) {
      long Sum = 0;
      for (int Y = Top; Y < Top + Height; ++Y)
        for (int X = Left; X < Left + Width; ++X)
          for (int C = 0; C < 3; ++C)
            Sum += std::abs(gdk_pixbuf_get_pixels(Plain)[Y * Stride + 4 * X + C]
                            - gdk_pixbuf_get_pixels(Badged)[Y * Stride + 4 * X + C]);
      return Sum / (Width * Height * 3);
    };
    // At size 16 a quarter is 4 and the square measured is 4 by 4 at (8, 8); at 24 it is 6 by 6 at
    // (12, 12). Both lie just inside the lower right half, where the badge must show.
    const int Quarter = Size / 4;
    EXPECT_GT(Difference(Size - 2 * Quarter, Size - 2 * Quarter, Quarter, Quarter), 60) << Size;
    EXPECT_EQ(Difference(0, 0, Size / 2, Size / 2), 0) << Size;
    g_object_unref(Plain);
    g_object_unref(Badged);
  }
}

// The icon is the picture's own pixels, carried in the program: made without
// an image loader, it shows whatever loaders the system has or lacks.
TEST(TrayPictures, TheIconIsThePicturesPixelsInsideTheProgram)
{
  GdkPixbuf* Icon = ApplicationIcon();
  ASSERT_NE(Icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(Icon), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(Icon), 128);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(Icon));
  EXPECT_EQ(gdk_pixbuf_get_n_channels(Icon), 4);
  EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(Icon), 8);
  // Its pixels lie in the program's own image, not in memory a decoder filled.
  Dl_info Pixels{}, Program{};
  ASSERT_NE(dladdr(gdk_pixbuf_read_pixels(Icon), &Pixels), 0);
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&ApplicationIcon), &Program), 0);
  EXPECT_EQ(Pixels.dli_fbase, Program.dli_fbase) << Pixels.dli_fname << " against " << Program.dli_fname;
  // And they are the picture's, sample for sample: straight alpha, rows in order.
  GError* Error = nullptr;
  GdkPixbuf* Picture = gdk_pixbuf_new_from_file(TARVELIN_ICON_PICTURE, &Error);
  ASSERT_NE(Picture, nullptr) << Error->message;
  ASSERT_EQ(gdk_pixbuf_get_width(Picture), 128);
  ASSERT_EQ(gdk_pixbuf_get_height(Picture), 128);
  ASSERT_EQ(gdk_pixbuf_get_n_channels(Picture), 4);
  long Differing = 0;
  for (int Y = 0; Y < 128; ++Y)
    Differing += std::memcmp(gdk_pixbuf_read_pixels(Icon) + Y * gdk_pixbuf_get_rowstride(Icon),
                             gdk_pixbuf_read_pixels(Picture) + Y * gdk_pixbuf_get_rowstride(Picture), 128 * 4) != 0;
  EXPECT_EQ(Differing, 0) << "rows differ";
  g_object_unref(Picture);
}

TEST_F(GuiTest, ATickFailingAsBeforeOpensNoNewDialogUntilATickWorksOrTheListIsApplied)
{
  Form1->Memo1.LoadText("glxgears\n");
  Fake.PsFails = true;
  // Tick returns the text of the dialog it saw, so "" for a failing check means that the failure
  // was not shown again.
  EXPECT_NE(Tick(), "");
  EXPECT_EQ(Tick(), "");
  EXPECT_EQ(Tick(), "");
  Form1->Button1Click();
  EXPECT_NE(Tick(), "") << "applied again: shown again";
  Fake.PsFails = false;
  EXPECT_EQ(Tick(), "");
  Fake.PsFails = true;
  EXPECT_NE(Tick(), "") << "after a clean tick: shown again";
  Fake.PsFails = false;
  EXPECT_EQ(Tick(), "");
}

// Runs the timer every 20 ms until Done says so (at most ten seconds, for a
// loaded machine), then lets the check under way end: what it changed is
// read after that.
void TickUntil(const std::function<bool()>& Done)
{
  Form1->Timer1.SetInterval(20);
  Form1->Timer1.SetEnabled(true);
  const gint64 Until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  // Done is asked before each iteration, and the iterations do not block, so the wait ends soon
  // after the condition holds or the time is up.
  while (!Done() && g_get_monotonic_time() < Until)
    g_main_context_iteration(nullptr, FALSE);
  // Switched off before the interval is put back and the last check awaited, so that no further
  // one can start behind the wait.
  Form1->Timer1.SetEnabled(false);
  Form1->Timer1.SetInterval(5000);
  WaitForTheTick();
}

TEST_F(GuiTest, TicksGoOnWhileATicksDialogWaitsAndTheSwitchBackWorksMeanwhile)
{
  // Game mode is on and the game has ended, but compositing cannot be
  // switched back on: the tick's dialog opens and stays open.
  Form1->Memo1.LoadText("glxgears\n");
  Fake.Running = {"glxgears"};
  EXPECT_EQ(Tick(), "");
  ASSERT_TRUE(GameMode.On());
  Fake.Running.clear();
  // With the game gone the next check tries to switch compositing back on, and this makes that
  // attempt fail.
  Fake.OnFails = true;
  std::vector<std::string> LogWhileOpen;
  size_t TriesWhileOpen = 0;
  TDialogAnswer Answer(GTK_RESPONSE_OK, [&] {
    // The attempt that opened this dialog has been counted already, so only the tries after this
    // point are taken as retries.
    const size_t Before = Fake.Runs(CompositingOnCommand);
    Fake.OnFails = false;
    const gint64 Until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    // Both are waited for: the shown state changes when the end of a check is displayed, and
    // Ticking tells that none is still changing the values read next.
    while ((GameModeShown.On || Form1->Ticking()) && g_get_monotonic_time() < Until)
      g_main_context_iteration(nullptr, FALSE);
    TriesWhileOpen = Fake.Runs(CompositingOnCommand) - Before;
    // Taken while the dialog is still open, as the test is about what happens before it is
    // answered.
    LogWhileOpen = LogMessages();
  });
  TickUntil([&] { return Answer.Answered; });
  ASSERT_TRUE(Answer.Answered);
  EXPECT_EQ(Answer.Seen.Text.rfind(TFakeCommands::CompositorError, 0), 0u) << Answer.Seen.Text;
  EXPECT_GE(TriesWhileOpen, 1u) << "the switch back is retried while the dialog is open";
  EXPECT_FALSE(GameMode.On());
  EXPECT_EQ(Fake.Setting, "true");
  // The start line is second because the first check was run by hand, before TickUntil switched
  // the timer on.
  EXPECT_EQ(LogWhileOpen, (std::vector<std::string>{"Найден процесс glxgears. Активация игрового режима.",
                                                    "Мониторинг запущен.",
                                                    "Не найдено ни одного запущенного процесса из списка...",
                                                    "Деактивация игрового режима."}));
  EXPECT_EQ(Form1->TrayIcon1.Hint(), "Игровой режим ОТКлючен");
}

TEST_F(GuiTest, ATicksDialogLeavesTheKeyboardToARunningGameAndAsksForAttention)
{
  // Which dialog opens, whether a watched game runs when it does, and
  // whether game mode could be switched on for it.
  const struct {
    const char* Name;
    bool FromTick;
    bool GameRuns;
    bool OffFails;
    // Whether the dialog is expected to stay in the background: no focus, not above, not modal,
    // but marked urgent.
    bool Quiet;
  } Cases[] = {
      {"a tick's error while the game runs", true, true, false, true},
      {"a tick's error while a game runs whose switch failed", true, true, true, true},
      {"a tick's error with no game", true, false, false, false},
      {"an error of the user's own action while the game runs", false, true, false, false},
  };
  // SetUp and TearDown are called by hand, so that each case has a folder and a window state of
  // its own. The fixture's own TearDown after the last case finds the folder gone, which rm -rf
  // accepts.
  for (const auto& Case : Cases) {
    SetUp();
    Form1->Memo1.LoadText("glxgears\n");
    Fake.Running = {"glxgears"};
    // SetUp does not renew the fake, so what the case before left in it is set again here.
    Fake.Setting = "true";
    Fake.OffFails = Case.OffFails;
    if (Case.GameRuns && Case.OffFails) {
      // The failed switch's own dialog, answered.
      TDialogAnswer Failed(GTK_RESPONSE_OK);
      TickUntil([&] { return Failed.Answered; });
      ASSERT_TRUE(Failed.Answered) << Case.Name;
    } else if (Case.GameRuns) {
      EXPECT_EQ(Tick(), "");
    }
    // When the switch fails, game mode stays off although the game runs. This is the case that
    // shows the dialog's manner to depend on the game and not on the mode.
    ASSERT_EQ(GameMode.On(), Case.GameRuns && !Case.OffFails) << Case.Name;
    // The switch off fails or ps does: either way a tick's error.
    Fake.Running = Case.GameRuns ? std::vector<std::string>{"glxgears"} : std::vector<std::string>{};
    Fake.PsFails = true;
    TDialogAnswer Answer(GTK_RESPONSE_OK);
    if (Case.FromTick)
      TickUntil([&] { return Answer.Answered; });
    else
      Dispatch([] { throw std::runtime_error("Unable to create file \"x\""); });
    ASSERT_TRUE(Answer.Answered) << Case.Name;
    EXPECT_EQ(Answer.Seen.TakesFocus, !Case.Quiet) << Case.Name;
    EXPECT_EQ(Answer.Seen.Urgent, Case.Quiet) << Case.Name;
    // Over the program's own window, where the user will look for it.
    EXPECT_EQ(Answer.Seen.TransientFor, Form1->Window.Handle()) << Case.Name;
    // A quiet one waits behind the game, listed in the task list.
    EXPECT_EQ(Answer.Seen.KeptAbove, !Case.Quiet) << Case.Name;
    EXPECT_EQ(Answer.Seen.Modal, !Case.Quiet) << Case.Name;
    // Demanded only of a quiet dialog, which the user must be able to find behind the game; the
    // others may be listed or not.
    EXPECT_TRUE(Answer.Seen.InTaskList || !Case.Quiet) << Case.Name;
    // Even the quiet one, which is not modal for the window manager, has to keep input from the
    // program's other windows.
    EXPECT_TRUE(Answer.Seen.HoldsInput) << Case.Name;
    Fake.PsFails = false;
    Fake.OffFails = false;
    TearDown();
  }
}

TEST_F(GuiTest, AnEmptiedListEndsGameModeInTheTrayBeforeMonitoringStops)
{
  Form1->Memo1.LoadText("glxgears\n");
  Fake.Running = {"glxgears"};
  Form1->Timer1.SetEnabled(true);
  EXPECT_EQ(Tick(), "");
  ASSERT_EQ(Form1->TrayIcon1.Icon(), GameModeIcon());
  Form1->Memo1.LoadText("");
  // This one check sees the empty list, ends game mode and then stops the timer, so no later check
  // is needed to bring compositing back.
  EXPECT_EQ(Tick(), "");
  EXPECT_FALSE(Form1->Timer1.Enabled());
  EXPECT_EQ(Form1->TrayIcon1.Hint(), "Игровой режим ОТКлючен");
  EXPECT_EQ(Form1->TrayIcon1.Icon(), ApplicationIcon());
  EXPECT_EQ(Fake.Setting, "true");
  // The order is part of the test: the end of game mode is logged before the line that says
  // monitoring has paused.
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Мониторинг запущен.",
                                                     "Найден процесс glxgears. Активация игрового режима.",
                                                     "Не найдено ни одного запущенного процесса из списка...",
                                                     "Деактивация игрового режима.", "Мониторинг приостановлен."}));
}

TEST_F(GuiTest, TheWayOutStopsTheCommandACheckOrThePickerHasUnderWay)
{
  // The real runner, and a ps that would hang for half a minute, with no
  // limit to cut it short: only the way out's stop can end it early.
  const std::string Bin = Dir + "/bin";
  g_mkdir(Bin.c_str(), 0755);
  const std::string Started = Dir + "/ps-started";
  const std::string Ps = "#!/bin/sh\necho $$ > '" + Started + "'\nexec sleep 30\n";
  ASSERT_TRUE(g_file_set_contents((Bin + "/ps").c_str(), Ps.c_str(), -1, nullptr));
  g_chmod((Bin + "/ps").c_str(), 0755);
  const std::string SavedPath = g_getenv("PATH");
  g_setenv("PATH", (Bin + ":" + SavedPath).c_str(), TRUE);
  const TCommandLimits SavedLimits = SystemCommands.Limits;
  SystemCommands.Limits = {600000, 600000};
  Commands = &SystemCommands;

  const struct {
    const char* Name;
    std::function<void()> Begin;
  } Cases[] = {
      {"a check", [] { Form1->Timer1Timer(); }},
      {"the picker's listing", [] { gtk_button_clicked(GTK_BUTTON(Form1->Button3)); }},
  };
  Form1->Memo1.LoadText("glxgears\n");
  for (const auto& Case : Cases) {
    g_unlink(Started.c_str());
    Case.Begin();
    // The window's loop goes on while ps hangs.
    IterateUntil([&] { return g_file_test(Started.c_str(), G_FILE_TEST_EXISTS); });
    ASSERT_TRUE(Form1->Ticking() || Form1->Listing()) << Case.Name;
    TDialogAnswer Answer(GTK_RESPONSE_OK);
    const gint64 Start = g_get_monotonic_time();
    GiveBackCompositing();
    // Well before the half minute the hung ps would have taken.
    EXPECT_LT(g_get_monotonic_time() - Start, 15 * G_USEC_PER_SEC) << Case.Name;
    EXPECT_FALSE(Form1->Ticking()) << Case.Name;
    EXPECT_FALSE(Form1->Listing()) << Case.Name;
    // The stopped command's end is no news: no dialog says it.
    Settle();
    EXPECT_FALSE(Answer.Answered) << Case.Name << ": " << Answer.Seen.Text;
  }

  SystemCommands.Limits = SavedLimits;
  g_setenv("PATH", SavedPath.c_str(), TRUE);
  Commands = &Fake;
}

TEST_F(GuiTest, ACheckWithoutAThreadIsAnErrorAndTheTimerTicksOn)
{
  // No thread can be had: every new one asks for a stack larger than any
  // address space (a stack kept from an earlier thread is too small).
  pthread_attr_t Saved, Huge;
  // These glibc calls read and set the attributes used for threads that are created without their
  // own, so the program's code needs no hook for the test.
  ASSERT_EQ(pthread_getattr_default_np(&Saved), 0);
  pthread_attr_init(&Huge);
  pthread_attr_setstacksize(&Huge, size_t(1) << 50);
  Form1->Memo1.LoadText("glxgears\n");
  Form1->Timer1.SetInterval(20);
  Form1->Timer1.SetEnabled(true);
  ASSERT_EQ(pthread_setattr_default_np(&Huge), 0);
  std::string Error;
  try {
    // Called by hand so that the error arrives here as an exception; started by the timer, it
    // would not reach this handler.
    Form1->Timer1Timer();
  } catch (const std::runtime_error& Failed) {
    Error = Failed.what();
  }
  // The old defaults return before any expectation and before the main loop runs again, so the
  // timer's next check can have its thread.
  pthread_setattr_default_np(&Saved);
  pthread_attr_destroy(&Huge);
  pthread_attr_destroy(&Saved);
  EXPECT_EQ(Error.rfind("Cannot start a check: ", 0), 0u) << Error;
  EXPECT_FALSE(Form1->Ticking());
  // Threads are there again: the next period brings a check.
  const gint64 Until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  // No one calls the timer's handler here: the listing must come from the timer itself, which
  // shows that the failed start did not leave it paused.
  while (Fake.Runs(ProcessListCommand) == 0 && g_get_monotonic_time() < Until)
    g_main_context_iteration(nullptr, FALSE);
  Form1->Timer1.SetEnabled(false);
  Form1->Timer1.SetInterval(5000);
  WaitForTheTick();
  EXPECT_GE(Fake.Runs(ProcessListCommand), 1u) << "the timer stayed paused";
}

TEST_F(GuiTest, OnTheWayOutCompositingAndNotificationsAreGivenBackOnlyIfTheProgramHoldsThem)
{
  const struct {
    const char* Name;
    std::string Setting;
    std::string DoNotDisturb;
    bool GameRuns;
    bool OnFails;
    size_t OnRuns;
    size_t RemoveRuns;
  } Cases[] = {
      {"held off for a game", "true", "", true, false, 1, 1},
      {"held off, and the switch back fails", "true", "", true, true, 1, 1},
      {"the user's own off", "false", "", true, false, 0, 1},
      {"the user's own do-not-disturb", "true", "true", true, false, 1, 0},
      {"no game", "true", "", false, false, 0, 0},
  };
  for (const auto& Case : Cases) {
    SetUp();
    Fake.Setting = Case.Setting;
    Fake.DoNotDisturb = Case.DoNotDisturb;
    Form1->Memo1.LoadText("glxgears\n");
    Fake.Running = Case.GameRuns ? std::vector<std::string>{"glxgears"} : std::vector<std::string>{};
    EXPECT_EQ(Tick(), "");
    Fake.OnFails = Case.OnFails;
    Fake.Calls.clear();
    GiveBackCompositing();
    EXPECT_EQ(Fake.Runs(CompositingOnCommand), Case.OnRuns) << Case.Name;
    EXPECT_EQ(Fake.Runs(DoNotDisturbRemoveCommand), Case.RemoveRuns) << Case.Name;
    EXPECT_EQ(Fake.Calls.size(), Case.OnRuns + Case.RemoveRuns) << Case.Name << ": nothing else runs at exit";
    EXPECT_EQ(GameMode.HoldsCompositing(), Case.OnFails) << Case.Name;
    EXPECT_FALSE(GameMode.HoldsNotifications()) << Case.Name;
    EXPECT_EQ(Fake.DoNotDisturb, Case.DoNotDisturb) << Case.Name;
    TearDown();
  }
}

// The text a tooltip window shows: its one label's.
std::string TooltipText(GtkWidget* Widget)
{
  // Goes down through the containers and takes the first label text that is not empty, whatever
  // boxes lie between.
  if (GTK_IS_LABEL(Widget))
    return gtk_label_get_text(GTK_LABEL(Widget));
  std::string Text;
  if (GTK_IS_CONTAINER(Widget)) {
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Widget));
    for (GList* I = Children; I && Text.empty(); I = I->next)
      Text = TooltipText(GTK_WIDGET(I->data));
    g_list_free(Children);
  }
  return Text;
}

TEST_F(GuiTest, EachPickerRowShowsItsWholeNameAsItsTooltip)
{
  const std::vector<std::string> Names{"a<b>&c", "at-spi-bus-launcher-and-more"};
  Fake.Running = Names;
  PressPlus();
  GtkTreeView* View = GTK_TREE_VIEW(Widget("ListBox1"));
  // A tooltip of our own, its window told apart from the others.
  GList* Before = gtk_window_list_toplevels();
  GtkTooltip* Tooltip = GTK_TOOLTIP(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
  GList* After = gtk_window_list_toplevels();
  GtkWidget* TooltipWindow = nullptr;
  for (GList* I = After; I; I = I->next)
    if (!g_list_find(Before, I->data))
      TooltipWindow = GTK_WIDGET(I->data);
  g_list_free(Before);
  g_list_free(After);
  ASSERT_NE(TooltipWindow, nullptr);
  for (int Row = 0; Row < 2; ++Row) {
    GtkTreePath* Path = gtk_tree_path_new_from_indices(Row, -1);
    GdkRectangle Cell;
    gtk_tree_view_get_cell_area(View, Path, gtk_tree_view_get_column(View, 0), &Cell);
    gtk_tree_path_free(Path);
    int X = 0, Y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(View, Cell.x + 5, Cell.y + Cell.height / 2, &X, &Y);
    gboolean Shown = FALSE;
    g_signal_emit_by_name(View, "query-tooltip", X, Y, FALSE, Tooltip, &Shown);
    EXPECT_TRUE(Shown) << Row;
    EXPECT_EQ(TooltipText(TooltipWindow), Names[Row]) << "plain text, whole";
  }
  // The longer name is wider than the list: the tooltip is what shows it whole.
  PangoLayout* Layout = gtk_widget_create_pango_layout(GTK_WIDGET(View), Names[1].c_str());
  int Width = 0;
  pango_layout_get_pixel_size(Layout, &Width, nullptr);
  g_object_unref(Layout);
  EXPECT_GT(Width, 124);
  g_object_unref(Tooltip);
}

TEST_F(GuiTest, PickerRowsShowTheirWholeTextAsATooltip)
{
  EXPECT_TRUE(gtk_widget_get_has_tooltip(Widget("ListBox1")));
}

TEST_F(GuiTest, ATickWithAnEmptyListStopsTheTimer)
{
  Form1->Memo1.LoadText("glxgears");
  Form1->Timer1.SetEnabled(true);
  // Switching on a timer that is on, and later off one that is off, must add no line: the log is
  // to hold one start and one pause.
  Form1->Timer1.SetEnabled(true);
  Form1->Memo1.LoadText("");
  EXPECT_EQ(Tick(), "");
  EXPECT_FALSE(Form1->Timer1.Enabled());
  Form1->Timer1.SetEnabled(false);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Мониторинг запущен.", "Мониторинг приостановлен."}));
  // An empty list is noticed before anything is run, so not even ps is called.
  EXPECT_TRUE(Fake.Calls.empty());
}

// ---- picker -------------------------------------------------------------

TEST_F(GuiTest, PlusListsRunningNamesSortedWithoutTheHeaderOrShortNames)
{
  Fake.Running = {"systemd", "sh", "Xorg", "bash", "bash", "kworker/0:1", "bad\xff"};
  PressPlus();
  EXPECT_TRUE(Form1->ListBox1.Visible());
  EXPECT_EQ(Form1->ListBox1.Items(),
            (std::vector<std::string>{"bad\xEF\xBF\xBD", "bash", "bash", "kworker/0:1", "systemd", "Xorg"}));
  // Pressing again refreshes instead of adding.
  Fake.Running.resize(1);
  PressPlus();
  EXPECT_EQ(Form1->ListBox1.Items(), std::vector<std::string>{"systemd"});
  EXPECT_TRUE(LogMessages().empty()) << "filling is no selection";
  // An empty listing is an empty list, not an error.
  Fake.Output = std::vector<std::string>{};
  PressPlus();
  EXPECT_TRUE(Form1->ListBox1.Items().empty());
}

TEST_F(GuiTest, TheWindowAnswersWhilePlusListsTheProcesses)
{
  Fake.Running = {"quake", "glxgears"};
  Fake.HoldPs();
  gtk_button_clicked(GTK_BUTTON(Form1->Button3));
  // The click is done with while ps works: the picker is open, still empty.
  EXPECT_TRUE(Form1->Listing());
  EXPECT_TRUE(Form1->ListBox1.Visible());
  EXPECT_TRUE(Form1->ListBox1.Items().empty());
  ASSERT_TRUE(IterateUntil([&] { return Fake.PsHeld() == 1; })) << "ps has begun";
  // The main loop goes on meanwhile: a timer fires.
  bool Fired = false;
  g_timeout_add(
      20, [](gpointer Data) -> gboolean { return *static_cast<bool*>(Data) = true, G_SOURCE_REMOVE; }, &Fired);
  EXPECT_TRUE(IterateUntil([&] { return Fired; }));
  EXPECT_EQ(Fake.PsHeld(), 1u) << "ps is still at work";
  // A second press is answered by the listing under way.
  gtk_button_clicked(GTK_BUTTON(Form1->Button3));
  EXPECT_TRUE(Form1->Listing());
  Fake.ReleasePs();
  WaitForTheListing();
  EXPECT_EQ(Fake.Runs(ProcessListCommand), 1u);
  EXPECT_TRUE(Form1->ListBox1.Visible());
  EXPECT_EQ(Form1->ListBox1.Items(), (std::vector<std::string>{"glxgears", "quake"}));
}

TEST_F(GuiTest, ThePickerLeftWhileItListsStaysClosed)
{
  Fake.Running = {"glxgears"};
  Fake.HoldPs();
  gtk_button_clicked(GTK_BUTTON(Form1->Button3));
  EXPECT_TRUE(Form1->FormKeyDown(GDK_KEY_Escape));
  EXPECT_FALSE(Form1->ListBox1.Visible());
  Fake.ReleasePs();
  WaitForTheListing();
  EXPECT_FALSE(Form1->ListBox1.Visible()) << "the listing's end reopened the picker";
  // The next press lists anew.
  PressPlus();
  EXPECT_EQ(Fake.Runs(ProcessListCommand), 2u);
  EXPECT_EQ(Form1->ListBox1.Items(), std::vector<std::string>{"glxgears"});
}

TEST_F(GuiTest, APlusWhosePsFailsOpensTheStandardErrorDialog)
{
  Fake.PsFails = true;
  TDialogAnswer Answer(GTK_RESPONSE_OK);
  PressPlus();
  ASSERT_TRUE(IterateUntil([&] { return Answer.Answered; }));
  EXPECT_EQ(Answer.Seen.Kind, GTK_MESSAGE_ERROR);
  EXPECT_EQ(Answer.Seen.Text.rfind(std::string(TFakeCommands::PsError) + ".\n\nPress OK", 0), 0u)
      << Answer.Seen.Text;
  EXPECT_TRUE(Form1->ListBox1.Items().empty());
  // Answered with OK, the program goes on: the next press lists.
  Fake.PsFails = false;
  Fake.Running = {"glxgears"};
  PressPlus();
  EXPECT_EQ(Form1->ListBox1.Items(), std::vector<std::string>{"glxgears"});
}

TEST_F(GuiTest, TheListKeepsEqualNamesInTheOrderTheyCameOverSeveralBatches)
{
  // Each batch lands as if its names were inserted one by one after their
  // equals: case aside, "a", "A" and the like stay in arrival order.
  Form1->ListBox1.Clear();
  Form1->ListBox1.Add({"b", "A", "a"});
  Form1->ListBox1.Add({"c", "B"});
  Form1->ListBox1.Add({"a", "C", "b", "A"});
  // After the first batch the list is A a b, after the second A a b B c. The third puts its a and
  // A behind the first two, its b behind B and its C last.
  EXPECT_EQ(Form1->ListBox1.Items(), (std::vector<std::string>{"A", "a", "a", "A", "b", "B", "b", "c", "C"}));
  Form1->ListBox1.Clear();
  EXPECT_TRUE(Form1->ListBox1.Items().empty());
}

TEST_F(GuiTest, PickingANameAppendsItAndAsksForApply)
{
  Fake.Running = {"glxgears", "quake"};
  Form1->Memo1.LoadText("steam");
  PressPlus();
  GtkTreePath* Second = gtk_tree_path_new_from_indices(1, -1);
  const gint64 Before = g_get_monotonic_time();
  gtk_tree_selection_select_path(
      gtk_tree_view_get_selection(GTK_TREE_VIEW(Widget("ListBox1"))), Second);
  gtk_tree_path_free(Second);
  EXPECT_GE(g_get_monotonic_time() - Before, 500 * 1000);
  EXPECT_FALSE(Form1->ListBox1.Visible());
  EXPECT_EQ(Form1->Memo1.Text(), "steam\nquake\n");
  EXPECT_TRUE(gtk_widget_get_sensitive(Form1->Button1));
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Нажмите \"Применить\"."});
  EXPECT_FALSE(Form1->Timer1.Enabled()) << "picking does not start monitoring";
}

// ---- autostart ----------------------------------------------------------

TEST_F(GuiTest, AutostartWritesTheEntryOnceThenSaysItIsThere)
{
  // A new account's home: no autostart folder yet.
  const std::string Folder = HomeDir + "/.config/autostart";
  Form1->MenuItem3Click();
  const std::string Entry = ReadFile(Folder + "/tarvelin.desktop");
  // The folder in Exec is the test's own program folder, and the line break in the search makes
  // sure that nothing follows the program's name.
  EXPECT_NE(Entry.find("Exec=" + ProgramDir + "tarvelin\n"), std::string::npos) << Entry;
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"Ярлык в автозагрузке создан."});

  TDialogAnswer Answer(GTK_RESPONSE_OK);
  Form1->MenuItem3Click();
  ASSERT_TRUE(Answer.Answered);
  EXPECT_EQ(Answer.Seen.Text, "Программа уже прописана в автозагрузку.");
  // The second click must leave the entry as it is and add no line to the log; its one effect is
  // the notice.
  EXPECT_EQ(ReadFile(Folder + "/tarvelin.desktop"), Entry);
  EXPECT_EQ(LogMessages().size(), 1u);
}

} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  // A forked child would share our X connection; a re-run child opens its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // GTK has to be ready before the form is built. GoogleTest has taken its own options out of the
  // arguments by then, so GTK sees the rest.
  gtk_init(&argc, &argv);
  Form1 = new TForm1();
  // Shown once for all tests, so one that hides the window has to show it again.
  gtk_widget_show(GTK_WIDGET(Form1->Window.Handle()));
  Settle();
  return RUN_ALL_TESTS();
}
