#include "cif_tokenizer.h"

#include "simd_masks.h"

#include <bit>

namespace xyzlabel {

namespace {

using simd::is_white_space;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t skip_white_space(std::string_view line, std::size_t at)
{
    while (at < line.size() && is_white_space(line[at]))
        ++at;
    return at;
}

std::size_t skip_token(std::string_view line, std::size_t at)
{
    while (at < line.size() && !is_white_space(line[at]))
        ++at;
    return at;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

// Where the value that opens with the quote at `open` closes: the first
// same quote after it that white space or the line's end follows; npos when
// none does.
std::size_t closing_quote(std::string_view line, std::size_t open)
{
    for (std::size_t at = open + 1; at < line.size(); ++at) {
        if (line[at] == line[open] && (at + 1 == line.size() || is_white_space(line[at + 1])))
            return at;
    }
    return std::string_view::npos;
}

// What a token not in quotes is: a tag, a reserved word, a missing value or
// a value.
cif_token_kind unquoted_kind(std::string_view token)
{
    if (token[0] == '_')
        return cif_token_kind::tag;
    if (token.size() == 1 && (token[0] == '?' || token[0] == '.'))
        return cif_token_kind::missing;
    // Every reserved word holds an underscore at its fifth or seventh byte.
    if (token.size() < 5 || (token[4] != '_' && (token.size() < 7 || token[6] != '_')))
        return cif_token_kind::value;
    if (starts_with_ignoring_case(token, "data_"))
        return cif_token_kind::data_block;
    if (starts_with_ignoring_case(token, "save_"))
        return cif_token_kind::save_frame;
    if (equals_ignoring_case(token, "loop_"))
        return cif_token_kind::loop;
    if (equals_ignoring_case(token, "global_"))
        return cif_token_kind::global;
    if (equals_ignoring_case(token, "stop_"))
        return cif_token_kind::stop;
    return cif_token_kind::value;
}

}  // namespace

bool starts_with_ignoring_case(std::string_view name, std::string_view prefix)
{
    return name.size() >= prefix.size() && equals_ignoring_case(name.substr(0, prefix.size()), prefix);
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

cif_token next_cif_token(std::string_view line, std::size_t at, std::size_t line_start)
{
    at = skip_white_space(line, at);
    if (at == line.size() || line[at] == '#')
        return {cif_token_kind::line_end, {at, 0}, {at, 0}};
    if (at == line_start && line[at] == ';')
        return {cif_token_kind::text_field, {at, line.size() - at}, {at + 1, line.size() - at - 1}};
    if (is_quote(line[at])) {
        const std::size_t close = closing_quote(line, at);
        if (close == std::string_view::npos)
            return {cif_token_kind::unclosed_quote, {at, line.size() - at}, {at + 1, line.size() - at - 1}};
        return {cif_token_kind::value, {at, close + 1 - at}, {at + 1, close - at - 1}};
    }
    const std::size_t end = skip_token(line, at);
    const cif_span token{at, end - at};
    const cif_token_kind kind = unquoted_kind(line.substr(at, token.size));
    return {kind, token, kind == cif_token_kind::missing ? cif_span{at, 0} : token};
}

bool detail::split_cif_row_line_bytewise(std::string_view line, std::size_t columns, cif_span* tokens)
{
    std::size_t at = 0;
    for (std::size_t column = 0; column < columns; ++column) {
        const cif_token token = next_cif_token(line, at);
        if (token.kind != cif_token_kind::value && token.kind != cif_token_kind::missing)
            return false;
        tokens[column] = token.token;
        at = token.token.at + token.token.size;
    }
    return next_cif_token(line, at).kind == cif_token_kind::line_end;
}

namespace {

constexpr std::size_t window = 64;

// The masks of one window of a row line, bit i for byte i: its white space,
// the quotes, and the bytes the fast split leaves to the bytewise one
// (underscores, which every tag and reserved word holds, and #).
struct row_window_masks {
    std::uint64_t white_space;
    std::uint64_t quotes;
    std::uint64_t declined;
};

row_window_masks row_window(const char* bytes)
{
    return {simd::white_space<window>(bytes),
            simd::mask_of_blocks<window>(bytes,
                                         [](simd::block16 block) {
                                             return simd::lanes_equal(block, '\'') | simd::lanes_equal(block, '"');
                                         }),
            simd::mask_of_blocks<window>(bytes, [](simd::block16 block) {
                return simd::lanes_equal(block, '_') | simd::lanes_equal(block, '#');
            })};
}

}  // namespace

bool detail::split_cif_row_line(std::string_view line, std::size_t columns, cif_span* tokens)
{
    const char* const text = line.data();
    const std::size_t size = line.size();
    if (columns == 0 || size == 0 || text[0] == ';')
        return false;
    std::size_t started = 0;  // tokens whose start was found
    std::size_t ended = 0;    // tokens whose end was found
    std::uint64_t before = 0;  // 1 when the byte before the window is a token's
    bool quoted = false;
    for (std::size_t from = 0; from < size; from += window) {
        const std::uint64_t valid = size - from >= window ? ~std::uint64_t{0} : (std::uint64_t{1} << (size - from)) - 1;
        const row_window_masks masks = row_window(text + from);
        const std::uint64_t token_bytes = ~masks.white_space & valid;
        if ((masks.declined & valid) != 0)
            return false;
        std::uint64_t starts = token_bytes & ~(token_bytes << 1 | before);
        // The byte after each token; past the line's end only the byte right
        // after it can be one, where the line's last token ends.
        std::uint64_t ends = ~token_bytes & (token_bytes << 1 | before);
        before = token_bytes >> (window - 1);
        if (started + static_cast<std::size_t>(std::popcount(starts)) > columns)
            return false;
        quoted = quoted || (starts & masks.quotes) != 0;
        for (; starts != 0; starts &= starts - 1)
            tokens[started++].at = from + static_cast<std::size_t>(std::countr_zero(starts));
        for (; ends != 0; ends &= ends - 1, ++ended)
            tokens[ended].size = from + static_cast<std::size_t>(std::countr_zero(ends)) - tokens[ended].at;
    }
    // A token that runs to the end of a line of whole windows.
    if (before != 0) {
        tokens[ended].size = size - tokens[ended].at;
        ++ended;
    }
    if (started != columns)
        return false;
    // A value in quotes is one token when its last byte is its closing
    // quote: no byte inside a token is followed by white space.
    if (quoted) {
        for (std::size_t k = 0; k < columns; ++k) {
            const char first = text[tokens[k].at];
            if (is_quote(first) && (tokens[k].size < 2 || text[tokens[k].at + tokens[k].size - 1] != first))
                return false;
        }
    }
    return true;
}

}  // namespace xyzlabel
