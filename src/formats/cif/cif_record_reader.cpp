#include "formats/cif/cif_record_reader.h"

#include "program/messages.h"
#include "program/run_failure.h"
#include "simd_masks.h"

#include <algorithm>
#include <cstring>

namespace xyzlabel {

namespace {

constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
constexpr std::string_view atom_site_prefix = "_atom_site.";

// The names of the columns the reader uses, in the order of its roles.
constexpr std::string_view role_names[] = {
    "auth_atom_id", "label_atom_id", "auth_comp_id", "label_comp_id", "auth_seq_id",
    "label_seq_id", "auth_asym_id", "label_asym_id", "type_symbol", "pdbx_PDB_ins_code",
    "Cartn_x", "Cartn_y", "Cartn_z", "pdbx_PDB_model_num", "id", "label_alt_id",
};


bool is_value(cif_token_kind kind)
{
    return kind == cif_token_kind::value || kind == cif_token_kind::missing || kind == cif_token_kind::text_field;
}

bool is_atom_site_tag(std::string_view tag) { return starts_with_ignoring_case(tag, atom_site_prefix); }

// A value as a field: without its quotes, empty when missing, and a text
// field without its ; lines. [begin, end) is a value's as the row holds it:
// one in quotes has its two quotes, one that starts with ; and ends with a
// line feed and ; is a text field (no other token holds a line feed), and
// the empty bounds of a column the loop lacks give an empty field.
#if defined(__GNUC__)
[[gnu::always_inline]] inline
#endif
std::string_view value_in(const char* text, std::size_t begin, std::size_t end)
{
    const char* const at = text + begin;
    const std::size_t size = end - begin;
    const char first = at[0];
    if (size >= 2 && (first == '\'' || first == '"'))
        return {at + 1, size - 2};
    if (size == 1 && (first == '?' || first == '.'))
        return {at, 0};
    if (first == ';' && size >= 3 && at[size - 2] == '\n')
        return {at + 1, size - 3};
    return {at, size};
}

// The same for a value that is neither in quotes nor a text field, as every
// value of a row that cif_row_splitter splits is: only ? and . differ.
#if defined(__GNUC__)
[[gnu::always_inline]] inline
#endif
std::string_view plain_value_in(const char* text, std::size_t begin, std::size_t end)
{
    const char first = text[begin];
    const bool missing = end - begin == 1 && (first == '?' || first == '.');
    return {text + begin, missing ? 0 : end - begin};
}

}  // namespace

bool looks_like_mmcif(std::string_view prefix)
{
    if (prefix.starts_with(byte_order_mark))
        prefix.remove_prefix(byte_order_mark.size());
    while (!prefix.empty()) {
        const std::size_t feed = prefix.find('\n');
        const std::string_view line = prefix.substr(0, feed);
        std::size_t at = 0;
        while (at < line.size() && simd::is_white_space(line[at]))
            ++at;
        if (at < line.size() && line[at] != '#')
            return starts_with_ignoring_case(line.substr(at), "data_");
        if (feed == std::string_view::npos)
            break;
        prefix.remove_prefix(feed + 1);
    }
    return false;
}

void cif_atom_site_reader::padded_text::append(std::string_view text)
{
    if (size_ + text.size() > capacity_) {
        const std::size_t capacity = std::max(size_ + text.size(), 2 * capacity_ + 256);
        std::unique_ptr<char[]> larger(new char[capacity + line_reader::readable_past_end]());
        if (size_ > 0)
            std::memcpy(larger.get(), bytes_.get(), size_);
        bytes_ = std::move(larger);
        capacity_ = capacity;
    }
    if (!text.empty())
        std::memcpy(bytes_.get() + size_, text.data(), text.size());
    size_ += text.size();
}

cif_atom_site_reader::cif_atom_site_reader(line_reader& lines, std::string_view name, cif_row_parts parts)
    : lines_(lines), name_(name), parts_(parts)
{
    column_.fill(absent_);
    field_column_.fill(absent_);
}

bool cif_atom_site_reader::rewind()
{
    if (!lines_.rewind())
        return false;
    state_ = reading::start;
    line_ = {};
    at_ = piece_start_ = line_start_ = 0;
    line_number_ = 0;
    columns_ = 0;
    column_.fill(absent_);
    field_column_.fill(absent_);
    tags_.clear();
    pair_form_ = false;
    return true;
}

// The next line, made the current one; false at the end of the file.
#if defined(__GNUC__)
[[gnu::always_inline]] inline
#endif
bool cif_atom_site_reader::take_line()
{
    const auto line = lines_.next_line();
    if (!line) [[unlikely]] {
        line_ = {};
        at_ = piece_start_ = line_start_ = 0;
        return false;
    }
    line_ = *line;
    ++line_number_;
    line_start_ = line_number_ == 1 && line_.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    at_ = line_start_;
    piece_start_ = 0;
    return true;
}

bool cif_atom_site_reader::next_line() { return take_line(); }

void cif_atom_site_reader::hand_out(text_sink other, std::size_t end)
{
    if (end > piece_start_)
        other(line_.substr(piece_start_, end - piece_start_), line_number_);
    piece_start_ = end;
}

void cif_atom_site_reader::hand_out_rest(text_sink other)
{
    hand_out(other, line_.size());
    while (next_line())
        hand_out(other, line_.size());
    state_ = reading::after;
}

bool cif_atom_site_reader::read_one_line_row(cif_atom_row& row)
{
    // The line is taken here, not called for: the common row pays for no
    // call but this one.
    if (!take_line() || line_start_ != 0)
        return false;
    if (splitter_.split_wanted(line_, bounds())) {
        fill_wanted_row(row);
    } else {
        // The general split writes bounds whatever it returns.
        splitter_.forget();
        if (!detail::split_cif_row_line(line_, columns_, bounds()))
            return false;
        fill_row(row, line_, line_number_, true);
    }
    at_ = piece_start_ = line_.size();
    return true;
}

bool cif_atom_site_reader::next_slow(cif_atom_row& row, text_sink other)
{
    if (state_ == reading::start) {
        find_loop(other);
        if (pair_form_) {
            read_pairs(row);
            return true;
        }
    }
    if (state_ != reading::rows)
        return false;
    return read_row(row, other);
}

// The next token, before the loop and in its header: the lines read past
// whole are handed on. A line_end token is the end of the file.
cif_token cif_atom_site_reader::next_token(text_sink other)
{
    for (;;) {
        const cif_token token = next_cif_token(line_, at_, line_start_);
        if (token.kind == cif_token_kind::unclosed_quote)
            throw run_failure(messages::cif_quote_not_closed(name_, line_number_));
        if (token.kind != cif_token_kind::line_end) {
            at_ = token.token.at + token.token.size;
            return token;
        }
        hand_out(other, line_.size());
        if (!next_line())
            return token;
    }
}

// Before the loop a text field is read past, its lines handed on.
void cif_atom_site_reader::pass_text_field(text_sink other)
{
    const std::int64_t opened = line_number_;
    for (;;) {
        hand_out(other, line_.size());
        if (!next_line())
            throw run_failure(messages::cif_text_field_not_closed(name_, opened));
        if (closes_cif_text_field(line_)) {
            at_ = 1;
            return;
        }
    }
}

// Reads up to the first tag of the _atom_site loop and on through its
// header; or up to the first of its tags written as a pair with its value.
void cif_atom_site_reader::find_loop(text_sink other)
{
    bool after_loop_word = false;  // the token before was loop_
    bool loop_tags = false;        // the tags of another loop's header are being read
    for (;;) {
        const cif_token token = next_token(other);
        switch (token.kind) {
        case cif_token_kind::line_end:
            throw run_failure(messages::cif_without_atom_site_loop(name_));
        case cif_token_kind::text_field:
            pass_text_field(other);
            break;
        case cif_token_kind::tag:
            if (const std::string_view tag = line_.substr(token.token.at, token.token.size); is_atom_site_tag(tag)) {
                if (after_loop_word) {
                    read_header(tag, other);
                    return;
                }
                if (!loop_tags) {
                    // The row starts at the tag; what went before it on its
                    // line is handed on.
                    hand_out(other, token.token.at);
                    at_ = token.token.at;
                    pair_form_ = true;
                    return;
                }
            }
            break;
        default:
            break;
        }
        loop_tags = token.kind == cif_token_kind::tag && (after_loop_word || loop_tags);
        after_loop_word = token.kind == cif_token_kind::loop;
    }
}

void cif_atom_site_reader::read_header(std::string_view first_tag, text_sink other)
{
    columns_ = 0;
    add_column(first_tag);
    for (;;) {
        const std::int64_t line_before = line_number_;
        const std::size_t at_before = at_;
        const cif_token token = next_token(other);
        if (token.kind == cif_token_kind::tag) {
            add_column(line_.substr(token.token.at, token.token.size));
            continue;
        }
        end_header();
        // The first row, or whatever ends a loop without rows, starts at the
        // token; on the line of the header's last tag, after that. At the
        // end of the file every line has been handed on.
        if (token.kind != cif_token_kind::line_end && line_number_ == line_before)
            hand_out(other, at_before);
        at_ = token.token.at;
        state_ = is_value(token.kind) ? reading::rows : reading::after;
        return;
    }
}

void cif_atom_site_reader::add_column(std::string_view tag)
{
    if (is_atom_site_tag(tag)) {
        const std::string_view name = tag.substr(atom_site_prefix.size());
        for (std::size_t role = 0; role < role_count; ++role) {
            if (column_[role] == absent_ && equals_ignoring_case(name, role_names[role]))
                column_[role] = columns_;
        }
    }
    ++columns_;
}

void cif_atom_site_reader::end_header()
{
    for (std::size_t& column : column_) {
        if (column == absent_)
            column = columns_;
    }
    const auto either = [this](role auth, role label) {
        return column_[auth] < columns_ ? column_[auth] : column_[label];
    };
    field_column_[atom_field] = either(auth_atom_id, label_atom_id);
    field_column_[residue_field] = either(auth_comp_id, label_comp_id);
    field_column_[seq_field] = either(auth_seq_id, label_seq_id);
    field_column_[chain_field] = either(auth_asym_id, label_asym_id);
    begins_.resize(columns_ + 1 + cif_split_slack);
    ends_.resize(columns_ + 1 + cif_split_slack);
    // The columns a row is read for, in the order of wanted_place; for a
    // writer also the coordinates and the last, where it adds a value. Each
    // more costs the common row a few per cent of its reading.
    std::array<std::size_t, wanted_places> wanted{};
    wanted[atom_place] = field_column_[atom_field];
    wanted[residue_place] = field_column_[residue_field];
    wanted[seq_place] = field_column_[seq_field];
    wanted[chain_place] = field_column_[chain_field];
    wanted[element_place] = column_[type_symbol];
    wanted[code_place] = column_[pdbx_PDB_ins_code];
    wanted[model_place] = column_[model_num];
    wanted[x_place] = column_[cartn_x];
    wanted[y_place] = column_[cartn_y];
    wanted[z_place] = column_[cartn_z];
    wanted[last_place] = columns_ - 1;
    static_assert(wanted_places <= cif_row_splitter::max_wanted);
    std::size_t places = parts_ == cif_row_parts::labels ? label_places : wanted_places;
    if (parts_ == cif_row_parts::every_label_field) {
        wanted[serial_place] = column_[site_id];
        wanted[alt_place] = column_[label_alt_id];
        places = every_label_places;
    }
    splitter_.start(columns_, std::span(wanted).first(places));
}

cif_atom_site_reader::row_start cif_atom_site_reader::start_row()
{
    row_text_.clear();
    return {line_number_, piece_start_, piece_start_, 0, false};
}

cif_span cif_atom_site_reader::span_in_row(const row_start& row, cif_span token) const
{
    return {row.base + token.at - row.segment, token.size};
}

// The row goes on in the next line: its text so far is copied. False at the
// end of the file.
bool cif_atom_site_reader::row_goes_on(row_start& row)
{
    row_text_.append(line_.substr(row.segment));
    row.copied = true;
    row.base = row_text_.size();
    row.segment = 0;
    return next_line();
}

// A text field in a row, opened by `opening` in the current line: its lines
// are copied, and the line that closes it is read on from after its ;.
cif_span cif_atom_site_reader::take_text_field(row_start& row, cif_span opening)
{
    const std::size_t at = span_in_row(row, opening).at;
    const std::int64_t opened = line_number_;
    do {
        if (!row_goes_on(row))
            throw run_failure(messages::cif_text_field_not_closed(name_, opened));
    } while (!closes_cif_text_field(line_));
    at_ = 1;
    return {at, row.base + 1 - at};
}

// The row's text, through `end` in the current line.
std::string_view cif_atom_site_reader::end_row(row_start& row, std::size_t end)
{
    at_ = piece_start_ = end;
    if (!row.copied)
        return line_.substr(row.begin, end - row.begin);
    row_text_.append(line_.substr(row.segment, end - row.segment));
    return row_text_.view();
}

// Any row, from the current line on: lines of white space and comments
// before it are handed on; a tag, a reserved word or the end of the file
// there ends the loop, and within the row cuts it short.
bool cif_atom_site_reader::read_row(cif_atom_row& row, text_sink other)
{
    std::size_t count = 0;
    row_start start{};
    for (;;) {
        const cif_token token = next_cif_token(line_, at_, line_start_);
        if (token.kind == cif_token_kind::line_end) {
            if (count == 0) {
                hand_out(other, line_.size());
                if (!next_line()) {
                    state_ = reading::after;
                    return false;
                }
                // After the lines handed on, the row may be a common one.
                splitter_.forget();
                if (line_start_ == 0 && detail::split_cif_row_line(line_, columns_, bounds())) {
                    fill_row(row, line_, line_number_, true);
                    at_ = piece_start_ = line_.size();
                    return true;
                }
            } else if (!row_goes_on(start)) {
                throw run_failure(messages::cif_row_too_short(name_, start.line_number, count, columns_));
            }
            continue;
        }
        if (token.kind == cif_token_kind::unclosed_quote)
            throw run_failure(messages::cif_quote_not_closed(name_, line_number_));
        if (!is_value(token.kind)) {
            if (count != 0)
                throw run_failure(messages::cif_row_too_short(name_, start.line_number, count, columns_));
            at_ = token.token.at;
            state_ = reading::after;
            return false;
        }
        if (count == 0) {
            start = start_row();
            splitter_.forget();
        }
        if (token.kind == cif_token_kind::text_field) {
            set_value(count, take_text_field(start, token.token));
        } else {
            set_value(count, span_in_row(start, token.token));
            at_ = token.token.at + token.token.size;
        }
        if (++count == columns_) {
            // The row's line is its own when nothing but white space and a
            // comment follows its last value there.
            const bool line_ends = next_cif_token(line_, at_, line_start_).kind == cif_token_kind::line_end;
            const std::string_view text = end_row(start, line_ends ? line_.size() : at_);
            fill_row(row, text, start.line_number, start.begin == 0);
            return true;
        }
    }
}

// The category as pairs of a tag and a value, from the first tag on: one
// row. Its text runs through the last value, when the token after it (not
// an _atom_site tag) is on the same line; otherwise through the line before
// that token's, the lines between included.
void cif_atom_site_reader::read_pairs(cif_atom_row& row)
{
    columns_ = 0;
    tags_.clear();
    pair_values_.clear();
    begins_.clear();
    ends_.clear();
    row_start start = start_row();
    std::int64_t tag_line = 0;
    std::size_t value_base = 0;  // where the last value's line starts in the row's text
    std::size_t value_end = 0;   // and where the value ends in that line
    for (bool tag_expected = true;; tag_expected = !tag_expected) {
        cif_token token = next_cif_token(line_, at_, line_start_);
        while (token.kind == cif_token_kind::line_end && row_goes_on(start))
            token = next_cif_token(line_, at_, line_start_);
        if (token.kind == cif_token_kind::unclosed_quote)
            throw run_failure(messages::cif_quote_not_closed(name_, line_number_));
        if (!tag_expected) {
            if (!is_value(token.kind))
                throw run_failure(messages::cif_tag_without_value(name_, tag_line));
            const cif_span value = token.kind == cif_token_kind::text_field ? take_text_field(start, token.token)
                                                                            : span_in_row(start, token.token);
            begins_.push_back(value.at);
            ends_.push_back(value.at + value.size);
            pair_values_.push_back(value);
            if (token.kind != cif_token_kind::text_field)
                at_ = token.token.at + token.token.size;
            value_base = start.base;
            value_end = at_;
            continue;
        }
        if (token.kind != cif_token_kind::tag || !is_atom_site_tag(line_.substr(token.token.at, token.token.size)))
            break;
        add_column(line_.substr(token.token.at, token.token.size));
        tags_.push_back(span_in_row(start, token.token));
        tag_line = line_number_;
        at_ = token.token.at + token.token.size;
    }
    end_header();
    // What ends the pairs stays for read_rest.
    const std::string_view text = end_row(start, start.base == value_base ? value_end : 0);
    state_ = reading::after;
    fill_row(row, text, start.line_number, start.begin == 0);
    row.tags = tags_;
    row.values = pair_values_;
}

void cif_atom_site_reader::set_value(std::size_t column, cif_span span)
{
    begins_[column] = span.at;
    ends_[column] = span.at + span.size;
}

template <bool Plain>
void cif_atom_site_reader::fill_row(cif_atom_row& row, std::string_view text, std::int64_t line_number,
                                    bool starts_line)
{
    // The columns the loop lacks read as the empty value after the row's,
    // which a split may have written over.
    std::size_t* const begins = begins_.data();
    std::size_t* const ends = ends_.data();
    begins[columns_] = ends[columns_] = 0;
    const char* const t = text.data();
    const auto value = [&](std::size_t column) {
        return Plain ? plain_value_in(t, begins[column], ends[column]) : value_in(t, begins[column], ends[column]);
    };
    const auto span = [&](std::size_t column) { return cif_span{begins[column], ends[column] - begins[column]}; };
    row.text = text;
    row.line_number = line_number;
    row.starts_line = starts_line;
    row.tags = {};
    row.values = {};
    row.fields.atom_name = value(field_column_[atom_field]);
    row.fields.residue_name = value(field_column_[residue_field]);
    row.fields.chain_id = value(field_column_[chain_field]);
    row.fields.residue_seq = residue_number<Plain>(t);
    row.fields.element = value(column_[type_symbol]);
    // A label is built from fields of at most max_field_length bytes, as a
    // PDB record's are.
    const atom_fields& f = row.fields;
    if (std::max({f.atom_name.size(), f.residue_name.size(), f.chain_id.size(), f.residue_seq.size()}) >
        max_field_length)
        throw run_failure(messages::cif_value_too_long(name_, line_number, max_field_length));
    row.fields.coordinates_at = atom_fields::no_coordinate_columns;
    row.model_number = value(column_[model_num]);
    row.insertion_code = value(column_[pdbx_PDB_ins_code]);
    row.serial = value(column_[site_id]);
    row.alt_id = value(column_[label_alt_id]);
    if (parts_ != cif_row_parts::with_coordinates)
        return;
    row.values_end = ends[columns_ - 1];
    row.cartn_x = span(column_[cartn_x]);
    row.cartn_y = span(column_[cartn_y]);
    row.cartn_z = span(column_[cartn_z]);
    row.model_num = span(column_[model_num]);
}

// The same for a row of the common form, from the splitter's bounds of the
// wanted columns in their order (end_header): the row is the line, and no
// value is in quotes.
void cif_atom_site_reader::fill_wanted_row(cif_atom_row& row)
{
    const char* const t = line_.data();
    const std::size_t* const begins = splitter_.wanted_begins();
    const std::size_t* const ends = splitter_.wanted_ends();
    // Inlined: a call per value costs the common row a sixth of its reading.
    const auto value = [&](wanted_place place) __attribute__((always_inline)) {
        return plain_value_in(t, begins[place], ends[place]);
    };
    row.text = line_;
    row.line_number = line_number_;
    row.starts_line = true;
    row.tags = {};
    row.values = {};
    row.fields.atom_name = value(atom_place);
    row.fields.residue_name = value(residue_place);
    row.fields.chain_id = value(chain_place);
    const std::string_view number = value(seq_place);
    const std::string_view code = value(code_place);
    row.fields.residue_seq = code.empty() ? number : joined_residue_number(number, code);
    row.fields.element = value(element_place);
    const atom_fields& f = row.fields;
    if (std::max({f.atom_name.size(), f.residue_name.size(), f.chain_id.size(), f.residue_seq.size()}) >
        max_field_length) [[unlikely]]
        throw run_failure(messages::cif_value_too_long(name_, line_number_, max_field_length));
    row.fields.coordinates_at = atom_fields::no_coordinate_columns;
    row.model_number = value(model_place);
    row.insertion_code = code;
    if (parts_ == cif_row_parts::every_label_field) {
        row.serial = value(serial_place);
        row.alt_id = value(alt_place);
        return;
    }
    if (parts_ == cif_row_parts::labels)
        return;
    const auto span = [&](wanted_place place) { return cif_span{begins[place], ends[place] - begins[place]}; };
    row.values_end = ends[last_place];
    row.cartn_x = span(x_place);
    row.cartn_y = span(y_place);
    row.cartn_z = span(z_place);
    row.model_num = span(model_place);
}

std::string_view cif_atom_site_reader::joined_residue_number(std::string_view number, std::string_view code)
{
    residue_number_.clear();
    residue_number_.append(number);
    residue_number_.append(code);
    return residue_number_.view();
}

// The residue number, followed by its insertion code where it has one: a
// PDB record's residue number is the two side by side.
template <bool Plain>
std::string_view cif_atom_site_reader::residue_number(const char* text)
{
    const std::size_t seq = field_column_[seq_field];
    const std::size_t code_column = column_[pdbx_PDB_ins_code];
    const auto value = [&](std::size_t column) {
        return Plain ? plain_value_in(text, begins_[column], ends_[column])
                     : value_in(text, begins_[column], ends_[column]);
    };
    const std::string_view number = value(seq);
    const std::string_view code = value(code_column);
    return code.empty() ? number : joined_residue_number(number, code);
}

}  // namespace xyzlabel
