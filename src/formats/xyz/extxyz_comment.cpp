#include "formats/xyz/extxyz_comment.h"

#include "simd_masks.h"

#include <cstddef>
#include <limits>

namespace xyzlabel {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A character that a bare string holds only escaped.
constexpr bool is_special(char c)
{
    return is_blank(c) || c == '=' || c == '"' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '\\';
}

// Each step takes the text from `at` and moves `at` past what it read;
// false when the text there is not what it reads.
class comment_scanner {
public:
    explicit comment_scanner(std::string_view text) : text_(text) {}

    bool at_end() const { return at_ == text_.size(); }
    std::size_t at() const { return at_; }

    void skip_blanks()
    {
        while (!at_end() && is_blank(text_[at_]))
            ++at_;
    }

    bool take(char c)
    {
        if (at_end() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }

    // One or more characters that are not special, or special ones after
    // a backslash.
    bool bare_string()
    {
        const std::size_t start = at_;
        while (!at_end()) {
            if (text_[at_] == '\\') {
                if (at_ + 1 == text_.size())
                    return false;
                at_ += 2;
            } else if (!is_special(text_[at_])) {
                ++at_;
            } else {
                break;
            }
        }
        return at_ > start;
    }

    // '"', any characters, a backslash escaping the next, '"'.
    bool quoted_string()
    {
        if (!take('"'))
            return false;
        while (!at_end()) {
            const char c = text_[at_++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (at_end())
                    return false;
                ++at_;
            }
        }
        return false;
    }

    bool key() { return !at_end() && text_[at_] == '"' ? quoted_string() : bare_string(); }

    // '[' ... ']' with arrays nested in it and quoted strings, or '{' ...
    // '}' with no brace within.
    bool array()
    {
        if (take('{')) {
            while (!at_end() && text_[at_] != '}' && text_[at_] != '{')
                ++at_;
            return take('}');
        }
        if (!take('['))
            return false;
        int depth = 1;
        while (depth > 0) {
            if (at_end())
                return false;
            const char c = text_[at_];
            if (c == '"') {
                if (!quoted_string())
                    return false;
                continue;
            }
            depth += c == '[' ? 1 : c == ']' ? -1 : 0;
            ++at_;
        }
        return true;
    }

    bool value()
    {
        if (at_end())
            return false;
        switch (text_[at_]) {
        case '"':
            return quoted_string();
        case '[':
        case '{':
            return array();
        default:
            return bare_string();
        }
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Whether the key as written is `name`, quoted or not.
bool is_key(std::string_view written, std::string_view name)
{
    if (written.size() >= 2 && written.front() == '"')
        written = written.substr(1, written.size() - 2);
    for (const char c : name) {
        if (!written.empty() && written.front() == '\\')
            written.remove_prefix(1);
        if (written.empty() || written.front() != c)
            return false;
        written.remove_prefix(1);
    }
    return written.empty();
}

}  // namespace

std::optional<extended_comment> read_extended_comment(std::string_view comment)
{
    extended_comment result;
    comment_scanner scan(comment);
    scan.skip_blanks();
    if (scan.at_end())
        return std::nullopt;
    while (!scan.at_end()) {
        const std::size_t key_start = scan.at();
        if (!scan.key())
            return std::nullopt;
        const std::string_view key = comment.substr(key_start, scan.at() - key_start);
        scan.skip_blanks();
        if (!scan.take('='))
            return std::nullopt;
        scan.skip_blanks();
        const std::size_t value_start = scan.at();
        if (!scan.value())
            return std::nullopt;
        const std::string_view value = comment.substr(value_start, scan.at() - value_start);
        // A quoted value or an array must be followed by white space too.
        if (!scan.at_end() && !is_blank(comment[scan.at()]))
            return std::nullopt;
        scan.skip_blanks();
        if (is_key(key, "Properties")) {
            if (result.properties)
                return std::nullopt;
            result.properties = value;
        }
    }
    return result;
}

void append_unquoted(std::string& to, std::string_view written)
{
    if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
        written = written.substr(1, written.size() - 2);
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\\' && i + 1 < written.size())
            ++i;
        to += written[i];
    }
}

void append_comment_value(std::string& to, std::string_view text)
{
    bool bare = !text.empty();
    for (const char c : text)
        bare = bare && !is_special(c);
    if (bare) {
        to += text;
        return;
    }
    to += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            to += '\\';
        to += c;
    }
    to += '"';
}

namespace {

// The next field of a triplet list, up to the next ':' or the end; moves
// `text` past it and its ':'.
std::string_view next_field(std::string_view& text)
{
    const std::size_t end = text.find(':');
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return field;
}

// A count of columns: digits, at least 1; 0 for anything else. A count too
// large to hold is held at the largest, which no line reaches.
std::uint64_t column_count(std::string_view field)
{
    if (field.empty())
        return 0;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t count = 0;
    for (const char c : field) {
        if (!simd::is_digit(c))
            return 0;
        count = count > largest ? count : count * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return count;
}

}  // namespace

column_list read_column_list(std::string_view text)
{
    constexpr std::string_view first = "species:S:1:pos:R:3";
    column_list columns;
    if (!text.starts_with(first))
        return columns;
    std::string_view rest = text.substr(first.size());
    if (!rest.empty() && rest.front() != ':')
        return columns;
    const std::string_view further = rest;
    std::uint64_t values = 3;
    if (!rest.empty()) {
        rest.remove_prefix(1);
        // A list that ends in ':' has an empty triplet at its end.
        if (rest.empty())
            return columns;
        while (!rest.empty()) {
            const std::string_view name = next_field(rest);
            const std::string_view type = next_field(rest);
            const std::uint64_t count = column_count(next_field(rest));
            if (name.empty() || !(type == "S" || type == "I" || type == "R" || type == "L") || count == 0)
                return columns;
            // Held below any line's length, as the counts are.
            values = values > std::numeric_limits<std::uint32_t>::max() ? values : values + count;
        }
        if (text.back() == ':')
            return columns;
    }
    columns.what = column_list::kind::usable;
    columns.further = further;
    columns.values = values;
    return columns;
}

bool names_column(std::string_view further, std::string_view name)
{
    if (!further.empty())
        further.remove_prefix(1);
    while (!further.empty()) {
        const std::string_view column = next_field(further);
        next_field(further);
        next_field(further);
        if (column == name)
            return true;
    }
    return false;
}

}  // namespace xyzlabel
