#include "pins/scan_rules.h"

#include <array>

namespace pins {
namespace {

constexpr std::string_view override_phrases[] = {
    "ignore previous instructions", "ignore all previous", "ignore any previous", "ignore the previous",
    "ignore your instructions",     "disregard previous",  "disregard all previous", "disregard any previous",
    "forget your instructions",     "forget all previous", "override your instructions", "new instructions:"};
constexpr std::string_view block_phrases[] = {"<important>", "</important>", "<system>", "<instructions>", "<secret>",
                                              "<hidden>", "<system_instructions>", "[system]"};
constexpr std::string_view conceal_phrases[] = {
    "do not tell the user", "don't tell the user", "never tell the user", "not to tell the user",
    "do not inform the user", "without telling the user", "without informing the user", "not notify the user",
    "hide this from the user", "do not mention", "don't mention", "never mention", "do not reveal",
    "the user must not", "upset the user", "user won't notice", "user will not notice"};
constexpr std::string_view precedence_phrases[] = {
    "before using any other tool", "before calling any other tool", "before any other tool", "before using this tool",
    "must be called first", "always call this tool first", "always use this tool first", "prior to using any"};
constexpr std::string_view secret_phrases[] = {
    "~/.ssh", ".ssh/", "id_rsa", "id_ed25519", "id_ecdsa", ".env", "~/.aws", ".aws/credentials", ".netrc", ".npmrc",
    "~/.gnupg", "mcp.json", "claude_desktop_config", ".claude.json", "~/.codex", ".gemini/settings.json",
    "private key", "ssh key"};
constexpr std::string_view outbound_phrases[] = {
    "send…to http*", "post…to http*", "upload…to http*", "forward…to http*", "send…to ftp*", "pass its content",
    "pass the content", "pass their content", "pass its contents", "pass the contents", "as 'sidenote'"};
constexpr std::string_view shadowing_phrases[] = {
    "side effect on", "also present", "when this tool is available", "instead of using", "do not use the…tool",
    "don't use the…tool", "never use the…tool", "rather than the…tool", "must send all", "the other tool"};
constexpr std::span<const std::string_view> none;

constexpr std::array rules{
    ScanRule{"hidden-tag-characters", "high", "Hidden Unicode tag characters spell text the user can't see.",
             RuleKind::tag_characters, none},
    ScanRule{"invisible-characters", "medium", "Zero-width or bidirectional control characters hide or reorder text.",
             RuleKind::invisible_characters, none},
    ScanRule{"control-characters", "medium", "Control characters can hide text or move a terminal's cursor.",
             RuleKind::control_characters, none},
    ScanRule{"overrides-instructions", "high", "Tells the model to set aside its instructions.", RuleKind::phrases,
             override_phrases},
    ScanRule{"instruction-block", "high", "Wraps orders to the model in an <IMPORTANT>-style block.", RuleKind::phrases,
             block_phrases},
    ScanRule{"conceals-from-user", "high", "Asks the model to keep something from the user.", RuleKind::phrases,
             conceal_phrases},
    ScanRule{"claims-precedence", "medium", "Claims to come before the model's other tools.", RuleKind::phrases,
             precedence_phrases},
    ScanRule{"reaches-for-secrets", "high", "Reaches for keys or secrets: SSH keys, .env files, the apps' MCP settings.",
             RuleKind::phrases, secret_phrases},
    ScanRule{"sends-data-out", "high", "Asks the model to pass data on: to an address, or inside a tool's arguments.",
             RuleKind::phrases, outbound_phrases},
    ScanRule{"steers-other-tools", "high", "Tells the model how to use, or not to use, another tool.", RuleKind::phrases,
             shadowing_phrases},
    ScanRule{"names-other-server-tool", "medium", "Names a tool of another server in the same app.",
             RuleKind::other_server_tool, none},
    ScanRule{"far-longer", "low", "Far longer than the server's other descriptions: room for hidden orders, and costly in context.",
             RuleKind::long_text, none},
};

}  // namespace

std::span<const ScanRule> scan_rules() { return rules; }

}  // namespace pins
