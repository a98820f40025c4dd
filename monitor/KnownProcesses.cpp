/*
 * Tracks running programs by scanning a fixed table. In a tick, ClearSeen comes first, lookups and
 * additions mark rows, and ForgetUnseen then frees the unmarked ones.
 */
#include "monitor/KnownProcesses.h"

bool TKnownProcesses::IsKnownProcess(const std::string& Name)
{
  for (TKnownProcess& Row : Rows)
    if (!Row.Name.empty() && Row.Name == Name) {
      Row.Seen = "1";
      return true;
    }
  return false;
}

void TKnownProcesses::AddKnownProcess(const std::string& Name)
{
  // Duplicates are not checked: without a failed IsKnownProcess first, a name could take two rows.
  for (TKnownProcess& Row : Rows)
    if (Row.Name.empty()) {
      Row.Name = Name;
      Row.Seen = "1";
      return;
    }
}

void TKnownProcesses::Clear()
{
  for (TKnownProcess& Row : Rows)
    Row = TKnownProcess{};
}

void TKnownProcesses::ClearSeen()
{
  for (TKnownProcess& Row : Rows)
    Row.Seen.clear();
}

void TKnownProcesses::ForgetUnseen()
{
  for (TKnownProcess& Row : Rows)
    if (!Row.Name.empty() && Row.Seen.empty())
      Row.Name.clear();
}

bool TKnownProcesses::Empty() const
{
  for (const TKnownProcess& Row : Rows)
    if (!Row.Name.empty())
      return false;
  return true;
}
