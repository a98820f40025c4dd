#include "ui/FocusOrder.h"

#include "ui/Dispatch.h"

#include <algorithm>

namespace {

// True when the focus moved to one of the controls.
bool FocusNext(GtkWidget* Container, GtkDirectionType Direction, std::vector<GtkWidget*> Order)
{
  if (Direction == GTK_DIR_TAB_BACKWARD)
    std::reverse(Order.begin(), Order.end());
  GtkWidget* Focused = gtk_container_get_focus_child(GTK_CONTAINER(Container));
  auto Next = std::find(Order.begin(), Order.end(), Focused);
  if (Next == Order.end()) {
    Next = Order.begin();
  } else {
    // The focus may move on inside the control that has it first.
    if (gtk_widget_child_focus(Focused, Direction))
      return true;
    ++Next;
  }
  for (; Next != Order.end(); ++Next)
    if (gtk_widget_is_drawable(*Next) && gtk_widget_child_focus(*Next, Direction))
      return true;
  return false;
}

gboolean MoveFocus(GtkWidget* Container, GtkDirectionType Direction, gpointer Data)
{
  if (Direction != GTK_DIR_TAB_FORWARD && Direction != GTK_DIR_TAB_BACKWARD)
    return FALSE;
  bool Moved = false;
  Dispatch([&] { Moved = FocusNext(Container, Direction, *static_cast<const std::vector<GtkWidget*>*>(Data)); });
  // At the end of the order the window takes it on (and wraps), not GTK's
  // own handler with its order by position.
  if (!Moved)
    g_signal_stop_emission_by_name(Container, "focus");
  return Moved;
}

void FreeOrder(gpointer Data, GClosure*)
{
  delete static_cast<std::vector<GtkWidget*>*>(Data);
}

} // namespace

void SetFocusOrder(GtkContainer* Container, std::vector<GtkWidget*> Controls)
{
  g_signal_connect_data(Container, "focus", G_CALLBACK(MoveFocus), new std::vector<GtkWidget*>(std::move(Controls)),
                        FreeOrder, static_cast<GConnectFlags>(0));
}
