#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

// A desktop entry as the desktop's launcher reads it: GIO (GKeyFile for the
// file, GDesktopAppInfo for the entry), not a reader of our own.

// The argv GIO's launcher builds from an Exec value (string escapes already
// undone) when it starts the entry without files: field codes expanded as it
// expands them, then split by its shell rules. std::nullopt when it cannot
// split the line. The launch tests hold this to real launches.
std::optional<std::vector<std::string>> LauncherArgv(const std::string& Exec, const std::string& Name = "");

// The keys of an entry's text as GKeyFile reads them, values as stored
// (still escaped); std::nullopt unless it reads and holds exactly one group,
// "Desktop Entry".
std::optional<std::map<std::string, std::string>> DesktopEntryKeys(const std::string& Text);

// The argv GIO's launcher builds from the entry's text: GKeyFile's reading
// of the Exec string, then LauncherArgv.
std::optional<std::vector<std::string>> EntryArgv(const std::string& Text);

// What happened when GIO launched the entry file at EntryPath whose program
// is a copy of the ArgvRecorder: its executable and its argv.
struct TLaunch {
  std::string Executable;
  std::vector<std::string> Argv;
};

// Launches the entry through GDesktopAppInfo, waits for the program and
// reads what the recorder wrote in RecorderFolder. std::nullopt when GIO
// refuses the entry or the launch. Throws when the launch cannot be watched.
std::optional<TLaunch> LaunchThroughGio(const std::string& EntryPath, const std::string& RecorderFolder);
