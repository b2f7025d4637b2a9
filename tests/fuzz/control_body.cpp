// The request records of every POST route, read from a JSON body as the routes read them: the
// parsed value with the body's text for the duplicate-field check. What reads as an object also
// reads in its array form; no record is read from a body that repeats one of its fields at the
// top level; the reader's messages are UTF-8; a read key names one of the control keys, without
// regard to case or surrounding blanks.
#include <functional>
#include <set>

#include "control_api/control_payload.h"
#include "control_api/control_routes.h"
#include "fuzz_check.h"

namespace {

using namespace marrowlark;
using nlohmann::json;

// One route's record: its fields in array order, and whether the body reads as it.
struct RecordReader {
  std::vector<std::string> fields;
  std::function<Status(const json&, std::string_view)> read;
};

template <class Reader>
RecordReader reader(std::vector<std::string> fields, Reader read) {
  return {std::move(fields), [read](const json& value, std::string_view body) -> Status {
            auto record = read(value, body);
            if (!record) return make_error(record.error());
            return {};
          }};
}

const std::vector<RecordReader>& record_readers() {
  static const std::vector<RecordReader> readers = {
      reader({"name", "cwd", "shell"}, read_create_tab_request),
      reader({"name"}, read_rename_tab_request),
      reader({"names", "layout", "columns", "cwd", "shell"}, read_open_layout_request),
      reader({"text", "payloadBase64", "delivery", "delayMs", "enter"}, read_control_send_request),
      reader({"key"}, read_control_key_request),
      reader({"text", "payloadBase64", "delivery", "delayMs", "enter", "chars", "quietMs", "maxWaitMs", "intervalMs",
              "waitForText", "ignoreCase"},
             read_control_run_request),
  };
  return readers;
}

// The top-level keys of the body, counted by the parser's own callback.
std::map<std::string, int> top_level_keys(std::string_view body) {
  std::map<std::string, int> counts;
  json::parser_callback_t count = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) ++counts[parsed.get<std::string>()];
    return true;
  };
  (void)json::parse(body, count, /*allow_exceptions=*/false);
  return counts;
}

const std::set<char> kKeyBytes = {'\r', '\t', '\x1b', '\x03', '\x04', '\x1a'};

std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  json value = json::parse(body, nullptr, /*allow_exceptions=*/false);
  // The routes refuse a body that does not parse before any record is read.
  if (value.is_discarded()) return 0;
  auto keys = top_level_keys(body);

  for (const auto& record : record_readers()) {
    auto read = record.read(value, body);
    if (!read) {
      FUZZ_CHECK_UTF8(read.error());
      continue;
    }
    if (!value.is_object()) continue;
    for (const auto& field : record.fields) {
      FUZZ_CHECK(keys[field] <= 1, "a record was read from a body that repeats `" + field + "`");
    }
    json array = json::array();
    for (const auto& field : record.fields) array.push_back(value.contains(field) ? value[field] : json());
    auto as_array = record.read(array, array.dump());
    FUZZ_CHECK(as_array.ok(), array.dump() + ": " + as_array.error());
  }

  if (auto key = read_control_key_request(value, body)) {
    auto byte = control_key_byte(key->key);
    if (byte) FUZZ_CHECK(kKeyBytes.contains(*byte));
    FUZZ_CHECK(control_key_byte(ascii_uppercase(key->key)) == byte);
    FUZZ_CHECK(control_key_byte(" \t" + key->key + "\xE3\x80\x80") == byte);
  }
  if (auto send = read_control_send_request(value, body)) {
    auto payload = resolve_payload_source(send->text, send->payloadBase64);
    if (payload) {
      FUZZ_CHECK_UTF8(payload->text);
      FUZZ_CHECK(payload->text == lossy_utf8(payload->bytes));
    } else {
      FUZZ_CHECK_UTF8(payload.error());
    }
  }
  return 0;
}
