#include "formats/cif/cif_tokenizer.h"

#include "simd_masks.h"

#include <algorithm>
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

bool detail::split_cif_row_line_bytewise(std::string_view line, std::size_t columns, cif_row_bounds bounds)
{
    std::size_t at = 0;
    for (std::size_t column = 0; column < columns; ++column) {
        const cif_token token = next_cif_token(line, at);
        if (token.kind != cif_token_kind::value && token.kind != cif_token_kind::missing)
            return false;
        at = token.token.at + token.token.size;
        bounds.begins[column] = token.token.at;
        bounds.ends[column] = at;
    }
    return next_cif_token(line, at).kind == cif_token_kind::line_end;
}

namespace {

constexpr std::size_t window = 64;

// Writes where each of the `count` set bits of `bits` stands, plus `base`,
// to `out`, lowest first: eight at a time, so that there is no branch per
// bit, writing up to seven entries past the last.
std::size_t* flatten(std::size_t* out, std::uint64_t bits, std::size_t base, std::size_t count)
{
    // The top bit set makes the bits never zero, so that the count of zeros
    // needs no test for zero; an entry past the last gets 63.
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    std::size_t* const end = out + count;
    for (; out < end; out += 8) {
        for (std::size_t i = 0; i < 8; ++i) {
            out[i] = base + static_cast<unsigned>(std::countr_zero(bits | top));
            bits &= bits - 1;
        }
    }
    return end;
}

std::size_t bits_in(std::uint64_t bits) { return static_cast<std::size_t>(simd::bit_count(bits)); }

simd::lanes lanes_quotes(simd::block16 block) { return simd::lanes_equal(block, '\'') | simd::lanes_equal(block, '"'); }

// The bytes the masks leave to the bytewise split: underscores, which every
// tag and reserved word holds, and #, which may start a comment.
simd::lanes lanes_declined(simd::block16 block)
{
    return simd::lanes_equal(block, '_') | simd::lanes_equal(block, '#');
}

// A value in quotes is one token when its last byte is its closing quote:
// no byte inside a token is followed by white space.
bool quotes_close_their_tokens(const char* text, cif_row_bounds bounds, std::size_t columns)
{
    for (std::size_t k = 0; k < columns; ++k) {
        const std::size_t begin = bounds.begins[k];
        const std::size_t end = bounds.ends[k];
        if (is_quote(text[begin]) && (end - begin < 2 || text[end - 1] != text[begin]))
            return false;
    }
    return true;
}

}  // namespace

bool detail::split_cif_row_line(std::string_view line, std::size_t columns, cif_row_bounds bounds)
{
    const char* const text = line.data();
    const std::size_t size = line.size();
    if (columns == 0 || size == 0 || text[0] == ';')
        return false;
    std::size_t started = 0, ended = 0;
    std::uint64_t before = 0;  // 1 when the byte before the window is a token's
    bool quoted = false;
    for (std::size_t from = 0; from < size; from += window) {
        const char* const bytes = text + from;
        const std::uint64_t valid = size - from >= window ? ~std::uint64_t{0} : (std::uint64_t{1} << (size - from)) - 1;
        const std::uint64_t tokens = ~simd::white_space<window>(bytes) & valid;
        const std::uint64_t special = simd::mask_of_blocks<window>(bytes, [](simd::block16 block) {
            return lanes_quotes(block) | lanes_declined(block);
        });
        if ((special & valid) != 0) {
            if ((simd::mask_of_blocks<window>(bytes, lanes_declined) & valid) != 0)
                return false;
            quoted = true;
        }
        // Where tokens start, and end (at the white space after them; past
        // the line's end only the byte right after it can be one, where the
        // line's last token ends).
        const std::uint64_t starts = tokens & ~(tokens << 1 | before);
        const std::uint64_t ends = ~tokens & (tokens << 1 | before);
        before = tokens >> (window - 1);
        const std::size_t start_count = bits_in(starts);
        if (started + start_count > columns)
            return false;
        const std::size_t end_count = bits_in(ends);
        flatten(bounds.begins + started, starts, from, start_count);
        flatten(bounds.ends + ended, ends, from, end_count);
        started += start_count;
        ended += end_count;
    }
    // A token that runs to the end of a line of whole windows.
    if (before != 0)
        bounds.ends[ended++] = size;
    return started == columns && (!quoted || quotes_close_their_tokens(text, bounds, columns));
}

namespace {

// Lanes of the bytes that keep a line from the splitter: both quotes, #
// and & ((c | 5) == 0x27 holds for the four of them) and the underscore.
simd::lanes lanes_not_plain(simd::block16 block)
{
    return simd::lanes_matching(block, '\'', 0x05) | simd::lanes_equal(block, '_');
}

// The white space and the bytes that are not plain of `Width` bytes of a
// line, of which `valid_bytes` are the line's: the bytes past its end count
// as white space and as plain.
template <std::size_t Width>
#if defined(__GNUC__)
[[gnu::always_inline]] inline
#endif
void plain_masks(const char* bytes, std::size_t valid_bytes, std::uint64_t& white_space, std::uint64_t& not_plain)
{
    const std::uint64_t valid = valid_bytes >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << valid_bytes) - 1;
    white_space = simd::white_space<Width>(bytes) | ~valid;
    not_plain = simd::mask_of_blocks<Width>(bytes, lanes_not_plain) & valid;
}

}  // namespace

void cif_row_splitter::start(std::size_t columns, std::span<const std::size_t> wanted)
{
    columns_ = columns;
    wanted_count_ = std::min(wanted.size(), max_wanted);
    std::copy_n(wanted.begin(), wanted_count_, wanted_.begin());
    known_ = false;
}

template <std::size_t Count>
#if defined(__GNUC__)
[[gnu::always_inline]] inline
#endif
void cif_row_splitter::find_wanted_ends(const std::uint64_t (&words)[3])
{
    for (std::size_t i = 0; i < Count; ++i) {
        const end_plan& plan = plans_[i];
        const std::uint64_t here = words[plan.word] & plan.from_start;
        const std::uint64_t next = words[plan.word + 1];
        const std::size_t end = here != 0 ? plan.word * window + static_cast<unsigned>(std::countr_zero(here))
                                          : (plan.word + 1) * window + static_cast<unsigned>(std::countr_zero(next));
        wanted_ends_[i] = end & plan.present;
    }
}

void cif_row_splitter::keep_layout(const std::uint64_t (&starts)[2], cif_row_bounds bounds)
{
    for (std::size_t i = 0; i < wanted_count_; ++i) {
        const std::size_t column = wanted_[i];
        const bool present = column < columns_;
        const std::size_t begin = present ? bounds.begins[column] : 0;
        plans_[i] = {~std::uint64_t{0} << begin % window, static_cast<std::uint32_t>(begin / window),
                     present ? ~std::uint64_t{0} : 0};
        wanted_begins_[i] = begin;
        wanted_ends_[i] = present ? bounds.ends[column] : 0;
    }
    starts_[0] = starts[0];
    starts_[1] = starts[1];
    known_ = true;
}

bool cif_row_splitter::split_wanted(std::string_view line, cif_row_bounds bounds)
{
    const char* const text = line.data();
    const std::size_t size = line.size();
    if (columns_ == 0 || size == 0 || size > max_line || text[0] == ';')
        return false;
    std::uint64_t white_space[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
    std::uint64_t not_plain[2] = {0, 0};
    plain_masks<window>(text, size, white_space[0], not_plain[0]);
    // Most rows of the archive end within 96 bytes: half a window more.
    if (size > window + window / 2)
        plain_masks<window>(text + window, size - window, white_space[1], not_plain[1]);
    else if (size > window)
        plain_masks<window / 2>(text + window, size - window, white_space[1], not_plain[1]);
    if ((not_plain[0] | not_plain[1]) != 0)
        return false;
    // Every token ends within the two windows: the line is shorter.
    const std::uint64_t tokens[2] = {~white_space[0], ~white_space[1]};
    const std::uint64_t before = tokens[0] >> (window - 1);
    const std::uint64_t starts[2] = {tokens[0] & ~(tokens[0] << 1), tokens[1] & ~(tokens[1] << 1 | before)};
    if (known_ && starts[0] == starts_[0] && starts[1] == starts_[1]) {
        // As many tokens as the last row, starting where they did: each
        // wanted column ends at the first white space from its start on, in
        // its start's word or else the next (the bits past the line's end
        // are white space, so the second word always has one). The masks of
        // the bits from each start were made with the layout: no shift by a
        // count, and no branch, per column; the reader's two counts of
        // columns (its labels, or its coordinates too) have loops of their
        // own, unrolled.
        const std::uint64_t words[3] = {white_space[0], white_space[1], ~std::uint64_t{0}};
        if (wanted_count_ == 7) {
            find_wanted_ends<7>(words);
        } else if (wanted_count_ == 11) {
            find_wanted_ends<11>(words);
        } else {
            for (std::size_t i = 0; i < wanted_count_; ++i) {
                const end_plan& plan = plans_[i];
                const std::uint64_t here = words[plan.word] & plan.from_start;
                const std::size_t end = here != 0 ? plan.word * window + static_cast<unsigned>(std::countr_zero(here))
                                                  : (plan.word + 1) * window +
                                                        static_cast<unsigned>(std::countr_zero(words[plan.word + 1]));
                wanted_ends_[i] = end & plan.present;
            }
        }
        return true;
    }
    const std::size_t first = bits_in(starts[0]);
    if (first + bits_in(starts[1]) != columns_)
        return false;
    const std::uint64_t ends[2] = {white_space[0] & tokens[0] << 1, white_space[1] & (tokens[1] << 1 | before)};
    const std::size_t first_ends = bits_in(ends[0]);
    flatten(flatten(bounds.begins, starts[0], 0, first), starts[1], window, columns_ - first);
    flatten(flatten(bounds.ends, ends[0], 0, first_ends), ends[1], window, columns_ - first_ends);
    keep_layout(starts, bounds);
    return true;
}

bool cif_row_splitter::split(std::string_view line, cif_row_bounds bounds)
{
    if (!split_wanted(line, bounds))
        return false;
    for (std::size_t i = 0; i < wanted_count_; ++i) {
        if (wanted_[i] < columns_) {
            bounds.begins[wanted_[i]] = wanted_begins_[i];
            bounds.ends[wanted_[i]] = wanted_ends_[i];
        }
    }
    return true;
}

}  // namespace xyzlabel
