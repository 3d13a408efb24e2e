#ifndef XYZLABEL_LABEL_FORMAT_H
#define XYZLABEL_LABEL_FORMAT_H

// What a label is made of (--label FIELDS): fields of the atom record, and
// the atom's number in its frame, in the order given, with the text between
// them written as given. Each record type gives its own fields through a
// label_field(record, label_part) of its own (pdb_records.h for the PDB
// file's records); the atom's number is the writer's.

#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {

enum class label_part {
    name,     // the atom name
    res,      // the residue name
    seq,      // the residue number, insertion code included
    chain,    // the chain identifier
    serial,   // the record's serial number
    index,    // the atom's number in its frame, from 1
    element,  // the element the record names
    icode,    // the insertion code
    segment,  // the segment identifier
    altloc,   // the alternate location
};

struct label_field_name {
    std::string_view name;
    label_part part;
};

// The names FIELDS may use, in the order the help gives them.
inline constexpr label_field_name label_field_names[] = {
    {"name", label_part::name},       {"res", label_part::res},         {"seq", label_part::seq},
    {"chain", label_part::chain},     {"serial", label_part::serial},   {"index", label_part::index},
    {"element", label_part::element}, {"icode", label_part::icode},     {"segment", label_part::segment},
    {"altloc", label_part::altloc},
};

inline constexpr std::string_view default_label_fields = "name.res.seq.chain";

class label_format {
public:
    // One field and the text written before it.
    struct piece {
        std::string text_before;
        label_part part;
        friend bool operator==(const piece&, const piece&) = default;
    };

    // The default label, "name.res.seq.chain".
    label_format();

    const std::vector<piece>& pieces() const { return pieces_; }
    // The text after the last field.
    const std::string& text_after() const { return text_after_; }
    // Whether the label is the default one, which the listing writes on a
    // path of its own.
    bool is_default() const;

    friend bool operator==(const label_format&, const label_format&) = default;

private:
    friend std::string read_label_format(std::string_view fields, label_format& format);
    std::vector<piece> pieces_;
    std::string text_after_;
};

// Reads FIELDS into `format`: each run of ASCII letters is a field name, in
// any letter case; every other byte (digits, punctuation, blanks, UTF-8) is
// text, written as given. Returns the message for FIELDS that holds a name
// that is no field (the first such) or no field at all, and leaves `format`
// as it was then; returns an empty text when `format` was set.
std::string read_label_format(std::string_view fields, label_format& format);

}  // namespace xyzlabel

#endif
