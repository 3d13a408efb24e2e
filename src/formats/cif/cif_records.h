#ifndef XYZLABEL_CIF_RECORDS_H
#define XYZLABEL_CIF_RECORDS_H

// The rows of an mmCIF file's _atom_site loop model by model, for the
// frames of an XYZ file: the records reader of the paired stream
// (pairing/merge_loop.h) for a file of labels in mmCIF.

#include "formats/cif/cif_record_reader.h"
#include "io/line_reader.h"
#include "pairing/records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace xyzlabel {

// One model of the loop, as survey() finds it: its first row, counted from
// 0 in the loop, and its number of rows.
struct cif_model_extent {
    std::uint64_t first_row = 0;
    std::uint64_t atoms = 0;
};

// Where a text handed on (everything of the file that is not a row) stands,
// as survey() lets it be told.
enum class cif_text_place {
    unknown,         // before survey(): not told
    before_rows,     // before the loop's first row: the header
    within_model,    // between two rows of one model
    outside_models,  // before a model's first row, or among rows no frame takes
    after_rows,      // after the loop's last row
};

// The rows of the _atom_site loop, model by model: consecutive rows with
// the same pdbx_PDB_model_num form a model (a loop without that column is
// one model). Frame k takes model k when the loop has several models, and
// its one model, read again from the file's start, when it has one. The
// texts that are not rows go to `other`, when given, with the number of
// their line.
class cif_records {
public:
    using record_type = cif_atom_row;

    struct settings {
        std::string_view pdb_name;
        std::string_view xyz_name;
        // What the rows are read for: a writer of the file needs where
        // their coordinates stand.
        cif_row_parts parts = cif_row_parts::with_coordinates;
    };

    cif_records(line_reader& lines, const settings& settings, other_lines* other = nullptr)
        : reader_(lines, settings.pdb_name, settings.parts), settings_(settings), other_(other)
    {
    }

    // From now on the texts that are not rows go to `other`.
    void hand_other_lines_to(other_lines* other) { other_ = other; }

    // The current model's next row; false once its rows have run out: at a
    // row of another model, which is kept for the next model, or at the
    // loop's end. The faults of cif_atom_site_reader throw run_failure.
    // Inlined into the stream of each writer.
    [[gnu::always_inline]] bool next(cif_atom_row& row)
    {
        if (read_ >= limit_ || pending_ready_) [[unlikely]]
            return next_slow(row);
        if (!reader_.next(row, text_sink{this})) [[unlikely]]
            return end_of_loop();
        ++read_;
        if (!same_model(row.model_number)) [[unlikely]]
            return model_begins(row);
        return true;
    }

    // Moves to the model that frame `frame` takes: in a loop of several
    // models the next one, in a loop of one the same one, read again from
    // the file's start. Throws run_failure when a loop of several models has
    // none for the frame, or a file of one cannot be read again (a pipe).
    void start_model(std::int64_t frame);

    // Reads the rest of the current model after the rows that were paired;
    // returns how many rows it still held. `record_read` tells that one was
    // read already and not paired.
    std::uint64_t rest_of_model(bool record_read);

    // Reads everything left in the file: the rows no frame took are passed
    // over, every other text handed on.
    void rest_of_file();

    // Reads the whole file to find the loop's models, then goes back to its
    // start; from then on a model's rows end at its last, and text_place()
    // tells where each text handed on stands. The file must be one that can
    // be read again.
    void survey();
    // The models survey() found; empty before.
    const std::vector<cif_model_extent>& models() const { return models_.surveyed(); }
    // The rows of the current model, when survey() counted them.
    std::optional<std::uint64_t> model_atoms() const { return models_.model_atoms(); }
    // The model being read, counted from 1; 0 in a loop of one model, or
    // while it is not yet known to have more.
    std::int64_t model_number() const { return models_.model_number(); }
    // The number of the last line read, counted from 1.
    std::int64_t line_number() const { return reader_.line_number(); }

    // Where the text being handed on stands: for a writer's other_lines,
    // while it is given one. `unknown` before survey().
    cif_text_place text_place() const;

    // What the loop's header holds, known once the first row was read.
    bool has_model_number() const { return reader_.has_model_number(); }
    bool has_coordinates() const { return reader_.has_coordinates(); }
    bool pair_form() const { return reader_.pair_form(); }

private:
    // What cif_atom_site_reader hands on: every text that is not a row.
    struct text_sink {
        cif_records* records;
        void operator()(std::string_view text, std::int64_t line_number) const
        {
            records->hand_on(text, line_number);
        }
    };

    static constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    // The bytes of a model number compared as one word, when it is this
    // short (it mostly is: "1").
    static constexpr std::size_t short_model_number = 8;

    // Whether `number` is the current model's: the size, then the bytes, of
    // a short one as one word (a row's views may be read past their end).
    [[gnu::always_inline]] bool same_model(std::string_view number) const
    {
        if (number.size() != model_size_)
            return false;
        if (number.size() <= short_model_number) {
            std::uint64_t word;
            std::memcpy(&word, number.data(), sizeof word);
            return ((word ^ model_word_) & model_mask_) == 0;
        }
        return number == std::string_view(model_text_);
    }
    void set_model(std::string_view number);

    bool next_slow(cif_atom_row& row);
    bool end_of_loop();
    bool model_begins(const cif_atom_row& row);
    void hand_on(std::string_view text, std::int64_t line_number);
    void read_again();
    // Reads rows up to the current model's end, or the loop's, passing
    // them over.
    void skip_rest_of_model();

    cif_atom_site_reader reader_;
    settings settings_;
    other_lines* other_;
    // The rows read in this pass over the file, and the count at which the
    // current model ends (its last row's, after survey(); where a row of
    // another model or the loop's end was met, before).
    std::uint64_t read_ = 0;
    std::uint64_t limit_ = unlimited;
    // The row of the next model, read and kept until that model starts;
    // `pending_ready_` once it has, so that next() hands it out first.
    cif_atom_row pending_row_;
    bool pending_ = false;
    bool pending_ready_ = false;
    bool loop_ended_ = false;
    // The current model's pdbx_PDB_model_num, as text, and as one word with
    // the mask of its bytes; an impossible size until the first row.
    std::string model_text_;
    std::size_t model_size_ = unlimited;
    std::uint64_t model_word_ = 0;
    std::uint64_t model_mask_ = 0;
    // A row of another model number than the last row's is a model's start.
    record_models<cif_model_extent> models_;
    std::uint64_t total_rows_ = 0;  // after survey()
    // Rows are being read past that no frame takes.
    bool passing_over_ = false;
};

// A field a label may name, of a row read with
// cif_row_parts::every_label_field: those of shared_label_field, the
// serial from id, the insertion code from pdbx_PDB_ins_code, the alternate
// location from label_alt_id; the loop has no segment, which is empty.
std::string_view label_field(const cif_atom_row& row, label_part part);

}  // namespace xyzlabel

#endif
