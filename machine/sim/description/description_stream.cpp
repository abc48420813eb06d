#include "machine/sim/description/description_stream.h"

#include <utility>

namespace machine::sim {

using nlohmann::json;

void JsonMembers::settle() {
    // As a JSON object holds them: in the order of their keys, and a key
    // given twice with its last value.
    // An insertion sort: an object has a handful of members, and a stable
    // sort would take memory for each device.
    for (std::size_t i = 1; i < items_.size(); ++i) {
        for (std::size_t k = i; k > 0 && items_[k].first < items_[k - 1].first; --k) std::swap(items_[k], items_[k - 1]);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i + 1 < items_.size() && items_[i + 1].first == items_[i].first) continue;
        if (kept != i) items_[kept] = std::move(items_[i]);
        ++kept;
    }
    items_.resize(kept);
}

namespace {

// The reader's events, turned into the top level's JSON, the devices one
// at a time, and nothing else.
class Stream final : public nlohmann::json_sax<json> {
public:
    explicit Stream(DeviceSink& sink) : sink_(sink) {}

    StreamedDescription result;
    std::optional<JsonSyntaxError> syntax_error;

    bool null() override { return value(json(nullptr)); }
    bool boolean(bool v) override { return value(json(v)); }
    bool number_integer(number_integer_t v) override { return value(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(json(v)); }
    bool string(string_t& v) override { return value(json(std::move(v))); }
    bool binary(binary_t& v) override { return value(json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        key_ = std::move(k);
        // A devices list given again replaces the one before, as a key
        // given twice keeps its last value.
        if (levels_.size() == 1 && key_ == "devices") {
            sink_.restart();
            result.devices = 0;
            result.device_problem.reset();
        }
        return true;
    }

    bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& e) override {
        // Ids 4xx are the reader's out-of-range errors: a number no JSON
        // number type holds.
        syntax_error = JsonSyntaxError{byte, e.id / 100 == 4};
        return false;
    }

private:
    enum class Kind {
        capture,  // built as JSON into `target`
        devices,  // the devices list, element by element
        device,   // one device's members
        skip,     // inside an element of the devices list that is no object
    };
    struct Level {
        Kind kind;
        json* target = nullptr;
    };

    // Where a value or a new container goes in the container being built.
    json& place(json&& v) {
        json& parent = *levels_.back().target;
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return parent.back();
        }
        json& slot = parent[key_];
        slot = std::move(v);
        return slot;
    }

    bool value(json&& v) {
        if (levels_.empty()) {
            result.top = std::move(v);
            return true;
        }
        switch (levels_.back().kind) {
        case Kind::capture: place(std::move(v)); break;
        case Kind::devices: no_object(); break;
        case Kind::device: members_.add(key_, std::move(v)); break;
        case Kind::skip: break;
        }
        return true;
    }

    bool open(json&& empty) {
        if (levels_.empty()) {
            result.top = std::move(empty);
            levels_.push_back({Kind::capture, &result.top});
            return true;
        }
        switch (levels_.back().kind) {
        case Kind::capture:
            if (levels_.size() == 1 && key_ == "devices" && empty.is_array()) {
                place(json::array());
                levels_.push_back({Kind::devices});
            } else {
                levels_.push_back({Kind::capture, &place(std::move(empty))});
            }
            break;
        case Kind::devices:
            if (empty.is_object()) {
                members_.clear();
                levels_.push_back({Kind::device});
            } else {
                no_object();
                levels_.push_back({Kind::skip});
            }
            break;
        case Kind::device: levels_.push_back({Kind::capture, &members_.add(key_, std::move(empty))}); break;
        case Kind::skip: levels_.push_back({Kind::skip}); break;
        }
        return true;
    }

    bool close() {
        const Kind closed = levels_.back().kind;
        levels_.pop_back();
        if (closed == Kind::device) {
            if (!result.device_problem) {
                members_.settle();
                result.device_problem = sink_.device(members_, result.devices);
            }
            ++result.devices;
        }
        return true;
    }

    // An element of the devices list that is no object; counted at once.
    void no_object() {
        if (!result.device_problem) {
            result.device_problem = "devices[" + std::to_string(result.devices) + "]: must be an object";
        }
        ++result.devices;
    }

    DeviceSink& sink_;
    std::vector<Level> levels_;
    std::string key_;
    JsonMembers members_;
};

}  // namespace

std::variant<StreamedDescription, JsonSyntaxError> stream_description(const std::string& text, DeviceSink& sink) {
    Stream stream(sink);
    if (!json::sax_parse(text, &stream) || stream.syntax_error) {
        return stream.syntax_error.value_or(JsonSyntaxError{});
    }
    return std::move(stream.result);
}

}  // namespace machine::sim
