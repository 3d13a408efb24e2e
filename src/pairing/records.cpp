#include "pairing/records.h"

#include "pairing/elements.h"

namespace xyzlabel {

std::string_view shared_label_field(const atom_fields& fields, std::string_view text, label_part part)
{
    switch (part) {
    case label_part::name:
        return fields.atom_name;
    case label_part::res:
        return fields.residue_name;
    case label_part::seq:
        return fields.residue_seq;
    case label_part::chain:
        return fields.chain_id;
    case label_part::element:
        // Digits there (older entries' line numbers) or other text name no
        // element, as the element check reads them.
        if (element_number(fields.element) != 0)
            return fields.element;
        break;
    default:
        break;
    }
    // An empty field points into the record's text as every other does (a
    // record read as tokens has no element view at all), so that it can be
    // copied as any field is.
    return text.substr(0, 0);
}

}  // namespace xyzlabel
