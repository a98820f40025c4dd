#include "monitor/ExecCommand.h"

#include "monitor/CommandLine.h"
#include "monitor/OutputLines.h"

#include <glib.h>
#include <sys/wait.h>

#include <memory>
#include <stdexcept>

namespace {

using TText = std::unique_ptr<gchar, decltype(&g_free)>;

std::string Quoted(const std::string& S)
{
  return "\"" + S + "\"";
}

[[noreturn]] void ThrowSpawnError(const GError* Error, const std::string& Program)
{
  if (Error->domain == G_SPAWN_ERROR) {
    switch (Error->code) {
    case G_SPAWN_ERROR_FORK:
      throw std::runtime_error("Failed to Fork process");
    case G_SPAWN_ERROR_FAILED:
      throw std::runtime_error("Failed to create pipes");
    case G_SPAWN_ERROR_READ:
      throw std::runtime_error("Failed to read the output of " + Quoted(Program));
    default:
      break;
    }
  }
  // Everything else is the exec itself failing (no permission, not a
  // program, ...): GLib's message names the file and the reason.
  throw std::runtime_error("Command " + Quoted(Program) + " cannot be executed: " + Error->message);
}

void CheckWaitStatus(int Status, const std::string& Program)
{
  if (WIFEXITED(Status)) {
    if (WEXITSTATUS(Status) != 0)
      throw std::runtime_error("Command " + Quoted(Program) + " failed with exit status "
                               + std::to_string(WEXITSTATUS(Status)));
  } else if (WIFSIGNALED(Status)) {
    throw std::runtime_error("Command " + Quoted(Program) + " was killed by signal "
                             + std::to_string(WTERMSIG(Status)));
  }
}

} // namespace

std::vector<std::string> ExecCommand(const std::string& CommandLine, bool Wait, bool Capture)
{
  const std::vector<std::string> Words = SplitCommandLine(CommandLine);
  if (Words.empty())
    throw std::runtime_error("Cannot execute empty command-line");
  const char* Path = g_getenv("PATH");
  const std::string File = FindProgram(Words[0], Path ? Path : "");
  if (File.empty())
    throw std::runtime_error("Executable not found: " + Quoted(Words[0]));

  // argv: the file to run, then the words as given (argv[0] stays the word).
  std::vector<gchar*> Argv;
  Argv.push_back(const_cast<gchar*>(File.c_str()));
  for (const std::string& Word : Words)
    Argv.push_back(const_cast<gchar*>(Word.c_str()));
  Argv.push_back(nullptr);
  const GSpawnFlags Flags = static_cast<GSpawnFlags>(
      G_SPAWN_FILE_AND_ARGV_ZERO | (Capture ? 0 : G_SPAWN_CHILD_INHERITS_STDIN));

  GError* Error = nullptr;
  if (!Wait && !Capture) {
    if (!g_spawn_async(nullptr, Argv.data(), nullptr, Flags, nullptr, nullptr, nullptr, &Error)) {
      std::unique_ptr<GError, decltype(&g_error_free)> Owned(Error, g_error_free);
      ThrowSpawnError(Error, Words[0]);
    }
    return {};
  }

  gchar* Out = nullptr;
  gchar* Err = nullptr;
  int Status = 0;
  const bool Started = g_spawn_sync(nullptr, Argv.data(), nullptr, Flags, nullptr, nullptr,
                                    Capture ? &Out : nullptr, Capture ? &Err : nullptr,
                                    &Status, &Error);
  TText OwnedOut(Out, g_free);
  TText OwnedErr(Err, g_free);
  if (!Started) {
    std::unique_ptr<GError, decltype(&g_error_free)> Owned(Error, g_error_free);
    ThrowSpawnError(Error, Words[0]);
  }
  CheckWaitStatus(Status, Words[0]);
  return Capture && Out ? SplitLines(Out) : std::vector<std::string>{};
}
