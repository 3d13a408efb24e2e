#ifndef XYZLABEL_RECORDS_H
#define XYZLABEL_RECORDS_H

// What a records reader hands the paired stream (merge_loop.h), whatever
// the format of the file of labels: the label fields of an atom, the lines
// that are not atoms, and the rule of which model a frame takes. Each
// format's reader (formats/pdb/pdb_records.h, formats/cif/cif_records.h)
// builds on this and on nothing of another format.

#include "pairing/label_format.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace xyzlabel {

// The fields of an atom that a label is built from, as views into the text
// they were read from.
struct atom_fields {
    std::string_view atom_name;
    std::string_view residue_name;
    std::string_view chain_id;
    std::string_view residue_seq;
    // The element the record gives in a field of its own (a PDB record's
    // columns 77-78 without their blanks); empty where it gives none.
    std::string_view element = {};
    // Where the x coordinate's eight columns start in a fixed-column PDB
    // record (30, or more for a record shifted by a long serial), so that
    // they can be found again; no_coordinate_columns for any other record.
    std::size_t coordinates_at = no_coordinate_columns;

    static constexpr std::size_t no_coordinate_columns = static_cast<std::size_t>(-1);
};

// Where an atom stands, in ångström, as its record gives it. Every record
// type that carries coordinates gives them through a function of its own,
// `bool position_of(const record_type& record, atom_position& position)`,
// false where the record holds none that can be read; the pairing by
// position reads nothing else of a record's coordinates.
struct atom_position {
    double x = 0;
    double y = 0;
    double z = 0;
};

// A label field longer than this is refused where it is read: the label is
// composed in a buffer of four such fields.
inline constexpr std::size_t max_field_length = 99;

// The fields every record type gives alike from its atom_fields: name, res,
// seq, chain and element (empty where it names no element); for any other
// part an empty view into `text`, the record's text.
std::string_view shared_label_field(const atom_fields& fields, std::string_view text, label_part part);

// Where the lines of a file of labels that are not atom records go, for a
// writer that copies the file: each with its number, counted from 1.
class other_lines {
public:
    virtual void other_line(std::string_view line, std::int64_t line_number) = 0;

protected:
    ~other_lines() = default;
};

// What a records reader knows of the models of its file, and the rule of
// which model frame k takes, the same for every format: frame 1 the first;
// in a file of several models, model k; in a file of one model (or none),
// that model read again from the file's start. `Extent` is the format's
// own account of one model, found by a survey of the whole file, with its
// number of atom records as `atoms`.
template <typename Extent>
class record_models {
public:
    // The models a survey found; empty before one ran.
    const std::vector<Extent>& surveyed() const { return surveyed_; }
    void set_surveyed(std::vector<Extent> models)
    {
        surveyed_ = std::move(models);
        one_model_ = surveyed_.size() == 1;
    }
    void clear_survey() { surveyed_.clear(); }

    // The extent of the model being read; a survey must have run.
    const Extent& current() const { return surveyed_[one_model_ ? 0 : static_cast<std::size_t>(model_) - 1]; }
    // The atom records of the current model, when a survey counted them.
    std::optional<std::uint64_t> model_atoms() const
    {
        if (surveyed_.empty())
            return std::nullopt;
        return current().atoms;
    }
    // The model being read, counted from 1; 0 in a file of one model, or
    // while it is not yet known to have more.
    std::int64_t model_number() const
    {
        const bool several = surveyed_.empty() ? seen_ > 1 : surveyed_.size() > 1;
        return several && !one_model_ ? model_ : 0;
    }
    std::int64_t model() const { return model_; }

    // A pass over the file begins: no model seen, the first one current.
    void restart()
    {
        seen_ = 0;
        model_ = 1;
    }
    // The reader met the start of a model as it read on.
    void model_seen() { ++seen_; }

    // Makes current the model that frame `frame` takes. With a survey:
    // go_to(k) moves to model k, or read_again() reads the one model again.
    // Without: next_model() reads on to the model after the current one
    // (false where the file has none), or, once the file is known to hold
    // one model, read_again(). Refuses a frame past the last of several
    // models ("frame F of 'X' has no model in 'P'").
    template <typename GoTo, typename NextModel, typename ReadAgain>
    void start(std::int64_t frame, std::string_view xyz_name, std::string_view labels_name, GoTo&& go_to,
               NextModel&& next_model, ReadAgain&& read_again)
    {
        if (frame <= 1)
            return;
        if (!surveyed_.empty()) {
            if (surveyed_.size() == 1) {
                read_again();
                return;
            }
            if (static_cast<std::size_t>(frame) > surveyed_.size())
                throw run_failure(messages::frame_without_model(xyz_name, frame, labels_name,
                                                                static_cast<std::int64_t>(surveyed_.size())));
            go_to(frame);
            model_ = frame;
            return;
        }
        if (one_model_) {
            read_again();
            return;
        }
        if (next_model()) {
            ++model_;
            return;
        }
        if (seen_ > 1)
            throw run_failure(messages::frame_without_model(xyz_name, frame, labels_name, seen_));
        one_model_ = true;
        read_again();
    }

private:
    std::vector<Extent> surveyed_;
    std::int64_t seen_ = 0;   // starts of models met in this pass
    std::int64_t model_ = 1;  // the current model, counted from 1
    bool one_model_ = false;  // known to hold one model, read again for every frame
};

}  // namespace xyzlabel

#endif
