#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Bytes as a C string literal would spell them, so a report can be pasted
// into a unit test.
inline std::string Visible(const std::string& Text)
{
  std::string Out = "\"";
  for (unsigned char C : Text) {
    switch (C) {
    case '\\': Out += "\\\\"; break;
    case '"': Out += "\\\""; break;
    case '\n': Out += "\\n"; break;
    case '\r': Out += "\\r"; break;
    case '\t': Out += "\\t"; break;
    default:
      if (C < 0x20 || C >= 0x7f) {
        char Hex[8];
        std::snprintf(Hex, sizeof Hex, "\\x%02x\"\"", C);
        Out += Hex;
      } else {
        Out += static_cast<char>(C);
      }
    }
  }
  return Out + "\"";
}

inline std::string Visible(const std::vector<std::string>& Words)
{
  std::string Out = "{";
  for (size_t I = 0; I < Words.size(); ++I)
    Out += (I ? ", " : "") + Visible(Words[I]);
  return Out + "}";
}

// A broken invariant ends the run with an abort, which libFuzzer records as
// a crash together with the input.
[[noreturn]] inline void Fail(const char* Invariant, const std::string& Detail)
{
  std::fprintf(stderr, "\nBroken invariant: %s\n%s\n", Invariant, Detail.c_str());
  std::abort();
}

inline void Require(bool Holds, const char* Invariant, const std::string& Detail = {})
{
  if (!Holds)
    Fail(Invariant, Detail);
}

// The same with the detail written only on failure, as most inputs pass.
template <typename TDetail, typename = decltype(std::declval<const TDetail&>()())>
void Require(bool Holds, const char* Invariant, const TDetail& Detail)
{
  if (!Holds)
    Fail(Invariant, Detail());
}
