#pragma once
#include <functional>
#include <glib-object.h>

using TAction = std::function<void()>;

// The one place where our code meets a GTK or GLib callback: runs Action and
// hands any error to the standard error dialog, so no exception ever
// crosses a C frame.
void Dispatch(const TAction& Action) noexcept;

// Runs Action for something the program does by itself (a timer's tick):
// an error it raises is shown once the caller's callback has returned, so
// that the caller's source (the timer) goes on firing while the dialog
// waits. Quiet, asked when the error is raised, keeps that dialog from
// taking the keyboard.
void DispatchUnattended(const TAction& Action, const std::function<bool()>& Quiet) noexcept;

// Runs Action through Dispatch once the event being handled now is done
// with (GTK's own handling of it included) and what it changed has been laid
// out and drawn. Any thread may post: actions run on the main loop's, in
// the order they were posted.
void Post(TAction Action);

// Connects a signal whose handler takes only (instance, user data) to Action,
// through Dispatch. Action lives as long as the connection.
void ConnectAction(gpointer Instance, const char* Signal, TAction Action);
