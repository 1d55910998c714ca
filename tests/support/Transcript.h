#pragma once
// What a scripted user-interface port recorded, as the tests look at it.
// The checks return an AssertionResult, so a failed EXPECT_TRUE shows what
// the user did see instead.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/UserPort.h"

namespace testing_support {

// Every record as one line "kind|title|text", in order.
inline std::vector<std::string> Transcript(const platform::ScriptedPort& port) {
  std::vector<std::string> lines;
  for (const auto& r : port.Records()) lines.push_back(r.kind + "|" + r.title + "|" + r.text);
  return lines;
}

// The texts of the records of one kind ("message", "ask", "password",
// "status", "progress"), in order.
inline std::vector<std::string> TextsOf(const platform::ScriptedPort& port, std::string_view kind) {
  std::vector<std::string> texts;
  for (const auto& r : port.Records())
    if (r.kind == kind) texts.push_back(r.text);
  return texts;
}

namespace detail {

template <typename Match>
::testing::AssertionResult Find(const platform::ScriptedPort& port, std::string_view kind, std::string_view wanted,
                                Match match) {
  std::string seen;
  for (const auto& r : port.Records()) {
    if (r.kind != kind) continue;
    if (match(r)) return ::testing::AssertionSuccess() << "the port recorded " << kind << " \"" << r.text << "\"";
    seen += "\n  " + r.title + "|" + r.text;
  }
  return ::testing::AssertionFailure() << "no " << kind << " " << wanted << " among what the port recorded as " << kind
                                       << ":" << (seen.empty() ? " nothing" : seen);
}

}  // namespace detail

// Whether the port recorded exactly this text as this kind.
inline ::testing::AssertionResult Said(const platform::ScriptedPort& port, std::string_view kind,
                                       std::string_view text) {
  return detail::Find(port, kind, "\"" + std::string(text) + "\"",
                      [&](const platform::ScriptedPort::Record& r) { return r.text == text; });
}

// The same, under this title.
inline ::testing::AssertionResult Said(const platform::ScriptedPort& port, std::string_view kind,
                                       std::string_view title, std::string_view text) {
  return detail::Find(port, kind, "\"" + std::string(title) + "|" + std::string(text) + "\"",
                      [&](const platform::ScriptedPort::Record& r) { return r.title == title && r.text == text; });
}

// Whether a text of this kind began with prefix.
inline ::testing::AssertionResult SaidStarting(const platform::ScriptedPort& port, std::string_view kind,
                                               std::string_view prefix) {
  return detail::Find(port, kind, "beginning \"" + std::string(prefix) + "\"",
                      [&](const platform::ScriptedPort::Record& r) { return r.text.starts_with(prefix); });
}

}  // namespace testing_support
