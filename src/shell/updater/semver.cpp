/*
 * Parses semantic versions strictly and orders them. The parser cuts the text from the back, build
 * metadata first, then the pre-release part, and expects exactly three numbers in what is left.
 * The comparison relies on the parser's refusal of leading zeros, so a SemVer filled in by other
 * means must keep that rule too.
 */
#include "shell/updater/semver.h"

#include <limits>

namespace orvane::shell::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return !s.empty();
}

// Accepts "0" but not "01" or an empty text, and refuses values that do not fit 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so n never wraps. At n = 1844674407370955161 a next digit 5 still
    // fits (the maximum), while 6 lowers the bound to ...160 and is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// Always returns at least one part, and empty parts are kept: "1..2" gives "1", "" and "2". That
// is how valid_identifiers gets to see and refuse empty identifiers.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool valid_identifiers(const std::vector<std::string_view>& identifiers, bool numeric_rule) {
  for (auto id : identifiers) {
    if (id.empty()) return false;
    for (char c : id)
      if (!is_identifier_char(c)) return false;
    // Numeric pre-release identifiers carry no leading zeros; build metadata may.
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

int compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = all_digits(a), b_num = all_digits(b);
  if (a_num && b_num) {
    // Comparing length first and then text gives numeric order without converting, so identifiers
    // of any length work: "9" comes before "10".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // no leading zeros
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (a_num != b_num) return a_num ? -1 : 1;  // numeric identifiers come first
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The plus is looked for first because build metadata may contain dashes: in "1.2.0+a-b" the
  // dash starts no pre-release part.
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    const auto build = text.substr(plus + 1);
    if (!valid_identifiers(split(build, '.'), false)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  // The first dash ends the numbers; later ones belong to the identifiers, so "1.0.0-rc-1" has the
  // single identifier "rc-1".
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    const auto pre = split(text.substr(dash + 1), '.');
    if (!valid_identifiers(pre, true)) return std::nullopt;
    for (auto id : pre) v.pre_release.emplace_back(id);
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = parse_number(core[0]), minor = parse_number(core[1]), patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release without a pre-release part comes after every pre-release of it.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = compare_identifier(a.pre_release[i], b.pre_release[i]);
    if (c != 0) return c;
  }
  // When all shared identifiers are equal, the shorter list comes first: 1.0.0-alpha before
  // 1.0.0-alpha.1.
  if (a.pre_release.size() != b.pre_release.size()) return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
  return 0;
}

}  // namespace orvane::shell::updater
