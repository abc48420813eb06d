/*
 * Builds one JUnit XML document in memory from finished board reports. The text grows from the
 * inside out: a board's cases are written first while its counts and time add up, because the
 * opening tag of its suite carries those sums, and the suites are gathered before the root
 * element, which carries the totals. Reports are only read, and nothing is kept between calls.
 */
#include "tools/t720x/junit_report.h"

#include <cstdio>

namespace t720x {

namespace {

// Text for an attribute or an element. XML 1.0 has no way to carry most
// control characters, even escaped, so they become "?" rather than make
// the file one no reader takes.
std::string xml_text(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
            // fall below 0x20 and turn into "?". A carriage return is replaced too.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                out += '?';
            } else {
                out += c;
            }
        }
    }
    return out;
}

// A negative time is written as zero, so -0.5 gives "0.000000" and 0.0123 gives "0.012300".
std::string seconds_text(double seconds) {
    char t[32];
    std::snprintf(t, sizeof t, "%.6f", seconds < 0 ? 0.0 : seconds);
    return t;
}

// The low three bits of device_function are the PCI function and are dropped: bus 0 with 0x28
// gives "00:05".
std::string place_key(const BoardReport& r) {
    char t[16];
    std::snprintf(t, sizeof t, "%02X:%02X", r.device.bus, r.device.device_function >> 3);
    return t;
}

}  // namespace

std::string board_name(const BoardReport& r) {
    char t[32];
    std::snprintf(t, sizeof t, "%s %04X:%04X", place_key(r).c_str(), r.device.vendor_id, r.device.device_id);
    return t;
}

std::string junit_xml(const std::vector<BoardReport>& reports, const JunitRun& run) {
    std::size_t tests = 0, failures = 0, skipped = 0;
    double total = 0;
    std::string suites;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const BoardReport& r = reports[i];
        std::size_t suite_failures = 0, suite_skipped = 0;
        double suite_time = 0;
        std::string cases;
        // A refused board has one case saying so, failed: it was meant to be
        // tested and was not.
        if (!r.refusal.empty()) {
            ++suite_failures;
            cases += "    <testcase name=\"refused\" classname=\"t720x.device_test\" time=\"0.000000\">\n"
                     "      <failure message=\"" + xml_text(r.refusal) + "\" type=\"refused\">" + xml_text(r.refusal) +
                     "</failure>\n    </testcase>\n";
        }
        for (const CheckResult& c : r.checks) {
            suite_time += c.seconds;
            cases += "    <testcase name=\"" + std::string(check_row(c.id).name) +
                     "\" classname=\"t720x.device_test\" time=\"" + seconds_text(c.seconds) + "\"";
            // The testcase tag is still open here, so each verdict must supply its own ">" and
            // closing tag; one without a case would leave the XML malformed.
            switch (c.verdict) {
            case Verdict::pass:
                cases += ">\n      <system-out>" + xml_text(c.detail) + "</system-out>\n    </testcase>\n";
                break;
            case Verdict::fail:
                ++suite_failures;
                cases += ">\n      <failure message=\"" + xml_text(c.detail) + "\" type=\"" +
                         std::string(check_row(c.id).key) + "\">" + xml_text(c.detail) + "</failure>\n    </testcase>\n";
                break;
            case Verdict::not_run:
                ++suite_skipped;
                cases += ">\n      <skipped message=\"" + xml_text(c.detail) + "\"/>\n    </testcase>\n";
                break;
            }
        }
        // The refusal case is not in checks and is added by hand: a board refused before its
        // checks counts one test and one failure.
        const std::size_t suite_tests = r.checks.size() + (r.refusal.empty() ? 0 : 1);
        // The result property is stricter than the failure count, since passed() wants every check
        // passed: a board with one skipped check and no failure says FAIL beside failures="0".
        suites += "  <testsuite name=\"" + xml_text(board_name(r)) + "\" id=\"" + std::to_string(i) +
                  "\" package=\"t720x.device_test\" tests=\"" + std::to_string(suite_tests) + "\" failures=\"" +
                  std::to_string(suite_failures) + "\" errors=\"0\" skipped=\"" + std::to_string(suite_skipped) +
                  "\" time=\"" + seconds_text(suite_time) + "\" timestamp=\"" + xml_text(run.timestamp) +
                  "\" hostname=\"" + xml_text(run.hostname.empty() ? "localhost" : run.hostname) + "\">\n" +
                  "    <properties>\n      <property name=\"device\" value=\"" + place_key(r) + "\"/>\n" +
                  "      <property name=\"result\" value=\"" + (r.passed() ? "PASS" : "FAIL") + "\"/>\n" +
                  "    </properties>\n" + cases + "  </testsuite>\n";
        tests += suite_tests;
        failures += suite_failures;
        skipped += suite_skipped;
        total += suite_time;
    }
    // The time is a sum over boards, not elapsed time: two boards read side by side for 3 seconds
    // add 6.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"t720x device test\" tests=\"" +
           std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
           std::to_string(skipped) + "\" time=\"" + seconds_text(total) + "\">\n" + suites + "</testsuites>\n";
}

}  // namespace t720x
