#ifndef XYZLABEL_CIF_TOKENIZER_H
#define XYZLABEL_CIF_TOKENIZER_H

// The tokens of a CIF file (the syntax of mmCIF, CIF 1.1), one line at a
// time. Tokens are separated by white space (blank, tab, line feed,
// carriage return, and vertical tab and form feed as everywhere else in the
// program); a token is one of:
// - a value: a run of bytes up to white space, or a value in quotes: ' or "
//   at the start of a token opens it, and only the same quote followed by
//   white space or the line's end closes it, so 'it's' is the value it's;
// - ? or . (not in quotes): a value that is missing;
// - a text field: ; as the first byte of a line opens it, and it runs over
//   the lines after it up to one whose first byte is ;;
// - a tag (a name that starts with _), or a reserved word, in any letter
//   case: data_NAME, save_NAME (or save_ alone), loop_, global_, stop_;
// - # at the start of a token begins a comment, to the line's end.
// Bytes that CIF does not allow ($, [ or ] at the start of a value, bytes
// over 0x7E, NUL) are ordinary bytes of a value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace xyzlabel {

// Bytes [at, at + size) of a text: a token as read, quotes included.
struct cif_span {
    std::size_t at = 0;
    std::size_t size = 0;
    // Every token has at least one byte; an empty span stands for a value
    // that is not there (a column the loop does not have).
    bool present() const { return size != 0; }
    friend bool operator==(const cif_span&, const cif_span&) = default;
};

enum class cif_token_kind : std::uint8_t {
    value,           // quoted or not
    missing,         // ? or . not in quotes
    text_field,      // ; at the start of a line: the field goes on in the lines after
    tag,             // _category.name
    loop,            // loop_
    data_block,      // data_NAME
    save_frame,      // save_NAME, or save_ that ends a frame
    global,          // global_
    stop,            // stop_
    line_end,        // nothing but white space or a comment up to the line's end
    unclosed_quote,  // a quote that no quote followed by white space closes on its line
};

struct cif_token {
    cif_token_kind kind = cif_token_kind::line_end;
    cif_span token;  // as read, quotes included; the text field's opening ; to the line's end
    cif_span value;  // without quotes; empty for a missing value
};

// The token that starts at or after `at` in `line` (a line as line_reader
// hands it out, with or without its line feed). `line_start` is where the
// line's text starts (past a byte order mark): a ; there opens a text field.
cif_token next_cif_token(std::string_view line, std::size_t at, std::size_t line_start = 0);

// The first byte of a line that closes an open text field.
inline bool closes_cif_text_field(std::string_view line) { return !line.empty() && line[0] == ';'; }

// `name` starts with `prefix`, letters compared without case, as CIF
// compares tags and reserved words.
bool starts_with_ignoring_case(std::string_view name, std::string_view prefix);
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Where the values of a row stand in its text: value k from begins[k] to
// ends[k], quotes included. Each array has room for the loop's columns and
// cif_split_slack entries more, which a split may write.
struct cif_row_bounds {
    std::size_t* begins;
    std::size_t* ends;
};
inline constexpr std::size_t cif_split_slack = 8;

namespace detail {
// Reads `line` from its start as one row of a loop of `columns` columns:
// true when it holds exactly `columns` values (each a value or a missing
// value, none a text field) and nothing after them but white space and a
// comment; `bounds` then holds their bounds.
//
// The first reads the tokens one at a time (next_cif_token). The second
// reads the white-space and other masks of simd_masks.h 64 bytes at a time,
// and writes the bounds from the bits where tokens start and end, eight at
// a time, without a branch per byte or per value; it may write
// cif_split_slack entries past the row's, whatever it returns. It gives up
// (false) on any line it does not settle from the masks: one with an
// underscore or # anywhere, a ; first, a quoted value that does not end
// right before white space, or another number of tokens. Where it says
// true, the first says the same with the same bounds; the tests and the
// fuzz target hold them to that. It may read up to 64 bytes past the line's
// end, as line_reader allows.
bool split_cif_row_line_bytewise(std::string_view line, std::size_t columns, cif_row_bounds bounds);
bool split_cif_row_line(std::string_view line, std::size_t columns, cif_row_bounds bounds);
}  // namespace detail

// The common row split faster still: a line of at most max_line bytes that
// holds no quote, underscore, #, & or a ; first. The structure archive pads
// every column of a loop to one width, so row after row its values start at
// the same places: where a row's values start where the last row's did,
// only the ends of the wanted columns are found, each from the white space
// after its start; otherwise every bound is found from the masks, and the
// starts kept for the next row. No branch per byte either way.
class cif_row_splitter {
public:
    static constexpr std::size_t max_line = 127;
    static constexpr std::size_t max_wanted = 16;

    // A loop of `columns` columns, of which a row must give the bounds of
    // `wanted` (at most max_wanted), in that order; a column past the
    // loop's gives an empty value at the row's start. Forgets the last row.
    void start(std::size_t columns, std::span<const std::size_t> wanted);
    // The bounds were written by another split since the last row: the
    // next row finds them all again.
    void forget() { known_ = false; }
    // True when `line` is such a row of the loop; the bounds of the wanted
    // columns, as split_cif_row_line_bytewise gives them, are then
    // wanted_begins()[i] and wanted_ends()[i] for the i-th wanted, and a
    // row found whole (not of the last row's layout) has every column's in
    // `bounds` too. May write cif_split_slack entries past the bounds, and
    // read up to 64 bytes past the line's end, as line_reader allows.
    bool split_wanted(std::string_view line, cif_row_bounds bounds);
    const std::size_t* wanted_begins() const { return wanted_begins_.data(); }
    const std::size_t* wanted_ends() const { return wanted_ends_.data(); }
    // The same with the wanted columns' bounds in `bounds` (a column the
    // loop has), and those of the others as some row before gave them.
    bool split(std::string_view line, cif_row_bounds bounds);

private:
    // How a wanted column's end is found in a row of the known layout: the
    // word of the white-space mask its value starts in, that word's bits
    // from the start on, and all ones, or none for a column the loop lacks.
    struct end_plan {
        std::uint64_t from_start = 0;
        std::uint32_t word = 0;
        std::uint64_t present = 0;
    };
    template <std::size_t Count>
    void find_wanted_ends(const std::uint64_t (&words)[3]);
    void keep_layout(const std::uint64_t (&starts)[2], cif_row_bounds bounds);

    std::size_t columns_ = 0;
    std::size_t wanted_count_ = 0;
    std::array<std::size_t, max_wanted> wanted_{};
    // For the wanted columns as the last row found whole gave their starts.
    std::array<end_plan, max_wanted> plans_{};
    std::array<std::size_t, max_wanted> wanted_begins_{};
    std::array<std::size_t, max_wanted> wanted_ends_{};
    std::uint64_t starts_[2] = {};
    bool known_ = false;
};

}  // namespace xyzlabel

#endif
