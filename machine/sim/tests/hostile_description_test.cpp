// Descriptions made to hurt the reader: every one is refused with one short
// line that shows nothing of the text raw, before it can cost the stack,
// the memory or minutes.
#include <string>
#include <vector>

#include "machine/sim/description.h"
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

class HostileDescription : public SimFixture {};

// What a message may hold: printable text on one line, of a size that
// does not grow with the input.
void expect_plain_short_line(const std::string& message) {
    EXPECT_LT(message.size(), 300u) << message.substr(0, 300);
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto byte = static_cast<unsigned char>(message[i]);
        const bool c1 = byte == 0xC2 && i + 1 < message.size() && static_cast<unsigned char>(message[i + 1]) < 0xA0;
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F || c1) << "a control character at " << i << " in " << message;
    }
}

std::string nested(const std::string& open, const std::string& inside, const std::string& close, std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inside;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
}

TEST_F(HostileDescription, MessagesShowTextsEscapedAndCut) {
    struct Case {
        std::string text;
        std::string problem;
    } cases[] = {
        {R"({"devices": [], "\u001b]0;owned\u0007x": 1})", R"(unknown key "\u001B]0;owned\u0007x")"},
        {R"({"devices": [], "a\nb": 1})", R"(unknown key "a\u000Ab")"},
        {R"({"devices": [], "say \"hi\" \\ bye": 1})", R"(unknown key "say \"hi\" \\ bye")"},
        {"{\"devices\": [], \"" + std::string(100'000, 'k') + "\": 1}",
         "unknown key \"" + std::string(40, 'k') + "...\""},
        {R"({"bios": {"faults": ["\u009b31m"]}, "devices": []})", R"(unknown fault "\u009B31m")"},
        {R"({"bios": {"faults": ["Ärger"]}, "devices": []})", R"(unknown fault "Ärger")"},
        {R"({"bios": {"interface_level": "\u001b[1m"}, "devices": []})", R"("\u001B[1m" is not like 2.10)"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C\u001b[2J"}}]})",
         R"(unknown nvRAM part "24C\u001B[2J")"},
        {R"({"devices": [{"kind": "generic", "slot": "0x\u007f"}]})", R"("0x\u007F" is not a hexadecimal number)"},
        {"{\"bios\": {\"faults\": [\"" + std::string(1'000'000, 'f') + "\"]}, \"devices\": []}", "unknown fault \"fff"},
        {R"({"bios": {"faults": [{"a": [[[1]]]}]}, "devices": []})", "bios.faults: each fault is a name in quotes"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C02", "file": "../\u001b[2J"}}]})",
         "devices[0].nvram.file: must not hold control characters"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C02", "file": ")" + std::string(300, 'n') +
             R"("}}]})",
         "devices[0].nvram.file: is longer than 255 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 100));
        const auto d = parse_description(c.text);
        ASSERT_FALSE(d);
        EXPECT_NE(d.error().find(c.problem), std::string::npos) << d.error();
        expect_plain_short_line(d.error());
    }
}

TEST_F(HostileDescription, NestingDeeperThanAnyDescriptionIsRefusedWhileItIsRead) {
    // Eight levels may still be a description with a wrong value; nine
    // never are.
    const auto eight = parse_description(R"({"bios": {"faults": )" + nested("[", "", "]", 6) + "}, \"devices\": []}");
    ASSERT_FALSE(eight);
    EXPECT_EQ(eight.error(), "bios.faults: each fault is a name in quotes");
    // Brackets in a text do not count.
    const auto in_text = parse_description(R"({"bios": {"faults": ["[[[[[[[[[[{{{{{{{{{{\"[[[[[[[[["]}, "devices": []})");
    ASSERT_FALSE(in_text);
    EXPECT_EQ(in_text.error(), R"(bios.faults: unknown fault "[[[[[[[[[[{{{{{{{{{{\"[[[[[[[[[")");
    struct Case {
        const char* name;
        std::string text;
        const char* where;
    } cases[] = {
        {"nine levels", R"({"bios": {"faults": )" + nested("[", "", "]", 7) + "}, \"devices\": []}", "column 27"},
        {"65,000 levels of lists in the BIOS faults",
         R"({"bios": {"faults": )" + nested("[", "", "]", 65'000) + "}, \"devices\": []}", "column 27"},
        {"65,000 levels of objects", nested("{\"a\": ", "1", "}", 65'000), "column 49"},
        {"an unclosed nest of a million levels", std::string(1'000'000, '['), "column 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = open_error(c.text);
        EXPECT_EQ(error, description().string() + ": not a machine description: nested more than 8 levels deep (line 1, " +
                             c.where + ")");
    }
}

TEST_F(HostileDescription, BytesAfterANulAreRefused) {
    const std::string valid = R"({"devices": []})";
    const std::string nul_in_list("{\n\"devices\": [\0]}", 17);
    for (const std::string& text : {valid + '\0', valid + '\0' + R"({"devices": 5})", nul_in_list}) {
        const auto d = parse_description(text);
        ASSERT_FALSE(d) << "a NUL at " << text.find('\0');
        EXPECT_NE(d.error().find("not valid JSON (a NUL byte at line "), std::string::npos) << d.error();
    }
    EXPECT_EQ(parse_description(valid + '\0').error(), "not valid JSON (a NUL byte at line 1, column 16)");
    EXPECT_EQ(parse_description(nul_in_list).error(), "not valid JSON (a NUL byte at line 2, column 13)");
}

// A generic device at place `k` (bus in bits 15-8, slot and function below).
std::string generic_at(std::size_t k) {
    return R"({"kind": "generic", "bus": )" + std::to_string(k >> 8) + R"(, "slot": )" + std::to_string((k >> 3) & 31) +
           R"(, "function": )" + std::to_string(k & 7) + R"(, "vendor_id": "0x1234"})";
}

std::string machine_of(const std::vector<std::string>& devices) {
    std::string text = R"({"bios": {"last_bus": 255}, "devices": [)";
    for (std::size_t i = 0; i < devices.size(); ++i) text += (i > 0 ? ",\n" : "") + devices[i];
    return text + "]}";
}

TEST_F(HostileDescription, EveryPlaceOnEveryBusTakesADeviceAndNoMore) {
    std::vector<std::string> devices;
    for (std::size_t k = 0; k < max_devices; ++k) devices.push_back(generic_at(k));
    {
        auto m = open(machine_of(devices));
        ASSERT_TRUE(m);
        EXPECT_EQ(cfg_read(*m, 255, 0xFF, 0x00, 2), 0x1234u) << "the last place";
        EXPECT_EQ(cfg_read(*m, 128, 0x47, 0x00, 2), 0x1234u);
    }
    // One more cannot have a place of its own; it is counted before any
    // device is read.
    const std::vector<std::string> too_many(max_devices + 1, "{}");
    EXPECT_EQ(parse_description(machine_of(too_many)).error(),
              "devices: 65537 devices, but the buses hold at most 65536 (256 buses of 32 slots of 8 functions)");
}

TEST_F(HostileDescription, TheBoardsNvramHasABound) {
    auto boards = [](std::size_t count, const char* part) {
        std::vector<std::string> devices;
        for (std::size_t k = 0; k < count; ++k) {
            devices.push_back(R"({"kind": "t720x", "bus": )" + std::to_string(k >> 8) + R"(, "slot": )" +
                              std::to_string((k >> 3) & 31) + R"(, "function": )" + std::to_string(k & 7) +
                              R"(, "nvram": {"part": ")" + part + R"("}})");
        }
        return machine_of(devices);
    };
    EXPECT_TRUE(parse_description(boards(256, "AT29C512")));
    EXPECT_EQ(parse_description(boards(257, "AT29C512")).error(),
              "devices: the boards' nvRAM parts hold more than 16777216 bytes together");
}

}  // namespace
}  // namespace machine::sim::testing
