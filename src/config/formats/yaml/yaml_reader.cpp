// The YAML reader on libfyaml's event parser: one pass gives both the document and the places
// of its block mappings' keys and values.
#include "config/formats/yaml/yaml_reader.h"

#include <libfyaml.h>

#include <memory>
#include <optional>

#include "config/formats/yaml/yaml_scalars.h"

namespace config {
namespace {

namespace json = boost::json;

struct Frame {
  bool mapping = false;
  bool block = false;
  json::value value;
  std::optional<std::string> key;  // a mapping's key waiting for its value
  std::size_t key_start = 0;
  std::size_t key_column = 0;
  std::vector<YamlPair> pairs;  // of a block mapping
};

struct ParserDeleter {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct DiagDeleter {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};

std::string_view token_text(fy_token* token) {
  std::size_t length = 0;
  const char* text = token ? fy_token_get_text(token, &length) : nullptr;
  return text ? std::string_view(text, length) : std::string_view();
}

json::value scalar_value(fy_event* event, const json::storage_ptr& storage) {
  const std::string_view text = token_text(event->scalar.value);
  const std::string_view tag = token_text(event->scalar.tag);
  if (fy_token_scalar_style(event->scalar.value) != FYSS_PLAIN || tag == "!!str" || tag == "!") {
    return json::value(json::string(text, storage));
  }
  return plain_yaml_scalar(text, storage);
}

constexpr std::string_view anchors_refused = "the file uses YAML anchors (&name), which Morvane doesn't read";

class Builder {
 public:
  Builder(std::string_view text, json::storage_ptr storage) : text_(text), storage_(std::move(storage)) {}

  // The event taken in, or the reason the text isn't a document Morvane reads.
  std::optional<std::string> take(fy_event* event) {
    switch (event->type) {
      case FYET_DOCUMENT_START:
        if (documents_++ > 0) return "the file holds more than one YAML document";
        return std::nullopt;
      case FYET_ALIAS:
        return "the file uses YAML aliases (*name), which Morvane doesn't read";
      case FYET_SCALAR:
        if (event->scalar.anchor) return std::string(anchors_refused);
        return take_scalar(event);
      case FYET_MAPPING_START:
      case FYET_SEQUENCE_START: {
        const bool mapping = event->type == FYET_MAPPING_START;
        if (mapping ? event->mapping_start.anchor : event->sequence_start.anchor) return std::string(anchors_refused);
        return open(event, mapping);
      }
      case FYET_MAPPING_END:
      case FYET_SEQUENCE_END:
        return close(event);
      default:
        return std::nullopt;
    }
  }

  std::expected<YamlText, std::string> finish() {
    if (!root_) return YamlText{json::object(storage_), false, {}};
    if (!root_->is_object()) {
      if (root_->is_null()) return YamlText{json::object(storage_), false, {}};
      return std::unexpected(std::string("the file must hold a mapping at the top level"));
    }
    return YamlText{std::move(root_->get_object()), root_block_, std::move(root_pairs_)};
  }

 private:
  std::optional<std::string> take_scalar(fy_event* event) {
    const fy_mark* start = fy_event_start_mark(event);
    const fy_mark* end = fy_event_end_mark(event);
    if (!stack_.empty() && stack_.back().mapping && !stack_.back().key) {
      Frame& frame = stack_.back();
      frame.key = std::string(token_text(event->scalar.value));
      frame.key_start = start->input_pos;
      frame.key_column = static_cast<std::size_t>(start->column);
      if (frame.value.get_object().contains(*frame.key)) return "the key \"" + *frame.key + "\" appears twice";
      return std::nullopt;
    }
    last_end_ = end->input_pos;
    return place(scalar_value(event, storage_), {}, false, false);
  }

  std::optional<std::string> open(fy_event* event, bool mapping) {
    if (!stack_.empty() && stack_.back().mapping && !stack_.back().key) {
      return std::string("the file uses a mapping or a list as a key, which Morvane doesn't read");
    }
    const fy_mark* start = fy_event_start_mark(event);
    const char first = start->input_pos < text_.size() ? text_[start->input_pos] : ' ';
    Frame frame;
    frame.mapping = mapping;
    frame.block = first != '{' && first != '[';
    frame.value = mapping ? json::value(json::object(storage_)) : json::value(json::array(storage_));
    stack_.push_back(std::move(frame));
    return std::nullopt;
  }

  std::optional<std::string> close(fy_event* event) {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (!frame.block) last_end_ = fy_event_end_mark(event)->input_pos;
    return place(std::move(frame.value), std::move(frame.pairs), frame.mapping && frame.block, !frame.block);
  }

  std::optional<std::string> place(json::value value, std::vector<YamlPair> pairs, bool block_mapping, bool flow) {
    if (stack_.empty()) {
      root_ = std::move(value);
      root_block_ = block_mapping;
      root_pairs_ = std::move(pairs);
      return std::nullopt;
    }
    Frame& parent = stack_.back();
    if (!parent.mapping) {
      parent.value.get_array().push_back(std::move(value));
      return std::nullopt;
    }
    if (parent.block) {
      parent.pairs.push_back(YamlPair{*parent.key, parent.key_start, last_end_, parent.key_column, block_mapping,
                                      flow, std::move(pairs)});
    }
    parent.value.get_object().emplace(*parent.key, std::move(value));
    parent.key.reset();
    return std::nullopt;
  }

  std::string_view text_;
  json::storage_ptr storage_;
  std::vector<Frame> stack_;
  std::optional<json::value> root_;
  bool root_block_ = false;
  std::vector<YamlPair> root_pairs_;
  std::size_t last_end_ = 0;
  int documents_ = 0;
};

YamlSyntaxError first_error(fy_diag* diag, std::string fallback) {
  void* iterator = nullptr;
  if (fy_diag_error* error = fy_diag_errors_iterate(diag, &iterator)) {
    return {static_cast<std::size_t>(error->line) + 1, static_cast<std::size_t>(error->column) + 1,
            error->msg ? std::string(error->msg) : fallback};
  }
  return {1, 1, std::move(fallback)};
}

}  // namespace

std::expected<YamlText, YamlSyntaxError> parse_yaml_text(std::string_view text, json::storage_ptr storage) {
  fy_diag_cfg diag_config;
  fy_diag_cfg_default(&diag_config);
  diag_config.fp = nullptr;
  std::unique_ptr<fy_diag, DiagDeleter> diag(fy_diag_create(&diag_config));
  if (!diag) return std::unexpected(YamlSyntaxError{1, 1, "the YAML reader could not start"});
  fy_diag_set_collect_errors(diag.get(), true);
  fy_parse_cfg config{};
  config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
  config.diag = diag.get();
  std::unique_ptr<fy_parser, ParserDeleter> parser(fy_parser_create(&config));
  if (!parser || fy_parser_set_string(parser.get(), text.data(), text.size()) != 0) {
    return std::unexpected(YamlSyntaxError{1, 1, "the YAML reader could not start"});
  }
  Builder builder(text, std::move(storage));
  while (fy_event* event = fy_parser_parse(parser.get())) {
    std::optional<std::string> refused = builder.take(event);
    const fy_mark* at = fy_event_start_mark(event);
    const YamlSyntaxError where{at ? static_cast<std::size_t>(at->line) + 1 : 1,
                                at ? static_cast<std::size_t>(at->column) + 1 : 1, refused.value_or("")};
    fy_parser_event_free(parser.get(), event);
    if (refused) return std::unexpected(where);
  }
  if (fy_parser_get_stream_error(parser.get())) return std::unexpected(first_error(diag.get(), "invalid YAML"));
  auto finished = builder.finish();
  if (!finished) return std::unexpected(YamlSyntaxError{1, 1, finished.error()});
  return std::move(*finished);
}

}  // namespace config
