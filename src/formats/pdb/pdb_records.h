#ifndef XYZLABEL_PDB_RECORDS_H
#define XYZLABEL_PDB_RECORDS_H

#include "formats/pdb/pdb_record_reader.h"
#include "io/line_reader.h"
#include "pairing/records.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace xyzlabel {

// An atom record as the merge pairs it: its fields, and the line they were
// read from, as views into the reader's buffer.
struct atom_record {
    atom_fields fields;
    std::string_view line;
    std::int64_t line_number = 0;
};

// The field of a label (--label) that `record` gives, as a view into its
// line or into the fields read from it: the four fields of the default label
// as read (the chain as --segment-as-chain leaves it), and of a fixed-column
// record its serial, element (columns 77-78 where they name an element),
// insertion code, segment identifier and alternate location; a record read
// as tokens gives its serial of these, and the others are empty. `index` is
// the writer's own, and empty here.
std::string_view label_field(const atom_record& record, label_part part);

// One model of a PDB file, as survey() finds it: the lines from its first
// atom record through its last atom record or the records that belong to
// the atoms they follow (TER, ANISOU, SIGATM, SIGUIJ), and its number of
// atom records. Both lines are 0 for a model without atom records.
struct pdb_model_extent {
    std::int64_t first_line = 0;
    std::int64_t last_line = 0;
    std::uint64_t atoms = 0;
};

// The atom records of a PDB file, model by model, for the frames of an XYZ
// file: frame k takes model k when the file has several models (MODEL
// records), and the file's one model, read again from its start, when it
// has one (with or without a MODEL record). A model's atom records end at
// ENDMDL, END or the end of the file; the records that are not atoms are
// passed over (and handed to `other`, when given).
class pdb_records {
public:
    using record_type = atom_record;

    struct settings {
        std::string_view pdb_name;
        std::string_view xyz_name;
        // Whether a record's blank chain takes its segment identifier.
        bool segment_as_chain = false;
    };

    pdb_records(line_reader& pdb, const settings& settings, other_lines* other = nullptr)
        : pdb_(pdb), settings_(settings), other_(other)
    {
    }

    // From now on the lines that are not atom records go to `other`.
    void hand_other_lines_to(other_lines* other) { other_ = other; }

    // The current model's next atom record; false once its records have run
    // out, and also when the file's end-of-file indicator is set, which only
    // a read that ran into the end sets. A malformed line throws
    // run_failure, which shows the line from the reader's buffer. Inlined
    // into the stream of each writer, as the line reader and the record
    // reader it calls are.
    [[gnu::always_inline]] bool next(atom_record& record)
    {
        // One compare for the model's end and its extent's: `limit_` is the
        // line number reached when the model ended.
        while (line_number_ < limit_ && !pdb_.eof()) {
            const auto line = pdb_.next_line();
            if (!line)
                break;
            ++line_number_;
            // The common record here; every other line, and the first line
            // of the file (which may start with a byte order mark), out of
            // line.
            if (detail::read_fixed_columns(*line, record.fields)) {
                take_record(*line, record);
                return true;
            }
            if (read_other_line(*line, record))
                return true;
        }
        if (line_number_ < limit_)
            end_model(model_state::ended_by_file);
        return false;
    }

    // Moves to the model that frame `frame` takes: in a file of several
    // models the next one, found by reading on; in a file of one model the
    // same one, read again from the file's start. Frame 1 takes the first
    // model where the file starts. Throws run_failure when a file of several
    // models has no model for the frame, or a file of one cannot be read
    // again (a pipe).
    void start_model(std::int64_t frame);

    // Reads the rest of the current model, after the records that were
    // paired, handing its other lines on until an atom record is met;
    // returns how many atom records it still held. `record_read` tells that
    // one was read already and not paired.
    std::uint64_t rest_of_model(bool record_read);

    // Reads every line left in the file, handing each to `other`.
    void rest_of_file();

    // Reads the whole file to find the extent of each model, then goes back
    // to its start; from then on a model's records end at its extent's last
    // line, and the lines after it are read only by rest_of_model and the
    // next start_model. The file must be one that can be read again.
    void survey();
    // The models survey() found; empty before.
    const std::vector<pdb_model_extent>& models() const { return models_.surveyed(); }
    // The atom records of the current model, when survey() counted them.
    std::optional<std::uint64_t> model_atoms() const { return models_.model_atoms(); }
    // The model being read, counted from 1; 0 in a file of one model, or
    // while it is not yet known to have more.
    std::int64_t model_number() const { return models_.model_number(); }

    std::int64_t line_number() const { return line_number_; }

private:
    enum class model_state {
        open,           // records may follow
        ended_by_endmdl,
        ended_by_file,  // END, the end of the file
    };

    void take_record(std::string_view line, atom_record& record) const
    {
        record.line = line;
        record.line_number = line_number_;
        if (settings_.segment_as_chain && record.fields.chain_id.empty())
            record.fields.chain_id = segment_identifier(line, record.fields);
    }
    // The next line, off the hot path: `text` is the line without a byte
    // order mark where it is the file's first. False at the end of the
    // file, which ends the model.
    bool read_line(std::string_view& line, std::string_view& text);
    // A line that is not a fixed-column atom record, or the file's first
    // line, which may start with a byte order mark; true when it is an atom
    // record.
    bool read_other_line(std::string_view line, atom_record& record);
    void end_model(model_state how)
    {
        state_ = how;
        limit_ = line_number_;
    }
    // Records may follow, up to line `bound` at the most.
    void open_model(std::int64_t bound)
    {
        state_ = model_state::open;
        bound_ = limit_ = bound;
    }
    // A line that is not an atom record: passed over, the end of the model,
    // or malformed. Kept out of line: the common record does not pay for it.
    void read_other(std::string_view line, std::string_view text, pdb_line_kind kind);
    // Reads on to the end of the current model by record names alone. The
    // lines it reads, and those find_next_model reads, belong to no frame:
    // they are not handed on.
    void skip_rest_of_model();
    // After a model ended at ENDMDL: reads on to the next MODEL record;
    // false at END or the end of the file.
    bool find_next_model();
    void read_again();
    void hand_on(std::string_view line) const
    {
        if (other_ != nullptr)
            other_->other_line(line, line_number_);
    }

    line_reader& pdb_;
    settings settings_;
    other_lines* other_;
    std::int64_t line_number_ = 0;
    // The last line the current model's records may take (its extent's,
    // after survey()).
    std::int64_t bound_ = std::numeric_limits<std::int64_t>::max();
    model_state state_ = model_state::open;
    // bound_ while the model is open, the line where it ended once it has.
    std::int64_t limit_ = bound_;
    // MODEL records are the models' starts.
    record_models<pdb_model_extent> models_;
};

}  // namespace xyzlabel

#endif
