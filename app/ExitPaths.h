#pragma once

// Every way out gives compositing back while the program holds it off, and
// notifications while it holds them: the event loop ending ("Убить", the
// close button), exit() (Cancel in the error dialog; the X connection
// closing, status 1) and SIGTERM, SIGINT or SIGHUP (a logout, Ctrl-C). Each
// keeps the exit status it has without this.
// A SIGINT or SIGHUP ignored when the program started (nohup, a script's
// background job) stays ignored. Call it after GTK has opened the display and
// before anything else handles them.
void GiveBackCompositingOnEveryExit();
