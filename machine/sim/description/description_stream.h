#pragma once
// A description's JSON read in one pass, without the whole document ever
// being built: the devices list is handed over one device at a time, each
// as its members, while the rest of the top level (a few keys) is kept as
// JSON. What the members and the top level hold is exactly what the JSON
// reader would have made of them: a key given twice keeps its last value,
// and members come in the order of their keys.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace machine::sim {

// The members of one JSON object, sorted by key.
class JsonMembers {
public:
    using Member = std::pair<std::string, nlohmann::json>;

    const nlohmann::json* find(std::string_view key) const {
        for (const Member& m : items_) {
            if (m.first == key) return &m.second;
        }
        return nullptr;
    }
    // As a JSON object answers them; `at` only for a key it holds.
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const nlohmann::json& at(std::string_view key) const { return *find(key); }
    const std::vector<Member>& items() const { return items_; }

    // For the stream only.
    void clear() { items_.clear(); }
    nlohmann::json& add(std::string key, nlohmann::json value) {
        return items_.emplace_back(std::move(key), std::move(value)).second;
    }
    void settle();

private:
    std::vector<Member> items_;
};

// What the stream does with each element of the devices list.
class DeviceSink {
public:
    virtual ~DeviceSink() = default;
    // A devices list begins: one given again replaces the one before.
    virtual void restart() = 0;
    // Element `index` of the list, an object; the problem with it, if any.
    virtual std::optional<std::string> device(const JsonMembers& members, std::size_t index) = 0;
};

struct StreamedDescription {
    // The top level as JSON, its devices list (when it is one) left empty.
    nlohmann::json top;
    // How many elements the devices list had.
    std::size_t devices = 0;
    // The problem with the first element that had one: "devices[3]: must
    // be an object", or what the sink said. Later elements are counted but
    // not read.
    std::optional<std::string> device_problem;
};

// Where the text stops being JSON: the byte offset, or that a number is
// too large for any JSON number type.
struct JsonSyntaxError {
    std::size_t byte = 0;
    bool number_out_of_range = false;
};

// The text read through once. A syntax error anywhere is the answer, even
// after a device with a problem: a file that is no JSON is named as such.
std::variant<StreamedDescription, JsonSyntaxError> stream_description(const std::string& text, DeviceSink& sink);

}  // namespace machine::sim
