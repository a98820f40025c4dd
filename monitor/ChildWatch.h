#pragma once
#include <gio/gio.h>
#include <sys/types.h>

#include <string>

// How long a command may take. One that makes no progress (neither prints
// nor uses the processor) for QuietMs, or runs past HardMs, is stopped: a
// stuck ps or xfconf-query never holds up the program, while a ps that is
// only slow on a loaded machine beside thousands of processes goes on.
// Both take some 20 ms on an idle desktop.
struct TCommandLimits {
  int QuietMs = 5000;
  int HardMs = 30000;
};

// Closes a descriptor once, when its owner goes.
class TDescriptor {
public:
  explicit TDescriptor(int Fd = -1) : Fd(Fd) {}
  ~TDescriptor() { Close(); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return Fd; }
  void Reset(int NewFd);
  void Close() { Reset(-1); }
  // No longer ours to close.
  int Release();

private:
  int Fd;
};

enum class TChildEnd { Finished, Quiet, Overran, Stopped };

// A child started in a process group of its own, from its start until it
// is reaped. Until then its process id and its group's cannot be given to
// another process, so signalling them stays safe. However the watch ends,
// once this object has gone the child has ended, with everything it started
// that holds its output open.
class TChildWatch {
public:
  // Out and Err: read ends of the child's output pipes, now the watch's
  // (-1 where the child shares our stream).
  TChildWatch(pid_t Pid, int Out, int Err);
  ~TChildWatch();
  TChildWatch(const TChildWatch&) = delete;
  TChildWatch& operator=(const TChildWatch&) = delete;

  // Reads the child's standard output into Output and drops its standard
  // error, until it has ended and closed both, or until it must be stopped:
  // by Stop (may be null), by making no progress for Limits.QuietMs, or by
  // running past Limits.HardMs.
  TChildEnd Watch(std::string& Output, const TCommandLimits& Limits, GCancellable* Stop);
  // After Finished: reaps the child and returns its wait status.
  int Reap();
  // Ends the child, its group and every process holding its pipes, in
  // whatever group or session, and reaps it.
  void End() noexcept;

private:
  const pid_t Pid;
  TDescriptor Ended; // a pidfd, readable once the child has ended; -1 on kernels without
  TDescriptor Out;   // -1 once the child's standard output has closed
  TDescriptor Err;
  bool Reaped = false;
};
