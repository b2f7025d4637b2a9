// GET /v1/tabs/:selector/read: a piece of a tab's stored output, by characters or lines, from
// the end or from the top. Reads a copy of the entry and changes nothing.
#include <limits>

#include "control_api/control_routes.h"
#include "control_api/output_tail.h"

namespace marrowlark {

namespace {

// How many characters a read answers when the query names no count.
constexpr std::uint64_t kDefaultReadChars = 8000;

// An unsigned decimal integer, as the query reader takes it: an optional '+' and digits.
Result<std::uint64_t> parse_query_u64(std::string_view text) {
  if (text.empty()) return make_error("cannot parse integer from empty string");
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return make_error("invalid digit found in string");
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return make_error("invalid digit found in string");
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return make_error("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

bool reads_from_top(const std::optional<std::string>& from) { return from && equals_ascii_folded(*from, "top"); }

std::string join_lines(const std::vector<std::string_view>& lines, std::size_t first, std::size_t count) {
  std::string out;
  for (std::size_t i = first; i < first + count; ++i) {
    if (i != first) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

}  // namespace

Result<ControlReadQuery> read_control_read_query(std::string_view query) {
  ControlReadQuery read;
  for (auto& [key, value] : decode_form_query(query)) {
    std::optional<std::uint64_t>* count = key == "chars" ? &read.chars : key == "lines" ? &read.lines : nullptr;
    if (count == nullptr && key != "from") continue;
    bool seen = count != nullptr ? count->has_value() : read.from.has_value();
    if (seen) return make_error("duplicate field `" + key + "`");
    if (count == nullptr) {
      read.from = std::move(value);
      continue;
    }
    auto n = parse_query_u64(value);
    if (!n) return make_error(n.error());
    *count = *n;
  }
  return read;
}

namespace {

// The piece of the stored output the query asks for: lines or characters, from the end or the top.
std::string requested_piece(std::string_view output, const ControlReadQuery& query) {
  bool from_top = reads_from_top(query.from);
  if (query.lines) {
    auto lines = split_output_lines(output);
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(*query.lines, lines.size()));
    return join_lines(lines, from_top ? 0 : lines.size() - count, count);
  }
  auto count = static_cast<std::size_t>(
      std::min<std::uint64_t>(query.chars.value_or(kDefaultReadChars), std::numeric_limits<std::size_t>::max()));
  return from_top ? std::string(head_chars(output, count)) : tail_chars(output, count).first;
}

ControlWork handle_read(ControlRequest& request, ControlReadQuery query) {
  auto& state = request.state;
  if (query.chars && query.lines) {
    // The selector is checked first, as every tab route does.
    if (auto tab = resolve_tab_selector(state, request.selector); !tab) {
      co_return error_answer({http_status::kBadRequest, tab.error()});
    }
    co_return error_answer({http_status::kBadRequest, "Choose either chars or lines, not both."});
  }

  ControlTabSummary summary;
  std::string text;
  std::optional<std::string> missing;
  {
    // Only the piece asked for is copied under the lock, so the reader thread that feeds the
    // tail is held up briefly however often agents read.
    std::lock_guard lock(state.control_session.lock);
    auto tab = find_selected_tab(state.control_session, request.selector);
    if (!tab) {
      missing = tab.error();
    } else {
      summary = tab_summary(**tab);
      text = requested_piece((*tab)->output.text(), query);
    }
  }
  if (missing) co_return error_answer({http_status::kBadRequest, std::move(*missing)});
  co_return json_answer(nlohmann::ordered_json{{"tab", to_json(summary)}, {"text", std::move(text)}});
}

}  // namespace

ControlDecoded read_route(ControlRequest& request) {
  return with_query_record(request, read_control_read_query, handle_read);
}

}  // namespace marrowlark
