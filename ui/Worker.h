#pragma once
#include "ui/Dispatch.h"

#include <thread>

// Runs one piece of work at a time on a thread of its own, so the main loop
// (the window, the tray, a second start's question) goes on meanwhile; what
// follows the work runs on the main loop. The work touches no widget.
class TWorker {
public:
  TWorker() = default;
  ~TWorker() { Wait(); }
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  bool Busy() const { return Thread.joinable(); }
  // Starts Work, unless work is under way; Then runs on the main loop once it
  // has ended.
  void Start(TAction Work, TAction Then);
  // The way out: waits for the work under way, whose Then then never runs.
  void Wait();

private:
  std::thread Thread;
  unsigned Started = 0; // which Start a Then belongs to
};
