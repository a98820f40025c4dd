#pragma once
#include <array>
#include <string>

// One row of the table of watched programs seen running. An empty Name is a
// free row; Seen is "1" when the program was found in the current tick.
struct TKnownProcess {
  std::string Name;
  std::string Seen;
};

// Fixed table of 100 rows; it never grows and a full table simply stops
// remembering further programs.
class TKnownProcesses {
public:
  static constexpr size_t RowCount = 100;

  // Marks the row holding Name as seen; false when no row holds it.
  bool IsKnownProcess(const std::string& Name);
  // Stores Name, seen, in the first free row; nothing when the table is full.
  void AddKnownProcess(const std::string& Name);
  void Clear();
  void ClearSeen();
  // Frees every used row that was not seen in this tick.
  void ForgetUnseen();
  bool Empty() const;

  // Row 1 to 100, as the table is numbered.
  const TKnownProcess& Row(size_t Number) const { return Rows.at(Number - 1); }

private:
  std::array<TKnownProcess, RowCount> Rows;
};
