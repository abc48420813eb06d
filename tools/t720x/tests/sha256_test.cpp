// The records' SHA-256 against the standard's examples and against
// coreutils' sha256sum over the lengths where the padding changes shape.

#include "tools/t720x/run_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "testing/file_bytes.h"
#include "testing/temp_folder.h"

namespace {

using test_support::Bytes;

// Hashes byte strings with sha256_hex and compares the hex digest with a known one: fixed messages
// first, then pseudo-random bytes that sha256sum reads from a file. sha256sum_of gives an empty
// string when the pipe does not open or nothing is printed, so its caller checks for 64 characters
// before comparing digests.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string sha256sum_of(const std::filesystem::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char line[200] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    // sha256sum prints the digest first and the file name after it; the first 64 characters are
    // the digest's 32 bytes in hex.
    return read ? std::string(line, 64) : "";
}

TEST(Sha256, StandardExamples) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(t720x::sha256_hex(text_bytes(c.message)), c.digest) << c.message.size();
}

TEST(Sha256, AgreesWithSha256sumAcrossBlockEdges) {
    test_support::TempFolder temp;
    const auto file = temp.path() / "bytes.bin";
    // A fixed seed gives the same bytes on each run, so a length that fails will fail again.
    std::mt19937 random(720);
    std::vector<std::size_t> sizes;
    // Padding adds one byte and an 8-byte length: 55 bytes still fit one 64-byte block (55 + 1 +
    // 8), while 56 need a second. The same step comes again at 119 and 120.
    for (std::size_t n = 0; n <= 130; ++n) sizes.push_back(n);
    for (std::size_t n : {191u, 192u, 65535u, 65536u, 65537u, 300001u}) sizes.push_back(n);
    for (const std::size_t n : sizes) {
        Bytes bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        test_support::write_file(file, bytes);
        const std::string expected = sha256sum_of(file);
        ASSERT_EQ(expected.size(), 64u) << "sha256sum ran";
        EXPECT_EQ(t720x::sha256_hex(bytes), expected) << n << " bytes";
    }
}

}  // namespace
