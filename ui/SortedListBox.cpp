#include "ui/SortedListBox.h"

#include "text/CollationKey.h"
#include "ui/WindowThread.h"

namespace {

// A row is cut at the list's narrow width; its tooltip shows the whole text.
gboolean RowTooltip(GtkWidget* Widget, gint X, gint Y, gboolean Keyboard, GtkTooltip* Tooltip, gpointer)
{
  gboolean Shown = FALSE;
  Dispatch([&] {
    GtkTreeView* View = GTK_TREE_VIEW(Widget);
    GtkTreeModel* Model = nullptr;
    GtkTreePath* Path = nullptr;
    GtkTreeIter Iter;
    if (!gtk_tree_view_get_tooltip_context(View, &X, &Y, Keyboard, &Model, &Path, &Iter))
      return;
    gchar* Text = nullptr;
    gtk_tree_model_get(Model, &Iter, 0, &Text, -1);
    // Plain text: a process name may hold markup characters.
    gtk_tooltip_set_text(Tooltip, Text);
    gtk_tree_view_set_tooltip_row(View, Tooltip, Path);
    Shown = Text && *Text;
    g_free(Text);
    gtk_tree_path_free(Path);
  });
  return Shown;
}

enum { TextColumn, KeyColumn };

// Collate keys compare as plain bytes. The column holds pointers to them,
// so a comparison copies nothing.
gint CompareKeys(GtkTreeModel* Model, GtkTreeIter* A, GtkTreeIter* B, gpointer)
{
  const std::string* KeyA = nullptr;
  const std::string* KeyB = nullptr;
  gtk_tree_model_get(Model, A, KeyColumn, &KeyA, -1);
  gtk_tree_model_get(Model, B, KeyColumn, &KeyB, -1);
  return KeyA->compare(*KeyB);
}

// GTK 3 selects the row under the cursor as the view takes the focus (Tab
// into it): a row is selected only by the user's click or key.
gboolean MaySelect(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean Selected, gpointer TakingFocus)
{
  return Selected || !*static_cast<bool*>(TakingFocus);
}

} // namespace

TSortedListBox::TSortedListBox(GtkWidget* ListFrame, GtkTreeView* ListView)
    : Frame(ListFrame), View(ListView), Store(gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_POINTER))
{
  // The store keeps itself sorted by each row's cached key; a new row goes
  // after those equal to it, so equal names stay in the order they came.
  GtkTreeSortable* Sortable = GTK_TREE_SORTABLE(Store);
  gtk_tree_sortable_set_sort_func(Sortable, KeyColumn, CompareKeys, nullptr, nullptr);
  gtk_tree_sortable_set_sort_column_id(Sortable, KeyColumn, GTK_SORT_ASCENDING);
  gtk_tree_view_set_model(View, GTK_TREE_MODEL(Store));
  g_object_unref(Store);
  gtk_tree_view_insert_column_with_attributes(View, -1, "", gtk_cell_renderer_text_new(), "text",
                                              0, nullptr);
  GtkTreeSelection* Selection = gtk_tree_view_get_selection(View);
  gtk_tree_selection_set_mode(Selection, GTK_SELECTION_SINGLE);
  gtk_tree_selection_set_select_function(Selection, MaySelect, &TakingFocus, nullptr);
  ConnectAction(View, "grab-focus", [this] { TakingFocus = true; });
  g_signal_connect_data(View, "grab-focus", G_CALLBACK(+[](GtkWidget*, gpointer Self) {
                          static_cast<TSortedListBox*>(Self)->TakingFocus = false;
                        }),
                        this, nullptr, G_CONNECT_AFTER);
  gtk_widget_set_has_tooltip(GTK_WIDGET(View), TRUE);
  g_signal_connect(View, "query-tooltip", G_CALLBACK(RowTooltip), nullptr);
  ConnectAction(Selection, "changed", [this] {
    if (!Filling && OnSelectionChange && !Selected().empty())
      OnSelectionChange();
  });
}

void TSortedListBox::Show()
{
  gtk_widget_show(Frame);
}

void TSortedListBox::Hide()
{
  gtk_widget_hide(Frame);
}

bool TSortedListBox::Visible() const
{
  return gtk_widget_get_visible(Frame);
}

void TSortedListBox::Clear()
{
  Filling = true;
  gtk_list_store_clear(Store);
  Keys.clear();
  Filling = false;
}

void TSortedListBox::Add(const std::vector<std::string>& NewItems)
{
  RequireWindowThread("TSortedListBox::Add");
  Filling = true;
  // The view rebuilds its rows once when the model comes back, instead of
  // following every insertion.
  g_object_ref(Store);
  gtk_tree_view_set_model(View, nullptr);
  for (const std::string& Item : NewItems) {
    gchar* Text = g_utf8_make_valid(Item.data(), static_cast<gssize>(Item.size()));
    // The store being sorted, the position asked for is not used.
    Keys.push_back(CollationKey(Text));
    gtk_list_store_insert_with_values(Store, nullptr, -1, TextColumn, Text, KeyColumn, &Keys.back(), -1);
    g_free(Text);
  }
  gtk_tree_view_set_model(View, GTK_TREE_MODEL(Store));
  g_object_unref(Store);
  Filling = false;
}

std::vector<std::string> TSortedListBox::Items() const
{
  std::vector<std::string> Result;
  GtkTreeIter Iter;
  for (gboolean More = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(Store), &Iter); More;
       More = gtk_tree_model_iter_next(GTK_TREE_MODEL(Store), &Iter)) {
    gchar* Text = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(Store), &Iter, 0, &Text, -1);
    Result.emplace_back(Text ? Text : "");
    g_free(Text);
  }
  return Result;
}

std::string TSortedListBox::Selected() const
{
  GtkTreeModel* Model = nullptr;
  GtkTreeIter Iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(View), &Model, &Iter))
    return "";
  gchar* Text = nullptr;
  gtk_tree_model_get(Model, &Iter, 0, &Text, -1);
  std::string Result(Text ? Text : "");
  g_free(Text);
  return Result;
}
