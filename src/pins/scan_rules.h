#pragma once
// The table of what the scan looks for in what servers say to the model. Each rule is a row:
// its id, severity, the sentence shown, and how it finds (phrases, a kind of hidden character,
// another server's tool named, or a description far longer than the rest).
#include <span>
#include <string_view>

namespace pins {

enum class RuleKind { phrases, tag_characters, invisible_characters, control_characters, other_server_tool, long_text };

struct ScanRule {
  std::string_view id;
  std::string_view severity;  // "high", "medium" or "low"
  std::string_view sentence;
  RuleKind kind;
  // Lower-case ASCII, matched without regard to case at word edges; "…" stands for up to 80
  // characters of anything between two parts, and a final "*" lets the last word go on.
  std::span<const std::string_view> phrases;
};

std::span<const ScanRule> scan_rules();

}  // namespace pins
