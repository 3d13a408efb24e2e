#ifndef XYZLABEL_CIF_RECORD_READER_H
#define XYZLABEL_CIF_RECORD_READER_H

// The atoms of an mmCIF file: the rows of its _atom_site loop, read as a
// stream in constant memory, with every other byte handed on as read.

#include "formats/cif/cif_tokenizer.h"
#include "io/line_reader.h"
#include "pairing/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {

// Whether the first bytes of a file (up to a block of them; what is there
// is enough) are mmCIF: the first line that is neither blank nor a comment
// (# after any white space) starts with data_, in any letter case, after
// any white space. A UTF-8 byte order mark at the start is passed over.
bool looks_like_mmcif(std::string_view prefix);

// What a row is read for: its label fields alone (the listing), those and
// the fields a label may name besides (serial, alternate location), or the
// label fields and where the coordinates and model number stand (a writer
// of the file).
enum class cif_row_parts { labels, every_label_field, with_coordinates };

// One row of the _atom_site loop. Every view is valid until the reader's
// next call, and may be read line_reader::readable_past_end bytes past its
// end, as a line of the line reader may (the listing writer copies fields
// as whole blocks).
struct cif_atom_row {
    // The label fields, as a PDB record's are: atom_name from auth_atom_id,
    // residue_name from auth_comp_id, residue_seq from auth_seq_id and
    // chain_id from auth_asym_id, each taken from its label_ column
    // (label_atom_id, ...) when the loop has no auth_ one; residue_seq is
    // followed by pdbx_PDB_ins_code where that gives one, as a PDB record's
    // residue number is by its insertion code. element is type_symbol. A
    // value without its quotes; a missing one (? or .), or a column the loop
    // has in neither form, is empty. coordinates_at is
    // no_coordinate_columns: a row has no columns.
    atom_fields fields;
    // pdbx_PDB_model_num as it stands; empty where the loop has no such
    // column.
    std::string_view model_number;
    // pdbx_PDB_ins_code alone, id (the serial) and label_alt_id, as the
    // label fields are; serial and alt_id are set by a reader of
    // cif_row_parts::every_label_field only.
    std::string_view insertion_code, serial, alt_id;
    // The row as read, so that a writer can write it again: from the byte
    // after whatever went before it on its first line (the line's start,
    // mostly) through its line feed, or through its last value where
    // something other than white space and a comment follows that on the
    // same line. A row over several lines holds them all.
    std::string_view text;
    std::int64_t line_number = 0;  // of the row's first line, counted from 1
    // Whether `text` starts at the start of a line.
    bool starts_line = true;
    // Where the values of Cartn_x, Cartn_y, Cartn_z and pdbx_PDB_model_num
    // stand in `text`, quotes included; empty (not present()) where the loop
    // lacks one. And where the row's last value ends in it. Not set by a
    // reader of the labels alone (cif_row_parts::labels).
    cif_span cartn_x, cartn_y, cartn_z, model_num;
    std::size_t values_end = 0;
    // In the pair form (see cif_atom_site_reader::pair_form), where each
    // column's tag and value stand in `text`; empty for a loop's row.
    std::span<const cif_span> tags;
    std::span<const cif_span> values;
};

// Reads the _atom_site loop of an mmCIF file from a line reader:
// - next() passes over everything before the loop, reads the loop's header
//   (its tags, in any order and letter case; the columns it does not use
//   are read past), then gives one row per call, and false once the loop
//   has ended: at a tag, a reserved word or the end of the file. Only the
//   first _atom_site loop of the file is read.
// - Every byte read that is not part of a row (the lines before the loop,
//   its header, comment and blank lines between its rows, those after the
//   last row included, and with read_rest the lines from the one that ends
//   the loop) is handed to the callback of the call that reads it,
//   `other(text, line_number)`, in the file's order: the texts given to the
//   callbacks and the rows' texts, in order, are the file as the line
//   reader reads it (CR LF as LF).
// - A row on one line is read from that line in the reader's buffer; a row
//   over several lines is copied into a buffer the reader keeps and reuses.
//   Per row nothing is allocated.
// Throws run_failure, naming the file by `name`, for a file without an
// _atom_site loop, a row that the loop's end (a tag, a reserved word, the
// end of the file) cuts short, a label field longer than max_field_length
// bytes (as a PDB record's may not be either), a quote or a text field that
// is not closed, a tag of the pair form without its value.
// The lines after the loop are handed on as they are, not read as CIF.
class cif_atom_site_reader {
public:
    // Text the reader puts together itself: a row over several lines, a
    // residue number with its insertion code. Kept, as a line reader keeps
    // its lines, with readable_past_end bytes after it; it grows to the
    // longest text met and is reused.
    class padded_text {
    public:
        void clear() { size_ = 0; }
        void append(std::string_view text);
        std::string_view view() const { return {bytes_.get(), size_}; }
        std::size_t size() const { return size_; }

    private:
        std::unique_ptr<char[]> bytes_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    cif_atom_site_reader(line_reader& lines, std::string_view name,
                         cif_row_parts parts = cif_row_parts::with_coordinates);

    // The next row, or false at the end of the loop.
    template <typename Other>
    bool next(cif_atom_row& row, Other&& other)
    {
        if (state_ == reading::rows && piece_start_ == line_.size() && read_one_line_row(row))
            return true;
        return next_slow(row, text_sink(other));
    }

    // Hands every byte not yet read to `other`: after the loop, the rest of
    // the file.
    template <typename Other>
    void read_rest(Other&& other)
    {
        hand_out_rest(text_sink(other));
    }

    // Reads the file again from its start, as a new reader would (each
    // frame of a trajectory reads it once); false when it cannot be read
    // again (a pipe).
    bool rewind();

    // What the loop's header holds; known once next() has read it.
    bool has_model_number() const { return column_[model_num] < columns_; }
    bool has_coordinates() const
    {
        return column_[cartn_x] < columns_ && column_[cartn_y] < columns_ && column_[cartn_z] < columns_;
    }
    std::size_t columns() const { return columns_; }
    // The number of the last line read, counted from 1.
    std::int64_t line_number() const { return line_number_; }
    // Whether the category is written as pairs of a tag and its value, one
    // atom without loop_ (as gemmi writes a structure of one atom): its one
    // row's text then holds the tags too, at `tags`.
    bool pair_form() const { return pair_form_; }

private:
    // What the callback of a call is, without a template in every step.
    class text_sink {
    public:
        template <typename Function>
        explicit text_sink(Function& function)
            : function_(const_cast<void*>(static_cast<const void*>(&function))),
              call_([](void* f, std::string_view text, std::int64_t line_number) {
                  (*static_cast<Function*>(f))(text, line_number);
              })
        {
        }
        void operator()(std::string_view text, std::int64_t line_number) const
        {
            call_(function_, text, line_number);
        }

    private:
        void* function_;
        void (*call_)(void*, std::string_view, std::int64_t);
    };

    // The columns the reader uses, by the role they play.
    enum role : std::uint8_t {
        auth_atom_id, label_atom_id, auth_comp_id, label_comp_id, auth_seq_id, label_seq_id,
        auth_asym_id, label_asym_id, type_symbol, pdbx_PDB_ins_code, cartn_x, cartn_y, cartn_z,
        model_num, site_id, label_alt_id, role_count
    };
    // And the columns each label field is taken from.
    enum field : std::uint8_t { atom_field, residue_field, seq_field, chain_field, field_count };
    // The columns the splitter of the common row finds, in its order: the
    // label fields' first (all a listing reads), then a writer's, or in
    // their place the further fields a label may name.
    enum wanted_place : std::uint8_t {
        atom_place, residue_place, seq_place, chain_place, element_place, code_place, model_place,
        label_places, x_place = label_places, y_place, z_place, last_place, wanted_places,
        serial_place = label_places, alt_place, every_label_places
    };

    enum class reading : std::uint8_t { start, rows, after };

    // A row in one line of the buffer, the common row, read from its masks.
    bool read_one_line_row(cif_atom_row& row);
    bool next_slow(cif_atom_row& row, text_sink other);
    void hand_out_rest(text_sink other);

    // The steps of reading.
    bool take_line();
    bool next_line();
    void hand_out(text_sink other, std::size_t end);
    cif_token next_token(text_sink other);
    void pass_text_field(text_sink other);
    void find_loop(text_sink other);
    void read_header(std::string_view first_tag, text_sink other);
    void add_column(std::string_view tag);
    void end_header();
    bool read_row(cif_atom_row& row, text_sink other);
    void read_pairs(cif_atom_row& row);
    // `Plain`: no value of the row is in quotes or a text field.
    template <bool Plain = false>
    void fill_row(cif_atom_row& row, std::string_view text, std::int64_t line_number, bool starts_line);
    template <bool Plain>
    std::string_view residue_number(const char* text);
    void fill_wanted_row(cif_atom_row& row);
    std::string_view joined_residue_number(std::string_view number, std::string_view code);

    // A row being read: where its text starts, and where the part of it in
    // the current line starts, in the line and in the row's text.
    struct row_start {
        std::int64_t line_number;
        std::size_t begin;    // in its first line
        std::size_t segment;  // in the current line
        std::size_t base;     // in the row's text
        bool copied;          // the row's text so far is in row_text_
    };
    row_start start_row();
    cif_span span_in_row(const row_start& row, cif_span token) const;
    bool row_goes_on(row_start& row);
    cif_span take_text_field(row_start& row, cif_span opening);
    void set_value(std::size_t column, cif_span span);
    std::string_view end_row(row_start& row, std::size_t end);

    line_reader& lines_;
    std::string_view name_;
    cif_row_parts parts_;
    reading state_ = reading::start;
    // The line being read, what of it is read, and what of it is handed on
    // (to the callback or into a row).
    std::string_view line_;
    std::size_t at_ = 0;
    std::size_t piece_start_ = 0;
    std::size_t line_start_ = 0;  // past a byte order mark on the first line
    std::int64_t line_number_ = 0;
    // The loop: its number of columns, and the column of each role
    // (absent_ until the header has been read, then columns_, whose token is
    // the empty span after the row's).
    static constexpr std::size_t absent_ = static_cast<std::size_t>(-1);
    std::size_t columns_ = 0;
    std::array<std::size_t, role_count> column_{};
    std::array<std::size_t, field_count> field_column_{};
    // Where the current row's values begin and end, then the empty value of
    // the columns it lacks (column columns_), then room for what a split
    // writes past them; a row over several lines, and a residue number
    // joined to its insertion code.
    std::vector<std::size_t> begins_;
    std::vector<std::size_t> ends_;
    cif_row_bounds bounds() { return {begins_.data(), ends_.data()}; }
    cif_row_splitter splitter_;
    std::vector<cif_span> tags_;  // in the pair form, and its values
    std::vector<cif_span> pair_values_;
    bool pair_form_ = false;
    padded_text row_text_;
    padded_text residue_number_;
};

}  // namespace xyzlabel

#endif
